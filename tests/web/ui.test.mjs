// SPDX-License-Identifier: MIT
// What a player of the page sees and touches: the keys beside the picture from the
// bindings in force, the letters on the keys by default, the settings dialog and its form,
// the layouts of a phone held sideways and upright, the messages, and the picture's filters.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import {
  NATIVE, canvasPixels, freshPage, gamePicture, gameState, launch, passes, pressAs, serveSite, stats,
} from './harness.mjs';

const SCAN = { zUp: 0xac };
// A German keyboard: Y and Z change places (the layout the browser tells the page).
const GERMAN = [['KeyY', 'z'], ['KeyZ', 'y']];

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

// Settings in the browser's storage, and the layout the browser tells, before the page
// loads.
async function prepare(page, { settings, layout } = {}) {
  await page.evaluateOnNewDocument((text, pairs) => {
    if (text !== undefined) localStorage.setItem('isles.settings', text);
    if (pairs) {
      const map = new Map(pairs);
      Object.defineProperty(navigator, 'keyboard', { value: { getLayoutMap: async () => map } });
    }
  }, settings, layout);
}

async function until(page, holds, what, timeout = 8000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await gameState(page);
    if (holds(state)) return state;
    if (Date.now() > deadline) throw new Error(`the game never reached ${what}`);
    await sleep(40);
  }
}

const onTheMap = (s) => s.oldKeyboardVector.segment !== 0;

async function startPlaying(page, name = 'HERO') {
  await page.goto(server.url);
  await page.waitForFunction(() => window.islesStats.passes > 5);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  return until(page, (s) => s.playerName === name && onTheMap(s), 'the world map after the name');
}

// The legend as the player reads it: {action: {keys: [...], controller}}.
async function legend(page) {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#legend li')].map((li) => [
    li.querySelector('.action').textContent,
    { keys: [...li.querySelectorAll('kbd')].map((k) => k.textContent), controller: li.querySelector('.controller').textContent },
  ])));
}

async function legendHas(page, action, holds, what) {
  await page.waitForFunction((a) => [...document.querySelectorAll('#legend .action')].some((e) => e.textContent === a), {}, action);
  const deadline = Date.now() + 5000;
  for (;;) {
    const rows = await legend(page);
    if (holds(rows[action])) return rows;
    if (Date.now() > deadline) throw new Error(`the legend's "${action}" never showed ${what}: ${JSON.stringify(rows[action])}`);
    await sleep(40);
  }
}

function rect(page, selector) {
  return page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  });
}

// The settings of one table in a TOML text, as the lines say them.
function table(text, name) {
  const out = {};
  let current = '';
  for (const line of text.split('\n')) {
    const header = /^\s*\[([^\]]+)\]/.exec(line);
    if (header) {
      current = header[1];
      continue;
    }
    const m = /^\s*"?([^"=\s]+)"?\s*=\s*("[^"]*"|\S+)/.exec(line);
    if (current === name && m) {
      assert.equal(out[m[1]], undefined, `${m[1]} twice in [${name}]`);
      out[m[1]] = m[2];
    }
  }
  return out;
}

describe('the keys beside the picture', () => {
  it('list what every key and control does now, and show a binding as soon as it changes', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await prepare(page, { settings: '[keys]\n"KeyQ" = "Z"\n"Numpad6" = "Right"\n[controller]\nx = "S"\n' });
      await startPlaying(page);
      const rows = await legendHas(page, 'yes', (r) => r.keys.includes('Q'), 'Q');
      assert.deepEqual(rows.yes, { keys: ['Z', 'Q'], controller: 'Y' });
      assert.deepEqual(rows.no, { keys: ['N'], controller: 'B' });
      assert.deepEqual(rows['walk, sail; move in menus'],
        { keys: ['↑', '↓', '←', '→', 'Keypad 6'], controller: 'D-pad, left stick' });
      assert.deepEqual(rows['save the game'], { keys: ['S'], controller: 'X, left shoulder' });
      assert.deepEqual(rows['the inventory'], { keys: ['I'], controller: '' });
      assert.deepEqual(rows['show or hide the controls'], { keys: ['F1'], controller: 'Back (held), Guide' });
      assert.deepEqual(rows['fullscreen on or off'].keys, ['Alt+Enter', 'Alt+Keypad Enter']);

      // A key bound in the settings form, by pressing it, shows once the settings are used.
      await page.click('#settings-open');
      await page.select('#bind-action', 'K');
      await page.click('#bind-press');
      await page.keyboard.press('KeyB');
      await page.click('#settings-save');
      await legendHas(page, 'a battle', (r) => r.keys.includes('B'), 'B');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('F1 hides and shows them, and the game never hears it', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page);
      const shown = () => page.$eval('#legend', (e) => getComputedStyle(e).display !== 'none');
      assert.equal(await shown(), true, 'the keys are not shown at first');
      await page.keyboard.press('KeyI');
      await until(page, (s) => s.lastScancode === 0x97, 'the release of I');
      await page.keyboard.press('KeyI');
      await page.keyboard.press('F1');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('legend')).display === 'none');
      await page.keyboard.press('F1');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('legend')).display !== 'none');
      await passes(page, 5);
      assert.equal((await gameState(page)).lastScancode, 0x97, 'F1 reached the game');
      // Another key bound to them in the form does it, and F1 bound to a game's key goes to
      // the game.
      await page.click('#settings-open');
      for (const [action, key] of [['help', 'F2'], ['I', 'F1']]) {
        await page.select('#bind-action', action);
        await page.click('#bind-press');
        await page.keyboard.press(key);
      }
      const text = await page.$eval('#settings-text', (e) => e.value);
      assert.deepEqual(table(text, 'keys'), { F2: '"help"', F1: '"I"' });
      assert.match(text, /^F1 = "I"$/m, 'the default\'s comment stayed with F1');
      await page.click('#settings-save');
      await legendHas(page, 'show or hide the controls', (r) => r.keys.join() === 'F2', 'F2');
      await page.keyboard.press('F2');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('legend')).display === 'none');
      await page.keyboard.press('F1');
      await until(page, (s) => s.inventoryOpen === 1, 'the inventory from F1');
      await page.keyboard.press('F2');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('legend')).display !== 'none');

      // Hidden, they stay hidden on the next visit.
      await page.click('#keys-toggle');
      await page.reload();
      await page.waitForFunction(() => window.islesStats.passes > 5);
      assert.equal(await shown(), false);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('the letters on the keys', () => {
  const run = promisify(execFile);

  it('by default: on a German keyboard the name is typed as labelled, and the key labelled Z answers yes', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'isles-web-ui-'));
    const { page, problems, context } = await freshPage(chromium);
    try {
      fs.writeFileSync(path.join(dir, 's.txt'), '10 type Zyzzy\n40 tap Enter\n');
      await run(NATIVE, ['--headless', '--input', 's.txt', '--frames', '100', '--dump-state', 'd.json'], { cwd: dir });
      const expected = JSON.parse(fs.readFileSync(path.join(dir, 'd.json'), 'utf8')).playerName;

      await prepare(page, { layout: GERMAN });
      await page.goto(server.url);
      await page.waitForFunction(() => window.islesStats.passes > 5);
      const german = { z: 'KeyY', y: 'KeyZ' };
      for (const c of 'Zyzzy') {
        const lower = c.toLowerCase();
        await pressAs(page, german[lower] ?? `Key${c.toUpperCase()}`, lower, { shift: c !== lower });
      }
      await page.keyboard.press('Enter');
      const start = await until(page, (s) => onTheMap(s), 'the world map after the name');
      assert.equal(start.playerName, expected);

      const stored = (await stats(page)).savesStored;
      await page.keyboard.press('KeyS');
      await until(page, (s) => s.lastScancode === 0x9f, 'the release of S');
      await pressAs(page, 'KeyY', 'z');
      await page.waitForFunction((n) => window.islesStats.savesStored > n, {}, stored);

      // The legend names the keys as labelled; by position it names the key in Z's place by
      // what it types here.
      const rows = await legendHas(page, 'yes', (r) => r.keys[0] === 'Z', 'Z');
      assert.deepEqual([rows.yes.keys, rows.no.keys], [['Z'], ['N']]);
      await page.click('#settings-open');
      await page.select('#set-layout', 'position');
      await page.click('#settings-save');
      await legendHas(page, 'yes', (r) => r.keys[0] === 'Y', 'Y, the key in the place of a US Z');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('the settings dialog', () => {
  it('opens at the top, writes the form into the text and reads the text back into the form', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      // Stored settings longer than the text box.
      const long = `[window]\n# integer_scaling = false    # a comment\n${'# more\n'.repeat(80)}[keyboard]\n`;
      await prepare(page, { settings: long });
      await startPlaying(page);
      await page.click('#settings-open');
      const opened = await page.evaluate(() => ({
        dialog: document.getElementById('settings').scrollTop,
        text: document.getElementById('settings-text').scrollTop,
        focus: document.activeElement.id,
        first: document.getElementById('set-layout').getBoundingClientRect().top
          - document.getElementById('settings').getBoundingClientRect().top,
      }));
      assert.deepEqual([opened.dialog, opened.text, opened.focus], [0, 0, 'set-layout']);
      assert.ok(opened.first < 120, `the form starts ${opened.first} px down the dialog`);

      await page.select('#set-filter', 'crt');
      await page.click('#set-integer');
      await page.click('#set-unfocused');
      await page.select('#set-layout', 'position');
      await page.select('#bind-action', 'Z');
      await page.click('#bind-press');
      await page.keyboard.press('KeyQ');
      // Space binds too, and its release does not press the button again.
      await page.click('#bind-press');
      await page.keyboard.press('Space');
      assert.equal(await page.$eval('#bind-press', (e) => e.getAttribute('aria-pressed')), 'false');
      let text = await page.$eval('#settings-text', (e) => e.value);
      assert.deepEqual(table(text, 'window'), { filter: '"crt"', integer_scaling: 'true', pause_when_unfocused: 'true' });
      assert.deepEqual(table(text, 'keyboard'), { layout: '"position"' });
      assert.deepEqual(table(text, 'keys'), { KeyQ: '"Z"', Space: '"Z"' });
      assert.match(text, /^integer_scaling = true {4}# a comment$/m, 'the commented line was not taken in');
      // Every other line as it was.
      const others = (t) => t.split('\n').filter((l) => l.trim() !== '' && !/integer_scaling|^filter|^pause_when|^layout|^KeyQ|^Space|^\[keys\]/.test(l));
      assert.deepEqual(others(text), others(long));

      // The text edited by hand: the form follows.
      await page.$eval('#settings-text', (e) => {
        e.value = e.value.replace('layout = "position"', 'layout = "label"').replace('integer_scaling = true', 'integer_scaling = false');
        e.dispatchEvent(new Event('input'));
      });
      assert.deepEqual(await page.evaluate(() => [document.getElementById('set-layout').value, document.getElementById('set-integer').checked]),
        ['label', false]);
      assert.deepEqual(await page.$$eval('#bind-list li', (items) => items.map((i) => i.firstChild.textContent.trim())),
        ['Q: yes', 'Space: yes']);
      await page.click('#bind-list button');
      text = await page.$eval('#settings-text', (e) => e.value);
      assert.deepEqual(table(text, 'keys'), { Space: '"Z"' });

      // What the dialog saves is what the program reads: no warning.
      await page.click('#settings-save');
      await page.waitForFunction(() => /the new settings are in use/.test(document.getElementById('messages').textContent));
      assert.doesNotMatch(await page.$eval('#messages', (e) => e.textContent), /settings:\d+/);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('the game stands still while it is open', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page);
      await page.click('#settings-open');
      await sleep(200);
      const a = await stats(page);
      await sleep(500);
      const b = await stats(page);
      assert.ok(b.passes - a.passes <= 1, `${b.passes - a.passes} passes with the settings open`);
      await page.click('#settings form button[type="submit"]');
      await passes(page, 10);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('a phone', () => {
  const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

  // What the layout puts where: the picture, every on-screen button, the bar.
  async function measure(page) {
    return page.evaluate(() => {
      const box = (e) => {
        const r = e.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
      };
      return {
        picture: box(document.getElementById('screen')),
        buttons: [...document.querySelectorAll('#touch button')].map((b) => ({ name: b.dataset.control, ...box(b) })),
        pad: box(document.querySelector('#touch .pad')),
        actions: box(document.querySelector('#touch .actions')),
        bar: box(document.getElementById('bar')),
        viewport: { width: innerWidth, height: innerHeight },
      };
    });
  }

  const orientations = [
    { name: 'held sideways (844x390)', width: 844, height: 390 },
    { name: 'held upright (390x844)', width: 390, height: 844 },
  ];
  for (const o of orientations) {
    it(`${o.name}: no button over the picture, the controls ${o.width > o.height ? 'beside it' : 'right below it'}`, async (t) => {
      const { page, problems, context } = await freshPage(chromium, { touch: true });
      try {
        await page.setViewport({ width: o.width, height: o.height, hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
        await page.goto(server.url);
        await page.waitForFunction(() => window.islesStats.passes > 5);
        if (await page.$eval('#touch', (e) => e.hidden)) await page.click('#touch-toggle');
        await passes(page, 3);
        const m = await measure(page);
        t.diagnostic(`picture ${JSON.stringify(m.picture)}, pad ${JSON.stringify(m.pad)}, buttons ${JSON.stringify(m.actions)}`);
        const inside = (r) => r.left >= -0.5 && r.top >= -0.5 && r.right <= m.viewport.width + 0.5 && r.bottom <= m.viewport.height + 0.5;
        assert.ok(inside(m.picture), 'the picture leaves the screen');
        assert.ok(Math.abs(m.picture.width / m.picture.height - 4 / 3) < 0.01);
        for (const b of m.buttons) {
          assert.ok(!overlaps(b, m.picture), `${b.name} lies over the picture`);
          assert.ok(inside(b), `${b.name} is off the screen`);
          assert.ok(!overlaps(b, m.bar), `${b.name} lies over the bar`);
        }
        assert.ok(!overlaps(m.bar, m.picture), 'the bar lies over the picture');
        if (o.width > o.height) {
          assert.ok(m.pad.right <= m.picture.left + 0.5 && m.actions.left >= m.picture.right - 0.5, 'the controls are not beside the picture');
          const left = m.picture.left, right = m.viewport.width - m.picture.right;
          assert.ok(Math.abs(left - right) <= 2, `the picture is not in the middle: ${left} px left of it, ${right} right`);
          assert.ok(m.picture.height >= 0.8 * m.viewport.height, `the picture is only ${m.picture.height} px high`);
        } else {
          assert.ok(Math.abs(m.picture.width - m.viewport.width) <= 1, `the picture is ${m.picture.width} px wide`);
          const gap = Math.min(m.pad.top, m.actions.top) - m.picture.bottom;
          assert.ok(gap >= -0.5 && gap <= 48, `${gap} px between the picture and the controls`);
        }

        // The keys open over everything when asked for, the game standing still, and close.
        await page.tap('#keys-toggle');
        await page.waitForFunction(() => getComputedStyle(document.getElementById('legend')).display !== 'none');
        await sleep(200);
        const a = await stats(page);
        await sleep(500);
        assert.ok((await stats(page)).passes - a.passes <= 1, 'the game went on under the keys');
        await page.tap('#legend-close');
        await page.waitForFunction(() => getComputedStyle(document.getElementById('legend')).display === 'none');
        await passes(page, 5);
        assert.deepEqual(await measure(page), m, 'the layout changed after the keys were shown');
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('the messages', () => {
  const sizes = [
    { name: 'on a desktop', width: 1024, height: 800, touch: false },
    { name: 'on a phone held sideways', width: 844, height: 390, touch: true },
  ];
  for (const size of sizes) {
    it(`collapse to the last one, open and dismiss, and never move the picture, ${size.name}`, async () => {
      const { page, problems, context } = await freshPage(chromium, { touch: size.touch });
      try {
        await page.setViewport({ width: size.width, height: size.height, hasTouch: size.touch, isMobile: size.touch });
        await prepare(page, { settings: '[window]\nbogus = 1\n' });
        await page.goto(server.url);
        await page.waitForFunction(() => /settings:2/.test(document.getElementById('messages').textContent));
        const picture = await rect(page, '#screen');
        // Two more: new settings, used.
        for (let i = 0; i < 2; ++i) {
          await page.evaluate(() => {
            document.getElementById('settings-open').click();
            document.getElementById('settings-text').value = '[window]\n';
            document.getElementById('settings-save').click();
          });
          await page.waitForFunction((n) => document.querySelectorAll('#messages li').length >= n, {}, i + 2);
        }
        const seen = () => page.$$eval('#messages li', (items) => items.filter((i) => i.offsetParent !== null).map((i) => i.textContent));
        assert.deepEqual(await seen(), ['isles: the new settings are in use']);
        assert.deepEqual(await rect(page, '#screen'), picture);
        await page.click('#notes-more');
        const all = await seen();
        assert.equal(all.length, 3);
        assert.match(all[0], /settings:2: unknown setting 'bogus'/);
        assert.deepEqual(await rect(page, '#screen'), picture);
        await page.click('#notes-close');
        assert.equal(await page.$eval('#notes', (e) => e.hidden), true);
        assert.deepEqual(await rect(page, '#screen'), picture);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('the filters', () => {
  // The game's picture and the canvas, taken at one moment, after the name on the map.
  async function pictures(settings, viewport = { width: 1200, height: 900 }) {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.setViewport(viewport);
      await prepare(page, { settings });
      await startPlaying(page);
      await passes(page, 5);
      const both = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        return {
          game: window.islesPicture(),
          shown: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data),
          width: canvas.width, height: canvas.height,
          css: { width: canvas.getBoundingClientRect().width, rendering: getComputedStyle(canvas).imageRendering },
        };
      });
      assert.deepEqual(problems, []);
      return { ...both, game: Uint8Array.from(both.game), shown: Uint8Array.from(both.shown) };
    } finally {
      await context.close();
    }
  }

  const at = (rgba, width, x, y) => Array.from(rgba.subarray(4 * (y * width + x), 4 * (y * width + x) + 3));
  // How far (in screen pixels) a screen pixel's centre lies from the nearest edge between
  // two of the game's pixels, along one axis.
  const fromSeam = (i, shown, game) => {
    const g = ((i + 0.5) * game) / shown;
    return (Math.abs(g - Math.round(g)) * shown) / game;
  };

  it('nearest: the canvas holds the game\'s picture itself', async () => {
    const p = await pictures('[window]\nfilter = "nearest"\n');
    assert.deepEqual([p.width, p.height], [320, 200]);
    assert.equal(p.css.rendering, 'pixelated');
    assert.ok(p.css.width > 320);
    assert.deepEqual(p.shown, p.game);
  });

  it('sharp, the default: each pixel the game\'s own, blended only where two of the game\'s meet', async () => {
    const p = await pictures(undefined);
    assert.ok(p.width % 320 !== 0 && p.height % 200 !== 0, `${p.width}x${p.height} leaves no seams to blend`);
    let blended = 0;
    for (let y = 0; y < p.height; ++y) {
      const gy = ((y + 0.5) * 200) / p.height;
      for (let x = 0; x < p.width; ++x) {
        const gx = ((x + 0.5) * 320) / p.width;
        const shown = at(p.shown, p.width, x, y);
        const nearX = fromSeam(x, p.width, 320) < 1, nearY = fromSeam(y, p.height, 200) < 1;
        if (!nearX && !nearY) {
          const game = at(p.game, 320, Math.floor(gx), Math.floor(gy));
          if (shown.some((v, c) => v !== game[c])) assert.deepEqual(shown, game, `screen pixel (${x}, ${y}) away from a seam`);
          continue;
        }
        // At a seam: between the game's pixels on either side.
        const xs = nearX ? [Math.round(gx) - 1, Math.round(gx)] : [Math.floor(gx)];
        const ys = nearY ? [Math.round(gy) - 1, Math.round(gy)] : [Math.floor(gy)];
        const around = [];
        for (const yy of ys) for (const xx of xs) if (xx >= 0 && xx < 320 && yy >= 0 && yy < 200) around.push(at(p.game, 320, xx, yy));
        for (let c = 0; c < 3; ++c) {
          const values = around.map((v) => v[c]);
          assert.ok(shown[c] >= Math.min(...values) - 1 && shown[c] <= Math.max(...values) + 1,
            `screen pixel (${x}, ${y}) channel ${c} is ${shown[c]}, outside ${values}`);
        }
        if (!around.some((v) => v.every((value, c) => value === shown[c]))) ++blended;
      }
    }
    assert.ok(blended > 0, 'no seam is blended: that is nearest');
  });

  it('sharp with integer scaling: whole blocks, nothing blended', async () => {
    const p = await pictures('[window]\ninteger_scaling = true\n');
    assert.ok(p.width % 320 === 0 && p.height % 200 === 0, `${p.width}x${p.height}`);
    const kx = p.width / 320, ky = p.height / 200;
    for (let y = 0; y < p.height; ++y) {
      for (let x = 0; x < p.width; ++x) {
        const i = 4 * (y * p.width + x), g = 4 * (Math.floor(y / ky) * 320 + Math.floor(x / kx));
        if (p.shown[i] !== p.game[g] || p.shown[i + 1] !== p.game[g + 1] || p.shown[i + 2] !== p.game[g + 2]) {
          assert.fail(`screen pixel (${x}, ${y}) is not the game's pixel`);
        }
      }
    }
  });

  it('crt: dark lines between the game\'s rows', async () => {
    const p = await pictures('[window]\nfilter = "crt"\ninteger_scaling = true\n');
    const ky = p.height / 200, kx = p.width / 320;
    assert.ok(ky >= 2, `${ky} screen rows a game row`);
    const dark = Math.max(1, Math.round(ky * 0.25));
    let lit = 0;
    for (let y = 0; y < p.height; ++y) {
      const inLine = y % ky >= ky - dark;
      for (let x = 0; x < p.width; x += kx) {
        const shown = at(p.shown, p.width, x, y);
        const game = at(p.game, 320, x / kx, Math.floor(y / ky));
        for (let c = 0; c < 3; ++c) {
          if (!inLine) {
            assert.equal(shown[c], game[c], `screen pixel (${x}, ${y}) in a row`);
          } else {
            assert.ok(Math.abs(shown[c] - game[c] * 0.45) <= 2, `screen pixel (${x}, ${y}) in a line: ${shown[c]} of ${game[c]}`);
            if (game[c] > 8) ++lit;
          }
        }
      }
    }
    assert.ok(lit > 0, 'the picture is black');
  });
});
