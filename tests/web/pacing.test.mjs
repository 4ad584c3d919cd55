// The page's pacing: 70.086 passes a second by the page's own clock, without drift, over
// ten seconds of play.
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { RETRACE_HZ, freshPage, launch, passes, serveSite, stats } from './harness.mjs';

const SECONDS = 10;

let server;
let chromium;
before(async () => {
  server = await serveSite();
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.close();
});

it(`keeps ${RETRACE_HZ.toFixed(3)} passes a second within 0.5% over ${SECONDS} s of play`, async (t) => {
  const { page, problems, context } = await freshPage(chromium);
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => window.islesStats.passes > 5);
    await page.keyboard.type('HERO');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Playing.');
    // Walking, so that the picture changes at every pass.
    await page.keyboard.down('ArrowDown');
    await passes(page, 35);
    const a = await stats(page);
    await sleep(SECONDS * 1000);
    const b = await stats(page);
    await page.keyboard.up('ArrowDown');
    const seconds = (b.lastPassMs - a.lastPassMs) / 1000;
    const rate = (b.passes - a.passes) / seconds;
    t.diagnostic(`${b.passes - a.passes} passes in ${seconds.toFixed(3)} s: ${rate.toFixed(3)} a second; ` +
                 `${b.presented - a.presented} pictures put on the canvas`);
    assert.ok(Math.abs(rate / RETRACE_HZ - 1) < 0.005, `${rate} passes a second`);
    // A clock that drifts would be a pass or more off the schedule by now.
    const due = a.passes + seconds * RETRACE_HZ;
    assert.ok(Math.abs(b.passes - due) < 1.5, `${b.passes} passes where ${due.toFixed(1)} were due`);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
