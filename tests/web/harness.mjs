// SPDX-License-Identifier: MIT
// What the browser tests share: the site and the native program they compare it with,
// Debian's chromium (headless, driven by puppeteer-core), pages whose console errors are
// collected, and the headless program's dump and screenshot of the same script.
//
// All of them: scripts/test-web build/web build/debug/isles (make test runs it); one file:
//   ISLES_SITE=build/web ISLES_BINARY=build/debug/isles node --test tests/web/play.test.mjs
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { serve } from './static_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE = path.resolve(here, '..', '..');
export const SITE = path.resolve(process.env.ISLES_SITE ?? path.join(SOURCE, 'build', 'web'));
export const NATIVE = path.resolve(process.env.ISLES_BINARY ?? path.join(SOURCE, 'build', 'debug', 'isles'));
export const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
export const RETRACE_HZ = 25175000 / (800 * 449);  // 70.086

// The site (or another folder), with the tests' scripts beside it under /scripts/; `log`
// as serve() takes it.
export async function serveSite(scripts = {}, { site = SITE, log = null } = {}) {
  const extra = {};
  for (const [name, file] of Object.entries(scripts)) extra[`/scripts/${name}`] = file;
  return serve(site, { extra, log });
}

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'isles-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio',
    // Timers of a page that is not in front must not be slowed: the pacing is measured.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows',
  ];
  // Chromium's sandbox cannot start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, userDataDir: profile, args });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page in a browser context of its own (storage of its own), whose console errors,
// uncaught exceptions and failed requests are collected in `problems`.
export async function freshPage(chromium, { touch = false } = {}) {
  const context = await chromium.browser.createBrowserContext();
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('dialog', (d) => d.accept());
  await page.setViewport({ width: 1024, height: 800, hasTouch: touch });
  return { page, problems, context };
}

export async function readDump(page, timeout = 60000) {
  await page.waitForSelector('#dump:not([hidden])', { timeout });
  return JSON.parse(await page.$eval('#dump', (e) => e.textContent));
}

export async function ended(page, timeout = 60000) {
  await page.waitForFunction(() => document.body.dataset.exitCode !== undefined, { timeout });
  return page.evaluate(() => ({
    code: Number(document.body.dataset.exitCode),
    exit: document.getElementById('exit').textContent,
  }));
}

// The game's own 320x200 picture as the page holds it, before any filter enlarges it.
export async function gamePicture(page) {
  return Uint8Array.from(await page.evaluate(() => window.islesPicture()));
}

// What the canvas holds: with the nearest filter the picture itself, else the picture
// enlarged to the device pixels it covers.
export async function canvasPixels(page) {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  });
  return Uint8Array.from(data);
}

// A key as a keyboard of another layout sends it: `code` its place, `key` what it types
// there (a German keyboard types "z" at KeyY). Puppeteer's own keys are a US keyboard's.
export async function pressAs(page, code, key, { shift = false } = {}) {
  const session = await page.createCDPSession();
  try {
    const modifiers = shift ? 8 : 0;
    const text = shift ? key.toUpperCase() : key;
    const keyCode = key.length === 1 ? key.toUpperCase().charCodeAt(0) : 0;
    if (shift) await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 16, modifiers });
    await session.send('Input.dispatchKeyEvent', { type: 'keyDown', code, key: text, text, unmodifiedText: key, windowsVirtualKeyCode: keyCode, modifiers });
    await session.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key: text, windowsVirtualKeyCode: keyCode, modifiers });
    if (shift) await session.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 16 });
  } finally {
    await session.detach();
  }
}

// The game's state at the next retrace (play), as --dump-state writes it.
export async function gameState(page) {
  return page.evaluate(() => window.islesState());
}

export async function stats(page) {
  return page.evaluate(() => ({ ...window.islesStats, nowMs: performance.now(), hidden: document.hidden }));
}

// Waits until `n` more passes have begun.
export async function passes(page, n, timeout = 10000) {
  const from = (await stats(page)).passes;
  await page.waitForFunction((target) => window.islesStats.passes >= target, { timeout }, from + n);
}

const run = promisify(execFile);

// The native program's headless run of a script in an empty folder: its dump and its
// screenshot as RGBA.
export async function nativeRun(script, frames) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'isles-native-'));
  try {
    const args = ['--headless', '--input', script, '--dump-state', 'dump.json', '--screenshot', 'shot.png'];
    if (frames !== undefined) args.push('--frames', String(frames));
    await run(NATIVE, args, { cwd: dir, maxBuffer: 1 << 24 });
    return {
      dump: JSON.parse(fs.readFileSync(path.join(dir, 'dump.json'), 'utf8')),
      rgba: decodeIndexedPng(fs.readFileSync(path.join(dir, 'shot.png'))),
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// An 8-bit palette PNG (what --screenshot writes) as opaque RGBA.
export function decodeIndexedPng(file) {
  const signature = [137, 80, 78, 71, 13, 10, 26, 10];
  if (!signature.every((b, i) => file[i] === b)) throw new Error('not a PNG');
  let width = 0, height = 0, palette = null;
  const data = [];
  for (let at = 8; at < file.length;) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error('not an 8-bit palette PNG without interlace');
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  if (!palette) throw new Error('the PNG has no palette');
  const raw = zlib.inflateSync(Buffer.concat(data));
  const indices = new Uint8Array(width * height);
  const stride = width + 1;
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * stride];
    for (let x = 0; x < width; ++x) {
      const v = raw[y * stride + 1 + x];
      const left = x > 0 ? indices[y * width + x - 1] : 0;
      const up = y > 0 ? indices[(y - 1) * width + x] : 0;
      const upLeft = x > 0 && y > 0 ? indices[(y - 1) * width + x - 1] : 0;
      let predicted;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) >> 1; break;
        case 4: {
          const p = left + up - upLeft;
          const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
          predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default: throw new Error(`PNG filter ${filter} on row ${y}`);
      }
      indices[y * width + x] = (v + predicted) & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < indices.length; ++i) {
    rgba[4 * i] = palette[3 * indices[i]];
    rgba[4 * i + 1] = palette[3 * indices[i] + 1];
    rgba[4 * i + 2] = palette[3 * indices[i] + 2];
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

// Where two RGBA pictures of 320x200 first differ, or null.
export function firstMismatch(actual, expected) {
  if (actual.length !== expected.length) return `${actual.length} bytes, not ${expected.length}`;
  for (let p = 0; p < expected.length; ++p) {
    if (actual[p] !== expected[p]) {
      const pixel = p >> 2;
      return `pixel (${pixel % 320}, ${Math.floor(pixel / 320)}) channel ${p & 3}: ${actual[p]}, not ${expected[p]}`;
    }
  }
  return null;
}
