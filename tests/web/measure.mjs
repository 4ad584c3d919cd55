// SPDX-License-Identifier: MIT
// The figures of the browser in docs/performance.md (measurements, not tests; make bench
// runs this and sets the figures against their targets):
//   node tests/web/measure.mjs [ROUNDS]
// - the timedemo of tests/walkthrough.txt in the page against the native --timedemo of the
//   same sources: each round a fresh page plays it 20 times (the first run includes the
//   browser's compiling of the program, runs 2 to 20 are the program compiled), with a
//   native run before and after it, so that a busy moment of the machine falls on both;
// - the page's pace over 10 s of play, the hero walking: passes a second by the page's own
//   clock, and how far the passes are from the schedule at the end;
// - the CPU the browser's processes use meanwhile, and the download size of the site.
// Environment: ISLES_SITE (default build/web), ISLES_RELEASE (the native program, default
// build/release/isles).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import zlib from 'node:zlib';
import { RETRACE_HZ, SITE, SOURCE, freshPage, launch, passes, serveSite, stats } from './harness.mjs';

const rounds = Number(process.argv[2] ?? 5);
const REPEAT = 20;
const PLAY_SECONDS = 10;
const release = path.resolve(process.env.ISLES_RELEASE ?? path.join(SOURCE, 'build', 'release', 'isles'));
const walkthrough = path.join(SOURCE, 'tests', 'walkthrough.txt');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rates = (text) => [...text.matchAll(/: (\d+(?:\.\d+)?) passes per second/g)].map((m) => Number(m[1]));
const thousands = (values) => values.map((v) => Math.round(v / 1000)).join(' ');

if (!Number.isInteger(rounds) || rounds < 1) {
  console.error(`measure: ROUNDS is a whole number of at least 1, not ${JSON.stringify(process.argv[2])}`);
  process.exit(2);
}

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

const nativeRate = () => rates(execFileSync(release, ['--timedemo', walkthrough], { encoding: 'utf8' }))[0];

const server = await serveSite({ 'walkthrough.txt': walkthrough });
const chromium = await launch();
try {
  const native = [], first = [], again = [];
  for (let i = 0; i < rounds; ++i) {
    native.push(nativeRate());
    const { page, context } = await freshPage(chromium);
    await page.goto(`${server.url}?timedemo=scripts/walkthrough.txt&repeat=${REPEAT}`);
    await page.waitForFunction(() => document.body.dataset.exitCode !== undefined, { timeout: 300000 });
    const r = rates(await page.$eval('#timedemo', (e) => e.textContent));
    await context.close();
    if (r.length !== REPEAT) throw new Error(`the page played the demo ${r.length} times, not ${REPEAT}`);
    console.log(`timedemo page ${i + 1}: thousands of passes/s, runs 1 to ${REPEAT}: ${thousands(r)}`);
    first.push(r[0]);
    again.push(...r.slice(1));
    native.push(nativeRate());
  }
  const n = median(native);
  console.log(`timedemo native: median ${n.toFixed(0)} passes/s of ${native.length} (${thousands(native)} thousand)`);
  console.log(`timedemo page, first run: median ${median(first)} of ${first.length}, ${(n / median(first)).toFixed(2)}x slower`);
  console.log(`timedemo page, runs 2 to ${REPEAT}: median ${median(again)} of ${again.length}, ` +
              `${(n / median(again)).toFixed(2)}x slower`);

  // Play, the hero walking so that the picture changes at every pass: the pace by the
  // page's clock, and the CPU of the browser's processes.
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
  await sleep(PLAY_SECONDS * 1000);
  const b = await cpu();
  const sb = await stats(page);
  const wall = (Date.now() - wallFrom) / 1000;
  await page.keyboard.up('ArrowDown');
  for (const key of Object.keys(b)) {
    const used = b[key] - (a[key] ?? 0);
    if (used > 0.001) console.log(`cpu: ${key}: ${(100 * used / wall).toFixed(1)}% of a core`);
  }
  const seconds = (sb.lastPassMs - sa.lastPassMs) / 1000;
  // A clock that drifts would be a pass or more off the schedule by the end.
  const due = sa.passes + seconds * RETRACE_HZ;
  console.log(`pace: ${sb.passes - sa.passes} passes in ${seconds.toFixed(3)} s: ` +
              `${((sb.passes - sa.passes) / seconds).toFixed(3)} a second, ${(sb.passes - due).toFixed(2)} passes ` +
              `off the schedule at the end; ${sb.presented - sa.presented} pictures put on the canvas`);
  await session.detach();
  await context.close();
} finally {
  await chromium.close();
  await server.close();
}
