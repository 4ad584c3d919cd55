// SPDX-License-Identifier: MIT
// Playing in the page as a person does: real key events, the on-screen controls, a
// gamepad, the settings, the saved game in the browser's storage and as a file, the
// fullscreen key, the focus and the page hidden, and the end of the game.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { NATIVE, RETRACE_HZ, ended, freshPage, gameState, launch, passes, pressAs, serveSite, stats } from './harness.mjs';
import { FACING_RIGHT, START_VIEW, moved, onTheMap, pick, settled, startPlaying as startAt, tap, until } from './playing.mjs';

const SCAN = { zUp: 0xac, yUp: 0x95 };
const startPlaying = (page, name) => startAt(page, server.url, name);

let dir;
let server;
let chromium;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'isles-web-play-'));
  server = await serveSite();
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

describe('real keys', () => {
  it('type a name, walk, open the inventory and save; after a reload L and Z load the save', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      const start = await startPlaying(page);
      assert.deepEqual({ viewX: start.viewX, viewY: start.viewY }, START_VIEW);

      await page.keyboard.down('ArrowRight');
      await passes(page, 80);
      await page.keyboard.up('ArrowRight');
      const walked = await settled(page);
      assert.ok(walked.viewX > START_VIEW.viewX, `the hero did not walk right: ${JSON.stringify(pick(walked))}`);
      assert.equal(walked.facing, FACING_RIGHT);

      await tap(page, 'KeyI', 0x97);
      await until(page, (s) => s.inventoryOpen === 1, 'the open inventory');
      await tap(page, 'KeyI', 0x97);
      await until(page, (s) => s.inventoryOpen === 0, 'the closed inventory');

      const stored = (await stats(page)).savesStored;
      await tap(page, 'KeyS', 0x9f);
      await tap(page, 'KeyZ', SCAN.zUp);
      await page.waitForFunction((n) => window.islesStats.savesStored > n, {}, stored);
      await page.keyboard.press('Space');
      const saved = await until(page, (s) => s.lastScancode === 0 || s.lastScancode === 0xb9, 'the message closed');

      await page.reload();
      const again = await startPlaying(page);
      assert.deepEqual({ viewX: again.viewX, viewY: again.viewY }, START_VIEW, 'the reload did not start again');
      await tap(page, 'KeyL', 0xa6);
      await tap(page, 'KeyZ', SCAN.zUp);
      const loaded = await until(page, (s) => s.viewX === saved.viewX && s.viewY === saved.viewY, 'the saved place');
      assert.equal(loaded.health, saved.health);
      assert.deepEqual(loaded.inventory, saved.inventory);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('Alt+Enter is the page\'s and does not reach the game; F12 is left to the browser', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page);
      // Enter let go of after Alt: had the game seen it, the last key it read would be
      // Enter's release (0x9C), not Alt's (0xB8).
      await page.keyboard.down('AltLeft');
      await page.keyboard.down('Enter');
      await page.keyboard.up('AltLeft');
      await page.keyboard.up('Enter');
      await until(page, (s) => s.lastScancode === 0xb8, 'Alt let go of');
      await page.keyboard.press('F12');
      await passes(page, 5);
      assert.equal((await gameState(page)).lastScancode, 0xb8, 'F12 reached the game');
      const fullscreen = await page.evaluate(() => document.fullscreenElement?.id ?? null);
      const messages = await page.$eval('#messages', (e) => e.textContent);
      assert.ok(fullscreen === 'stage' || /full screen/.test(messages), `neither fullscreen nor a word about it: ${messages}`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('keys held when the page loses the focus are let go of', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page);
      await page.keyboard.down('ArrowDown');
      await until(page, (s) => s.keyDown === 1, 'the held key');
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      const stopped = await until(page, (s) => s.keyDown === 0, 'the let-go key');
      await passes(page, 40);
      const later = await gameState(page);
      assert.deepEqual([later.viewX, later.viewY], [stopped.viewX, stopped.viewY], 'the hero walked on alone');
      await page.keyboard.up('ArrowDown');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the saved game as a file', () => {
  const run = promisify(execFile);

  // The desktop program's run of `script` in `folder`; its dump.
  async function desktop(folder, script, frames) {
    fs.writeFileSync(path.join(folder, 's.txt'), script);
    await run(NATIVE, ['--headless', '--input', 's.txt', '--frames', String(frames), '--dump-state', 'd.json'], { cwd: folder });
    return JSON.parse(fs.readFileSync(path.join(folder, 'd.json'), 'utf8'));
  }

  it('a save made on the desktop loads in the page, and the page\'s save loads on the desktop', async () => {
    const folder = fs.mkdtempSync(path.join(dir, 'desktop-'));
    const downloads = fs.mkdtempSync(path.join(dir, 'downloads-'));
    // On the desktop: walk left, save.
    const made = await desktop(folder, '10 type HERO\n30 tap Enter\n100 down Left\n180 up Left\n200 tap S\n210 tap Z\n', 260);
    assert.notDeepEqual([made.viewX, made.viewY], [START_VIEW.viewX, START_VIEW.viewY], 'the desktop run did not walk');
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page);
      const upload = await page.$('#upload');
      await upload.uploadFile(path.join(folder, 'SAVEFILE.DAT'));
      await page.waitForFunction(() => /your saved game is in place/.test(document.getElementById('messages').textContent));
      await tap(page, 'KeyL', 0xa6);
      await tap(page, 'KeyZ', SCAN.zUp);
      const loaded = await until(page, (s) => s.viewX === made.viewX && s.viewY === made.viewY, 'the desktop\'s saved place');
      assert.deepEqual(loaded.inventory, made.inventory);

      // In the page: walk up, save, download; the desktop loads it.
      await page.keyboard.press('Space');
      await page.keyboard.down('ArrowUp');
      await passes(page, 60);
      await page.keyboard.up('ArrowUp');
      const walked = await settled(page);
      assert.notDeepEqual([walked.viewX, walked.viewY], [loaded.viewX, loaded.viewY], 'the page did not walk');
      const stored = (await stats(page)).savesStored;
      await tap(page, 'KeyS', 0x9f);
      await tap(page, 'KeyZ', SCAN.zUp);
      await page.waitForFunction((n) => window.islesStats.savesStored > n, {}, stored);
      const session = await chromium.browser.target().createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, browserContextId: context.id });
      await page.click('#download');
      const file = path.join(downloads, 'SAVEFILE.DAT');
      for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await sleep(50);
      await session.detach();
      assert.equal(fs.statSync(file).size, 56);
      fs.copyFileSync(file, path.join(folder, 'SAVEFILE.DAT'));
      const back = await desktop(folder, '10 type HERO\n30 tap Enter\n100 tap L\n110 tap Z\n', 200);
      assert.deepEqual([back.viewX, back.viewY], [walked.viewX, walked.viewY]);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('a file that is no saved game is refused, and the saved game stays', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page);
      const stored = (await stats(page)).savesStored;
      await tap(page, 'KeyS', 0x9f);
      await tap(page, 'KeyZ', SCAN.zUp);
      await page.waitForFunction((n) => window.islesStats.savesStored > n, {}, stored);
      const before = await page.evaluate(() => Array.from(window.islesSave()));
      for (const [name, size] of [['short.dat', 10], ['large.dat', 70000]]) {
        fs.writeFileSync(path.join(dir, name), Buffer.alloc(size, 7));
        await (await page.$('#upload')).uploadFile(path.join(dir, name));
        await page.waitForFunction((n) => document.getElementById('messages').textContent.includes(`(${n} bytes`), {}, size);
      }
      await passes(page, 3);
      assert.deepEqual(await page.evaluate(() => Array.from(window.islesSave())), before);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the settings', () => {
  it('take the layout by label, the key and controller bindings, and name a bad line', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.evaluateOnNewDocument(() => {
        localStorage.setItem('isles.settings', [
          '[keyboard]', 'layout = "label"', '[keys]', '"Numpad6" = "Right"', '[controller]', 'a = "I"', 'bogus = "Z"', '',
        ].join('\n'));
        // A German keyboard: Y and Z change places.
        const german = new Map([['KeyY', 'z'], ['KeyZ', 'y']]);
        Object.defineProperty(navigator, 'keyboard', { value: { getLayoutMap: async () => german } });
        const pad = {
          id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
          buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
        };
        window.testPad = pad;
        Object.defineProperty(navigator, 'getGamepads', { value: () => [pad, null, null, null] });
      });
      await startPlaying(page);
      const messages = await page.$eval('#messages', (e) => e.textContent);
      assert.match(messages, /settings:7: no controller control is named 'bogus'/);

      // The key labelled Z (in the place of Y) sends Z.
      await pressAs(page, 'KeyY', 'z');
      await until(page, (s) => s.lastScancode === SCAN.zUp, 'the release of the key labelled Z');
      const from = await gameState(page);
      await page.keyboard.press('Numpad6');
      const walked = await until(page, moved(from), 'a step right');
      assert.equal(walked.facing, FACING_RIGHT);
      await page.evaluate(() => { window.testPad.buttons[0].pressed = true; });
      await passes(page, 3);
      await page.evaluate(() => { window.testPad.buttons[0].pressed = false; });
      await until(page, (s) => s.inventoryOpen === 1, 'the inventory from A');

      // New settings from the panel are used at once.
      await page.click('#settings-open');
      await page.$eval('#settings-text', (e) => { e.value = '[keyboard]\nlayout = "position"\n'; });
      await page.click('#settings-save');
      await page.waitForFunction(() => /the new settings are in use/.test(document.getElementById('messages').textContent));
      await tap(page, 'KeyY', SCAN.yUp);
      assert.equal(await page.evaluate(() => localStorage.getItem('isles.settings')), '[keyboard]\nlayout = "position"\n');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('a gamepad', () => {
  it('picks the name letter by letter and walks with the d-pad and the stick', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.evaluateOnNewDocument(() => {
        const pad = {
          id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
          buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
        };
        window.testPad = pad;
        Object.defineProperty(navigator, 'getGamepads', { value: () => [pad, null, null, null] });
      });
      await page.goto(server.url);
      const button = async (index, what) => {
        await page.evaluate((i) => { window.testPad.buttons[i].pressed = true; }, index);
        await passes(page, 2);
        await page.evaluate((i) => { window.testPad.buttons[i].pressed = false; }, index);
        await passes(page, 2);
        if (what) await until(page, what, `after button ${index}`);
      };
      await page.waitForFunction(() => /your name: A/.test(document.getElementById('picker').textContent));
      await button(13);  // down: B
      await page.waitForFunction(() => /your name: B/.test(document.getElementById('picker').textContent));
      await button(0, (s) => s.playerName === 'B');
      await button(9);  // start ends the name
      const start = await until(page, (s) => onTheMap(s), 'the world map');
      assert.equal(await page.$eval('#picker', (e) => e.hidden), true);

      await page.evaluate(() => { window.testPad.buttons[15].pressed = true; });
      await until(page, (s) => s.facing === FACING_RIGHT && moved(start)(s), 'a walk right');
      await page.evaluate(() => { window.testPad.buttons[15].pressed = false; });
      const stopped = await until(page, (s) => s.keyRight === 0, 'the d-pad let go');
      await page.evaluate(() => { window.testPad.axes[1] = 0.9; });  // the left stick, down
      await until(page, (s) => s.keyDown === 1 && moved(stopped)(s), 'a walk down');
      await page.evaluate(() => { window.testPad.connected = false; });  // the pad goes away
      await until(page, (s) => s.keyDown === 0, 'the stick let go with the pad gone');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the on-screen controls', () => {
  it('type and accept the name, and a tap walks the hero', async () => {
    const { page, problems, context } = await freshPage(chromium, { touch: true });
    try {
      await page.goto(server.url);
      await page.waitForFunction(() => window.islesStats.passes > 5);
      if (await page.$eval('#touch', (e) => e.hidden)) await page.click('#touch-toggle');
      const tapControl = async (control) => {
        const box = await (await page.$(`#touch button[data-control="${control}"]`)).boundingBox();
        await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      };
      assert.equal(await page.$eval('#touch button[data-control="a"]', (e) => e.textContent), 'Type');
      assert.match(await page.$eval('#picker', (e) => e.textContent), /^Your name: the letter A\./);
      await tapControl('a');
      await until(page, (s) => s.playerName === 'A', 'the letter A');
      await tapControl('start');
      const start = await until(page, (s) => onTheMap(s), 'the world map');
      assert.equal(await page.$eval('#touch button[data-control="a"]', (e) => e.textContent), 'Act');
      await tapControl('dpright');
      const walked = await until(page, moved(start), 'a step');
      assert.equal(walked.facing, FACING_RIGHT);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the page', () => {
  it('shows the picture at 4:3, as large as fits beside the keys, without blur', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.goto(server.url);
      await passes(page, 3);
      for (const [width, height] of [[1024, 800], [600, 900], [1600, 500]]) {
        await page.setViewport({ width, height });
        await passes(page, 2);
        const shown = await page.evaluate(() => {
          const r = document.getElementById('screen').getBoundingClientRect();
          const s = document.getElementById('view').getBoundingClientRect();
          return { w: r.width, h: r.height, sw: s.width, sh: s.height, rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
        });
        assert.ok(Math.abs(shown.w / shown.h - 4 / 3) < 0.01, `${shown.w}x${shown.h} is not 4:3`);
        assert.ok(Math.abs(shown.w - shown.sw) < 1 || Math.abs(shown.h - shown.sh) < 1, `${shown.w}x${shown.h} in ${shown.sw}x${shown.sh}`);
        assert.equal(shown.rendering, 'pixelated');
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  // The page hidden, or (with the setting) without the focus: the game stands still, and
  // takes up again at its pace without hurrying to catch up.
  const pauses = [
    { name: 'while hidden', settings: '', flag: 'testHidden' },
    { name: 'without the focus, with pause_when_unfocused', settings: '[window]\npause_when_unfocused = true\n', flag: 'testUnfocused' },
  ];
  for (const c of pauses) {
    it(`stands still ${c.name} and goes on from where it was`, async () => {
      const { page, problems, context } = await freshPage(chromium);
      try {
        await page.evaluateOnNewDocument((settings) => {
          if (settings) localStorage.setItem('isles.settings', settings);
          window.testHidden = false;
          window.testUnfocused = false;
          Object.defineProperty(document, 'hidden', { get: () => window.testHidden });
          document.hasFocus = () => !window.testUnfocused;
        }, c.settings);
        await startPlaying(page);
        const set = (on) => page.evaluate((flag, v) => {
          window[flag] = v;
          document.dispatchEvent(new Event('visibilitychange'));
        }, c.flag, on);
        await set(true);
        await page.waitForFunction(() => !document.getElementById('paused').hidden);
        const a = await stats(page);
        await sleep(1000);
        const b = await stats(page);
        assert.ok(b.passes - a.passes <= 1, `${b.passes - a.passes} passes while paused`);
        await set(false);
        await page.waitForFunction(() => document.getElementById('paused').hidden);
        const c1 = await stats(page);
        await sleep(1000);
        const d = await stats(page);
        // A game that made up for the second it stood still would play it again at twice the
        // pace; a busy machine may run slower than the pace, which is no fault of the page's
        // (the pace itself is measured by make bench).
        const rate = (d.passes - c1.passes) / ((d.lastPassMs - c1.lastPassMs) / 1000);
        assert.ok(d.passes > c1.passes, 'the game did not go on after the pause');
        assert.ok(rate < 1.5 * RETRACE_HZ, `${rate} passes a second after the pause: the game hurried to catch up`);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }

  it('shows whole multiples of the picture with integer_scaling', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      // The keys hidden, so that the picture has the page less the bar, whatever they list.
      await page.evaluateOnNewDocument(() => {
        localStorage.setItem('isles.settings', '[window]\ninteger_scaling = true\n');
        localStorage.setItem('isles.keys-shown', 'no');
      });
      await page.goto(server.url);
      await passes(page, 3);
      const shown = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { w: r.width * devicePixelRatio, h: r.height * devicePixelRatio };
      });
      assert.equal(shown.w % 320, 0, `${shown.w} screen pixels wide`);
      assert.equal(shown.h % 200, 0, `${shown.h} screen pixels high`);
      // 1024x(800 less the bar): 3 rows of blocks fit, and of the 3 columns that fit, 3
      // come nearest to 4:3.
      assert.deepEqual([shown.w / 320, shown.h / 200], [3, 3]);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('says plainly that a browser without WebAssembly SIMD cannot run the game', async () => {
    const { page, context } = await freshPage(chromium);
    try {
      // As a browser of before SIMD answers the page's probe.
      await page.evaluateOnNewDocument(() => { WebAssembly.validate = () => false; });
      await page.goto(server.url);
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('cannot run'));
      assert.match(await page.$eval('#status', (e) => e.textContent), /needs WebAssembly with SIMD/);
      assert.equal(await page.evaluate(() => window.islesStats?.passes ?? 0), 0);
    } finally {
      await context.close();
    }
  });

  it('shows the exit text when the game ends', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page);
      await tap(page, 'Escape', 0x81);
      await page.keyboard.press('KeyZ');
      const end = await ended(page);
      const folder = fs.mkdtempSync(path.join(dir, 'quit-'));
      fs.writeFileSync(path.join(folder, 's.txt'), '10 type HERO\n30 tap Enter\n100 tap Esc\n130 tap Z\n');
      await promisify(execFile)(NATIVE, ['--headless', '--input', 's.txt', '--frames', '400', '--dump-state', 'd.json'], { cwd: folder });
      const native = JSON.parse(fs.readFileSync(path.join(folder, 'd.json'), 'utf8'));
      assert.equal(end.code, native.exitCode);
      assert.equal(end.exit, native.console.replaceAll('\r', ''));
      assert.ok(end.exit.trim().length > 0);
      assert.equal(await page.$eval('#exit', (e) => e.hidden), false);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
