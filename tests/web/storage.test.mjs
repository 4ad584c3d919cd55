// SPDX-License-Identifier: MIT
// The saved game in the browser's storage under what a careless or hostile browser does:
// a full disk, transactions that abort or never end, no IndexedDB, odd records where the
// save should be, files that are no saved game, the previous save restored, two tabs.
// Every case ends with one bounded line and the game going on, and nothing lost.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { freshPage, launch, passes, serveSite, stats } from './harness.mjs';
import { RELEASE, START_VIEW, startPlaying, tap, until, walk } from './playing.mjs';

// The longest line a message may be; every one is a single line.
const LINE_LIMIT = 400;
// A saved game as the game writes it: the view, the reserved word, health, items 1 to 20.
function saveBytes(viewX, viewY, health = 3, items = []) {
  const b = new Uint8Array(56);
  b[0] = viewX & 0xff; b[1] = viewX >> 8;
  b[2] = viewY & 0xff; b[3] = viewY >> 8;
  b[6] = health;
  for (const k of items) b[7 + k - 1] = k;
  return b;
}
const ELSEWHERE = { viewX: 120, viewY: 110 };

let dir;
let server;
let chromium;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'isles-web-storage-'));
  fs.writeFileSync(path.join(dir, 'bare.html'), '<!doctype html><title>bare</title><link rel="icon" href="data:,">');
  server = await serveSite({ 'bare.html': path.join(dir, 'bare.html') });
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

async function messages(page) {
  return page.$$eval('#messages li', (items) => items.map((i) => ({ kind: i.className, text: i.textContent })));
}

// Waits for a message matching `pattern` and checks that it is one bounded line.
async function message(page, pattern, timeout = 15000) {
  try {
    await page.waitForFunction((source) => [...document.querySelectorAll('#messages li')]
      .some((i) => new RegExp(source).test(i.textContent)), { timeout }, pattern.source);
  } catch (e) {
    throw new Error(`no message ${pattern}; the page shows ${JSON.stringify(await messages(page))}`);
  }
  const found = (await messages(page)).find((m) => pattern.test(m.text));
  assert.ok(!found.text.includes('\n') && found.text.length <= LINE_LIMIT, `not one bounded line: ${found.text}`);
  return found;
}

// S and Z: the game saves (and shows its message, closed with Space).
async function save(page) {
  const before = await stats(page);
  await tap(page, 'KeyS', RELEASE.s);
  await tap(page, 'KeyZ', RELEASE.z);
  return before.savesStored;
}
async function storedAfter(page, n) {
  try {
    await page.waitForFunction((k) => window.islesStats.savesStored > k, { timeout: 15000 }, n);
  } catch (e) {
    throw new Error(`the save was never stored; the page shows ${JSON.stringify(await messages(page))}`);
  }
}
async function closeMessage(page) {
  await page.keyboard.press('Space');
  await passes(page, 4);
}

async function load(page, view, what) {
  await tap(page, 'KeyL', RELEASE.l);
  await tap(page, 'KeyZ', RELEASE.z);
  return until(page, (s) => s.viewX === view.viewX && s.viewY === view.viewY, what);
}

// The origin without the game, for reading and writing the storage as another program of
// the origin (or an older version of the page) would.
const bare = () => `${server.url}scripts/bare.html`;

// Writes records of IDBFS's shape into the page's database: `wanted` maps a key to
// { mode, timestamp ('date' or any other value), contents (an array of bytes, or any value) }.
async function seed(page, wanted) {
  await page.goto(bare());
  await page.evaluate(async (records) => {
    const db = await new Promise((resolve, reject) => {
      const r = indexedDB.open('/save', 21);
      r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    const t = db.transaction('FILE_DATA', 'readwrite');
    for (const [key, v] of Object.entries(records)) {
      const value = { mode: v.mode, timestamp: v.timestamp === 'date' ? new Date() : v.timestamp };
      if (v.contents !== undefined) value.contents = Array.isArray(v.contents) ? new Uint8Array(v.contents) : v.contents;
      t.objectStore('FILE_DATA').put(value, key);
    }
    await new Promise((resolve, reject) => { t.oncomplete = resolve; t.onabort = () => reject(t.error); });
    db.close();
  }, wanted);
}

// The records as stored: key -> { mode, dated, bytes } (bytes: an array, or null).
async function storedRecords(page) {
  return page.evaluate(async () => {
    const db = await new Promise((resolve, reject) => {
      const r = indexedDB.open('/save');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    const out = {};
    if (db.objectStoreNames.contains('FILE_DATA')) {
      const store = db.transaction('FILE_DATA').objectStore('FILE_DATA');
      const keys = await new Promise((resolve) => { store.getAllKeys().onsuccess = (e) => resolve(e.target.result); });
      for (const key of keys) {
        const v = await new Promise((resolve) => { store.get(key).onsuccess = (e) => resolve(e.target.result); });
        out[key] = {
          mode: v?.mode,
          dated: v?.timestamp instanceof Date,
          bytes: v?.contents instanceof Uint8Array ? Array.from(v.contents) : null,
        };
      }
    }
    db.close();
    return out;
  });
}

const FILE = 0o100666;
const CURRENT = '/save/SAVEFILE.DAT';
const PREVIOUS = '/save/SAVEFILE.DAT.previous';

describe('the browser keeps no save', () => {
  // Each: how the browser fails; the warning on saving (or at the start). After it the
  // game plays on, and L loads what was saved in this page.
  const cases = [
    {
      name: 'the disk full: a quota of 1 byte',
      after: async (page) => {
        const session = await page.createCDPSession();
        await session.send('Storage.overrideQuotaForOrigin', { origin: new URL(server.url).origin, quotaSize: 1 });
      },
      warning: /^isles: the browser did not keep the saved game \(QuotaExceededError.*\); it lasts until the page is closed$/,
    },
    {
      name: 'a transaction that aborts',
      before: () => {
        const put = IDBObjectStore.prototype.put;
        IDBObjectStore.prototype.put = function (...args) {
          const request = put.apply(this, args);
          if (args[1] === '/save/SAVEFILE.DAT') this.transaction.abort();
          return request;
        };
      },
      warning: /^isles: the browser did not keep the saved game \(AbortError.*\); it lasts until the page is closed$/,
    },
    {
      name: 'a transaction that never ends',
      before: () => {
        const transaction = IDBDatabase.prototype.transaction;
        IDBDatabase.prototype.transaction = function (names, how) {
          if (how !== 'readwrite') return transaction.call(this, names, how);
          const request = {};
          return { objectStore: () => ({ put: () => request }) };
        };
      },
      warning: /^isles: the browser did not keep the saved game \(Error: storing the saved game took longer than 3 s\); it lasts until the page is closed$/,
    },
    {
      name: 'no IndexedDB at all',
      before: () => { Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }); },
      atStart: /^isles: this browser gives the page no storage \(no IndexedDB\): the game saves, but only until the page is closed$/,
    },
    {
      name: 'a storage that never opens',
      before: () => {
        const factory = Object.getPrototypeOf(window.indexedDB);
        factory.open = () => ({});
      },
      atStart: /^isles: the browser's storage could not be read \(Error: opening the browser's storage took longer than 3 s\): the game saves, but only until the page is closed$/,
    },
    {
      name: 'a storage that refuses to open',
      before: () => {
        const factory = Object.getPrototypeOf(window.indexedDB);
        factory.open = () => { throw new DOMException('denied by policy', 'SecurityError'); };
      },
      atStart: /^isles: the browser's storage could not be read \(SecurityError: denied by policy\): the game saves, but only until the page is closed$/,
    },
  ];
  for (const c of cases) {
    it(`${c.name}: a warning, and the game plays on with the save it made`, async () => {
      const { page, problems, context } = await freshPage(chromium);
      try {
        if (c.before) await page.evaluateOnNewDocument(c.before);
        await startPlaying(page, server.url);
        if (c.atStart) {
          const note = await message(page, c.atStart);
          assert.equal(note.kind, 'warning');
        }
        if (c.after) await c.after(page);
        const walked = await walk(page, 'ArrowRight', 40);
        const stored = await save(page);
        if (c.warning) {
          const warning = await message(page, c.warning);
          assert.equal(warning.kind, 'warning');
          assert.equal((await stats(page)).savesStored, stored, 'a save counted as stored');
        } else {
          await page.waitForFunction((n) => window.islesStats.savesStored > n, {}, stored);
        }
        await closeMessage(page);
        const later = (await stats(page)).passes;
        await passes(page, 30);
        assert.ok((await stats(page)).passes > later, 'the game stopped');
        await walk(page, 'ArrowLeft', 40);
        await load(page, walked, 'the place saved in this page');
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('odd records where the save should be', () => {
  const good = Array.from(saveBytes(ELSEWHERE.viewX, ELSEWHERE.viewY, 3, [1, 2]));
  // Each: what the storage holds; what the page says at the start (if anything); whether L
  // then loads ELSEWHERE. Then a save replaces the record with a file of 56 bytes.
  const cases = [
    { name: 'a timestamp that is no Date', record: { mode: FILE, timestamp: 'yesterday', contents: good }, loads: true },
    { name: 'no timestamp', record: { mode: FILE, contents: good }, loads: true },
    { name: 'a folder\'s mode', record: { mode: 0o40777, timestamp: 'date' },
      says: /^isles: what this browser kept in place of the saved game is the record of a folder, not a saved game; the next save replaces it$/ },
    { name: 'a mode that is a string', record: { mode: '33206', timestamp: 'date', contents: good },
      says: /^isles: what this browser kept in place of the saved game is not the record of a file, not a saved game; the next save replaces it$/ },
    { name: 'contents that are a string', record: { mode: FILE, timestamp: 'date', contents: 'SAVEFILE' },
      says: /^isles: what this browser kept in place of the saved game is a file record without its bytes, not a saved game; the next save replaces it$/ },
    { name: 'contents of 70000 bytes', record: { mode: FILE, timestamp: 'date', contents: new Array(70000).fill(1) },
      says: /^isles: what this browser kept in place of the saved game is a file of 70000 bytes, not a saved game; the next save replaces it$/ },
    { name: 'a number for a record', record: 7, raw: true,
      says: /^isles: what this browser kept in place of the saved game is not a record of a file, not a saved game; the next save replaces it$/ },
    { name: '56 bytes the game could not have written', record: { mode: FILE, timestamp: 'date', contents: new Array(56).fill(0xee) },
      says: /^isles: the saved game this browser kept is not one Isles could have written \(its place lies outside the world map\); it stays there until the next save replaces it$/ },
  ];
  for (const c of cases) {
    it(`${c.name}: ${c.loads ? 'loads' : 'named at the start'}, and the next save replaces it`, async () => {
      const { page, problems, context } = await freshPage(chromium);
      try {
        if (c.raw) {
          await page.goto(bare());
          await seed(page, {});
          await page.evaluate(async (value) => {
            const db = await new Promise((resolve) => { indexedDB.open('/save', 21).onsuccess = (e) => resolve(e.target.result); });
            const t = db.transaction('FILE_DATA', 'readwrite');
            t.objectStore('FILE_DATA').put(value, '/save/SAVEFILE.DAT');
            await new Promise((resolve) => { t.oncomplete = resolve; });
            db.close();
          }, c.record);
        } else {
          await seed(page, { [CURRENT]: c.record });
        }
        await startPlaying(page, server.url);
        if (c.says) assert.equal((await message(page, c.says)).kind, 'warning');
        if (c.loads) {
          await load(page, ELSEWHERE, 'the stored place');
          await closeMessage(page);
        } else {
          assert.equal(await page.evaluate(() => window.islesSave()), null, 'an odd record was put in place');
        }
        const stored = await save(page);
        await storedAfter(page, stored);
        const made = await page.evaluate(() => Array.from(window.islesSave()));
        const records = await storedRecords(page);
        assert.deepEqual(records[CURRENT], { mode: FILE, dated: true, bytes: made });
        assert.equal(made.length, 56);
        if (!c.loads) assert.equal(records[PREVIOUS], undefined, 'what the game could not have written became the previous save');
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    });
  }
});

// A seeded sequence of bytes, so that a failure can be played again.
function randomBytes(n, seed) {
  let x = seed;
  return Uint8Array.from({ length: n }, () => {
    x = (x * 1103515245 + 12345) >>> 0;
    return x >>> 24;
  });
}

describe('a save from a file, and the previous one restored', () => {
  it('56 random bytes are refused, and the saved game stays', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page, server.url);
      const stored = await save(page);
      await page.waitForFunction((n) => window.islesStats.savesStored > n, {}, stored);
      await closeMessage(page);
      const kept = await storedRecords(page);
      const before = await page.evaluate(() => Array.from(window.islesSave()));
      for (const seedValue of [1, 2, 3]) {
        const file = path.join(dir, `random${seedValue}.dat`);
        fs.writeFileSync(file, randomBytes(56, seedValue));
        await (await page.$('#upload')).uploadFile(file);
        const refusal = await message(page, new RegExp(`^isles: 'random${seedValue}\\.dat' is not a saved game of Isles \\(.*\\); the saved game is as it was$`));
        assert.equal(refusal.kind, 'warning');
      }
      await passes(page, 3);
      assert.deepEqual(await page.evaluate(() => Array.from(window.islesSave())), before);
      assert.deepEqual(await storedRecords(page), kept);
      assert.equal(await page.$eval('#restore', (e) => e.hidden), true, 'a refused file left something to restore');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('an upload replaces the save, and after a reload the previous save comes back', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      await startPlaying(page, server.url);
      const mine = await walk(page, 'ArrowDown', 40);
      const stored = await save(page);
      await page.waitForFunction((n) => window.islesStats.savesStored > n, {}, stored);
      await closeMessage(page);
      const mineBytes = await page.evaluate(() => Array.from(window.islesSave()));

      const file = path.join(dir, 'elsewhere.dat');
      fs.writeFileSync(file, saveBytes(ELSEWHERE.viewX, ELSEWHERE.viewY, 3, [4]));
      await (await page.$('#upload')).uploadFile(file);
      await message(page, /^isles: your saved game is in place: press L in the game to load it$/);
      await load(page, ELSEWHERE, 'the uploaded place');
      await closeMessage(page);
      assert.deepEqual((await storedRecords(page))[PREVIOUS].bytes, mineBytes);

      // A new start: the mistaken upload is undone.
      await page.reload();
      await page.waitForFunction(() => window.islesStats.passes > 5);
      await page.waitForFunction(() => !document.getElementById('restore').hidden);
      await page.click('#restore');
      await message(page, /^isles: the previous saved game is back in place: press L in the game to load it$/);
      assert.deepEqual(await page.evaluate(() => Array.from(window.islesSave())), mineBytes);
      const records = await storedRecords(page);
      assert.deepEqual(records[CURRENT].bytes, mineBytes);
      assert.deepEqual(records[PREVIOUS].bytes, Array.from(saveBytes(ELSEWHERE.viewX, ELSEWHERE.viewY, 3, [4])));
      await page.keyboard.type('HERO');
      await page.keyboard.press('Enter');
      await until(page, (s) => s.oldKeyboardVector.segment !== 0, 'the world map');
      await load(page, { viewX: mine.viewX, viewY: mine.viewY }, 'the place saved before the upload');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('a previous save the game could not have written is refused when restored', async () => {
    const { page, problems, context } = await freshPage(chromium);
    try {
      const good = Array.from(saveBytes(ELSEWHERE.viewX, ELSEWHERE.viewY));
      const bad = Array.from(randomBytes(56, 9));
      await seed(page, {
        [CURRENT]: { mode: FILE, timestamp: 'date', contents: good },
        [PREVIOUS]: { mode: FILE, timestamp: 'date', contents: bad },
      });
      await startPlaying(page, server.url);
      await page.click('#restore');
      await message(page, /^isles: the previous saved game is not one Isles could have written \(.*\); the saved game is as it was$/);
      assert.deepEqual(await page.evaluate(() => Array.from(window.islesSave())), good);
      assert.deepEqual((await storedRecords(page))[CURRENT].bytes, good);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

describe('two tabs', () => {
  it('a save made in one is in place in the other', async () => {
    const a = await freshPage(chromium);
    const b = await a.context.newPage();
    const problems = [];
    b.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    b.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
    try {
      // Only the tab in front plays: the game stands still in a hidden one.
      await a.page.bringToFront();
      await startPlaying(a.page, server.url, 'ANNA');
      await b.bringToFront();
      await startPlaying(b, server.url, 'BEN');
      await a.page.bringToFront();
      const walked = await walk(a.page, 'ArrowRight', 40);
      const stored = await save(a.page);
      await storedAfter(a.page, stored);
      await b.bringToFront();
      await message(b, /^isles: the game saved in another tab is in place here too: press L in the game to load it$/);
      assert.deepEqual(await b.evaluate(() => Array.from(window.islesSave())), await a.page.evaluate(() => Array.from(window.islesSave())));
      assert.equal((await until(b, () => true, 'a state')).viewX, START_VIEW.viewX);
      await load(b, { viewX: walked.viewX, viewY: walked.viewY }, 'the place saved in the other tab');
      // And back: a save in the second is in place in the first.
      await closeMessage(b);
      const there = await walk(b, 'ArrowDown', 40);
      await storedAfter(b, await save(b));
      await a.page.bringToFront();
      await a.page.waitForFunction((bytes) => JSON.stringify(Array.from(window.islesSave())) === bytes, { timeout: 15000 },
        JSON.stringify(await b.evaluate(() => Array.from(window.islesSave()))));
      await closeMessage(a.page);
      await load(a.page, { viewX: there.viewX, viewY: there.viewY }, 'the place saved in the second tab');
      assert.deepEqual([...a.problems, ...problems], []);
    } finally {
      await a.context.close();
    }
  });
});
