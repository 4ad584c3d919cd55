// SPDX-License-Identifier: MIT
// The page's save state slots: F5 keeps the running game in the browser's storage, and
// after a reload F9 goes on from it; F6 and F7 choose the slot; the panel shows each slot
// with its thumbnail and time, downloads a slot's state and takes one made on the desktop;
// a file that is no state of this game is refused and nothing stored changes; F8 held goes
// back in time. None of these keys reaches the game, and F5 does not reload the page.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { NATIVE, freshPage, gameState, launch, passes, serveSite } from './harness.mjs';
import { pick, settled, startPlaying as startAt, until, walk } from './playing.mjs';

const run = promisify(execFile);
const startPlaying = (page, name) => startAt(page, server.url, name);
// The make and break codes of F5 to F9: none may reach the game.
const HOST_KEYS = new Set([0x3f, 0x40, 0x41, 0x42, 0x43, 0xbf, 0xc0, 0xc1, 0xc2, 0xc3]);

let dir;
let server;
let chromium;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'isles-web-states-'));
  server = await serveSite();
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const storedCount = (page) => page.evaluate(() => Number(document.body.dataset.statesStored || 0));
async function pressUntilStored(page, key) {
  const before = await storedCount(page);
  await page.keyboard.press(key);
  await page.waitForFunction((n) => Number(document.body.dataset.statesStored || 0) > n, { timeout: 10000 }, before);
}
const slotText = (page, n) => page.$eval(`#slots li[data-slot="${n}"] .when`, (e) => e.textContent);
const currentSlot = (page) => page.$eval('#slots li.current', (e) => Number(e.dataset.slot));
// Whether the slot's thumbnail holds a picture (not all transparent black).
const thumbnailDrawn = (page, n) => page.$eval(`#slots li[data-slot="${n}"] canvas`, (c) =>
  c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v, i) => i % 4 !== 3 && v !== 0));

describe('save states', () => {
  it('F5 keeps the game in slot 1; after a reload F9 goes on from it', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page, 'HERO');
      assert.ok(await page.$eval('#slots', (e) => e.hidden), 'the panel takes room before it is asked for');
      await page.click('#slots-toggle');
      await page.waitForSelector('#slots:not([hidden])');
      assert.equal(await currentSlot(page), 1);
      assert.equal(await slotText(page, 1), 'empty');
      const walked = await walk(page, 'ArrowRight', 40);
      await pressUntilStored(page, 'F5');
      assert.match(await slotText(page, 1), /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
      assert.ok(await thumbnailDrawn(page, 1), 'slot 1 shows no thumbnail');
      assert.ok(!HOST_KEYS.has((await gameState(page)).lastScancode), 'F5 reached the game');

      await page.reload();
      const again = await startPlaying(page, 'ZED');
      assert.equal(again.playerName, 'ZED');
      assert.match(await slotText(page, 1), /^\d{4}-/, 'the slot was not kept across the reload');
      await page.keyboard.press('F9');
      const loaded = await until(page, (s) => s.playerName === 'HERO', 'the state of slot 1');
      assert.deepEqual([loaded.viewX, loaded.viewY, loaded.fineX, loaded.facing],
                       [walked.viewX, walked.viewY, walked.fineX, walked.facing], JSON.stringify(pick(loaded)));
      assert.ok(!HOST_KEYS.has(loaded.lastScancode), 'F9 reached the game');
      assert.match(await page.$eval('#messages', (e) => e.textContent), /slot 1 loaded \(frame \d+\)/);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('F6 and F7 choose the slot; the panel downloads a state and takes one from the desktop', async () => {
    const downloads = fs.mkdtempSync(path.join(dir, 'downloads-'));
    const folder = fs.mkdtempSync(path.join(dir, 'desktop-'));
    fs.writeFileSync(path.join(folder, 's.txt'), '10 type DESK\n30 tap Enter\n60 down Left\n140 up Left\n');
    await run(NATIVE, ['--headless', '--input', 's.txt', '--frames', '200', '--save-state', 'desk.state',
                       '--dump-state', 'desk.json'], { cwd: folder });
    const desk = JSON.parse(fs.readFileSync(path.join(folder, 'desk.json'), 'utf8'));
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page, 'HERO');
      await page.click('#slots-toggle');
      await page.keyboard.press('F7');
      await page.waitForFunction(() => document.querySelector('#slots li.current')?.dataset.slot === '2');
      await page.keyboard.press('F6');
      await page.keyboard.press('F6');
      await page.waitForFunction(() => document.querySelector('#slots li.current')?.dataset.slot === '9');
      await pressUntilStored(page, 'F5');
      assert.match(await slotText(page, 9), /^\d{4}-/);
      assert.equal(await slotText(page, 1), 'empty');

      // The download is the state kept.
      const session = await chromium.browser.target().createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, browserContextId: context.id });
      await page.click('#slots li[data-slot="9"] button:nth-of-type(3)');
      const file = path.join(downloads, 'isles-slot9.state');
      for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await sleep(50);
      await session.detach();
      const header = fs.readFileSync(file).subarray(0, 12).toString();
      assert.equal(header, 'isles-state ');

      // A state made on the desktop, given to slot 3: the game goes on from it.
      const stored = await storedCount(page);
      await (await page.$('#slots li[data-slot="3"] input[type=file]')).uploadFile(path.join(folder, 'desk.state'));
      const loaded = await until(page, (s) => s.playerName === 'DESK', 'the desktop\'s state');
      assert.ok(loaded.frame >= 200);
      assert.deepEqual([loaded.viewX, loaded.viewY], [desk.viewX, desk.viewY]);
      await page.waitForFunction((n) => Number(document.body.dataset.statesStored || 0) > n, {}, stored);
      assert.equal(await currentSlot(page), 3);
      assert.ok(await thumbnailDrawn(page, 3), 'the uploaded state has no thumbnail');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('a file that is no state of this game is refused, and the slots stay as they were', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page, 'HERO');
      const before = await storedCount(page);
      const junk = path.join(dir, 'junk.state');
      fs.writeFileSync(junk, 'isles-state format=9 version=0 data=0 frame=0 size=0 checksum=0\n');
      await (await page.$('#slots li[data-slot="4"] input[type=file]')).uploadFile(junk);
      await page.waitForFunction(() => /junk\.state' cannot be loaded: .*; slot 4 is as it was/
        .test(document.getElementById('messages').textContent));
      await passes(page, 5);
      assert.equal(await slotText(page, 4), 'empty');
      assert.equal(await storedCount(page), before);
      assert.equal((await gameState(page)).playerName, 'HERO');
      const stored = await page.evaluate(() => new Promise((resolve) => {
        const request = indexedDB.open('isles-states', 1);
        request.onsuccess = () => {
          const all = request.result.transaction('slots', 'readonly').objectStore('slots').getAll();
          all.onsuccess = () => { resolve(all.result.length); request.result.close(); };
        };
      }));
      assert.equal(stored, 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('F8 held goes back in time, and the game goes on from there', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page, 'HERO');
      await passes(page, 200);
      const ahead = await settled(page);
      // Passes are counted by frame, which now goes back: the key is held for a while.
      await page.keyboard.down('F8');
      await sleep(800);
      await page.keyboard.up('F8');
      const back = await gameState(page);
      assert.ok(back.frame < ahead.frame, `still at frame ${back.frame}, from ${ahead.frame}`);
      const on = await until(page, (s) => s.frame > back.frame + 10, 'the game going on');
      assert.ok(on.frame > back.frame, 'the game did not go on');
      assert.ok(!HOST_KEYS.has(on.lastScancode), 'F8 reached the game');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
