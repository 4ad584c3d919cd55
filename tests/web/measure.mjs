// The figures of "The browser" in docs/performance.md (measured, not tests):
//   node tests/web/measure.mjs [RUNS]
// the timedemo of tests/walkthrough.txt in the page against the native --timedemo (the
// release build), the download size of the site, and the CPU the browser's processes use
// over 10 s of play. Environment: ISLES_SITE (default build/web), ISLES_RELEASE (default
// build/release/isles).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import zlib from 'node:zlib';
import { SITE, SOURCE, freshPage, launch, passes, serveSite, stats } from './harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const release = path.resolve(process.env.ISLES_RELEASE ?? path.join(SOURCE, 'build', 'release', 'isles'));
const walkthrough = path.join(SOURCE, 'tests', 'walkthrough.txt');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rates = (text) => [...text.matchAll(/: (\d+(?:\.\d+)?) passes per second/g)].map((m) => Number(m[1]));

// The download: each file as it is, gzip -9 and brotli (the site's compressed copies beside
// them left out).
let raw = 0, gzip = 0, brotli = 0;
for (const name of fs.readdirSync(SITE).filter((n) => !n.endsWith('.gz') && !n.endsWith('.br'))) {
  const bytes = fs.readFileSync(path.join(SITE, name));
  raw += bytes.length;
  gzip += zlib.gzipSync(bytes, { level: 9 }).length;
  brotli += zlib.brotliCompressSync(bytes).length;
  console.log(`site: ${name} ${bytes.length} bytes`);
}
console.log(`site: ${raw} bytes, ${gzip} gzip -9, ${brotli} brotli`);

const server = await serveSite({ 'walkthrough.txt': walkthrough });
const chromium = await launch();
try {
  // The page and the native program take turns, so that a busy moment of the machine does
  // not fall on one of them only.
  const native = [], first = [], warm = [];
  for (let i = 0; i < runs; ++i) {
    native.push(...rates(execFileSync(release, ['--timedemo', walkthrough], { encoding: 'utf8' })));
    const { page, context } = await freshPage(chromium);
    await page.goto(`${server.url}?timedemo=scripts/walkthrough.txt&repeat=10`);
    await page.waitForFunction(() => document.body.dataset.exitCode !== undefined, { timeout: 120000 });
    const r = rates(await page.$eval('#timedemo', (e) => e.textContent));
    first.push(r[0]);
    warm.push(median(r.slice(1)));
    await context.close();
  }
  const n = median(native);
  console.log(`timedemo native: median ${n.toFixed(0)} passes/s of ${runs} (${native.map(Math.round).join(' ')})`);
  console.log(`timedemo page, first run: median ${median(first)} (${first.join(' ')}), ${(n / median(first)).toFixed(2)}x slower`);
  console.log(`timedemo page, runs 2 to 10: median ${median(warm)} (${warm.join(' ')}), ${(n / median(warm)).toFixed(2)}x slower`);

  // The CPU of the browser's processes over 10 s of play, the hero walking.
  const { page, context } = await freshPage(chromium);
  await page.goto(server.url);
  await page.waitForFunction(() => window.islesStats.passes > 5);
  await page.keyboard.type('HERO');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Playing.');
  await page.keyboard.down('ArrowDown');
  await passes(page, 70);
  const session = await chromium.browser.target().createCDPSession();
  const cpu = async () => Object.fromEntries((await session.send('SystemInfo.getProcessInfo')).processInfo
    .map((p) => [`${p.type} ${p.id}`, p.cpuTime]));
  const a = await cpu();
  const sa = await stats(page);
  const wallFrom = Date.now();
  await sleep(10000);
  const b = await cpu();
  const sb = await stats(page);
  const seconds = (Date.now() - wallFrom) / 1000;
  await page.keyboard.up('ArrowDown');
  for (const key of Object.keys(b)) {
    const used = b[key] - (a[key] ?? 0);
    if (used > 0.001) console.log(`cpu: ${key}: ${(100 * used / seconds).toFixed(1)}% of a core`);
  }
  console.log(`play: ${sb.passes - sa.passes} passes, ${sb.presented - sa.presented} pictures in ${seconds.toFixed(1)} s`);
  await session.detach();
  await context.close();
} finally {
  await chromium.close();
  await server.close();
}
