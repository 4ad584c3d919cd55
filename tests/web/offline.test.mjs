// SPDX-License-Identifier: MIT
// The site as a phone installs it and as it is sent: the web app manifest and its icons,
// the service worker that keeps one version whole for playing offline and lets a newer
// one take over only as the page starts, and the compressed copies the server sends.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import zlib from 'node:zlib';
import { SITE, SOURCE, freshPage, launch, passes, serveSite, stats } from './harness.mjs';
import { RELEASE, startPlaying, tap, until, walk } from './playing.mjs';

// The page and everything it loads, as sent to a browser that takes Brotli.
const MOST_ON_THE_WIRE = 340 * 1024;
const COPIES = new Set(['.gz', '.br']);
const siteFiles = (site) => fs.readdirSync(site).filter((n) => !COPIES.has(path.extname(n)));

let dir;
let chromium;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'isles-web-offline-'));
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// One request to the server, the body as sent (not decoded).
function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

function decoded(response) {
  switch (response.headers['content-encoding']) {
    case 'br': return zlib.brotliDecompressSync(response.body);
    case 'gzip': return zlib.gunzipSync(response.body);
    case undefined: return response.body;
    default: throw new Error(`sent as ${response.headers['content-encoding']}`);
  }
}

// The service worker of the page's site, once it keeps the site (activated).
async function kept(page) {
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.ready;
    return registration.active?.state === 'activated';
  }, { timeout: 30000 });
}

// Every file the page has loaded of its site, with the version it names.
async function versionsLoaded(page) {
  return page.evaluate(() => {
    const build = document.documentElement.dataset.build;
    const names = performance.getEntriesByType('resource').map((e) => new URL(e.name))
      .filter((u) => u.origin === location.origin && u.searchParams.has('v'));
    return { build, versions: [...new Set(names.map((u) => u.searchParams.get('v')))], files: names.map((u) => u.pathname) };
  });
}

describe('the site sent small', () => {
  it('each file as the request takes it: Brotli, gzip or as it is, with Content-Encoding, Vary and "not modified"', async () => {
    const server = await serveSite();
    try {
      // Brotli copies are made where Debian's brotli is installed (install-deps brings it).
      const br = fs.existsSync(path.join(SITE, 'isles.wasm.br')) ? 'br' : 'gzip';
      const cases = [
        { accept: 'gzip, deflate, br, zstd', coding: br },
        { accept: 'gzip', coding: 'gzip' },
        { accept: 'br;q=0, gzip;q=0.5', coding: 'gzip' },
        { accept: '*', coding: br },
        { accept: 'identity', coding: undefined },
        { accept: 'gzip;q=0, br;q=0', coding: undefined },
        { accept: undefined, coding: undefined },
      ];
      for (const name of siteFiles(SITE)) {
        const raw = fs.readFileSync(path.join(SITE, name));
        const compresses = !name.endsWith('.png');
        for (const c of cases) {
          const response = await get(server.url + name, c.accept === undefined ? {} : { 'Accept-Encoding': c.accept });
          const what = `${name} for Accept-Encoding: ${c.accept}`;
          assert.equal(response.status, 200, what);
          assert.equal(response.headers['content-encoding'], compresses ? c.coding : undefined, what);
          assert.equal(response.headers.vary, 'Accept-Encoding', what);
          assert.equal(Number(response.headers['content-length']), response.body.length, what);
          assert.ok(decoded(response).equals(raw), `${what}: not the file`);
          const again = await get(server.url + name, { 'Accept-Encoding': c.accept ?? '', 'If-None-Match': response.headers.etag });
          assert.equal(again.status, 304, `${what}, asked again`);
          assert.equal(again.body.length, 0);
        }
      }
      const wasm = await get(`${server.url}isles.wasm`, { 'Accept-Encoding': 'br' });
      assert.equal(wasm.headers['content-type'], 'application/wasm');
    } finally {
      await server.close();
    }
  });

  it(`the page comes in at most ${MOST_ON_THE_WIRE / 1024} KiB on the wire, and keeping it for offline play adds little`, async (t) => {
    const log = [];
    const server = await serveSite({}, { log });
    const { page, problems, context } = await freshPage(chromium);
    try {
      const session = await page.createCDPSession();
      await session.send('Network.enable');
      const onTheWire = new Map();
      session.on('Network.loadingFinished', (e) => onTheWire.set(e.requestId, e.encodedDataLength));
      await page.goto(server.url);
      await page.waitForFunction(() => window.islesStats.passes > 5);
      const pageBytes = [...onTheWire.values()].reduce((a, b) => a + b, 0);
      await kept(page);
      const served = log.reduce((a, e) => a + e.bytes, 0);
      t.diagnostic(`the page: ${pageBytes} bytes on the wire; the server sent ${served} bytes of files in all, the worker's copies included`);
      assert.ok(pageBytes <= MOST_ON_THE_WIRE, `${pageBytes} bytes`);
      assert.ok(served <= MOST_ON_THE_WIRE, `the server sent ${served} bytes: ${JSON.stringify(log)}`);
      const wasm = log.find((e) => e.path === '/isles.wasm');
      assert.equal(wasm.coding, fs.existsSync(path.join(SITE, 'isles.wasm.br')) ? 'br' : 'gzip');
      await session.detach();
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
      await server.close();
    }
  });
});

describe('a page a phone installs', () => {
  it('names a web app manifest with the game\'s icons at 192 and 512, fullscreen, landscape', async () => {
    const server = await serveSite();
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.goto(server.url);
      const href = await page.$eval('link[rel="manifest"]', (e) => e.href);
      const manifest = JSON.parse((await get(href)).body.toString('utf8'));
      assert.equal(manifest.name, 'Isles');
      assert.ok(['standalone', 'fullscreen'].includes(manifest.display), manifest.display);
      assert.equal(manifest.orientation, 'landscape');
      assert.equal(new URL(manifest.start_url, href).href, server.url);
      const sizes = [];
      for (const icon of manifest.icons) {
        const png = (await get(new URL(icon.src, href).href)).body;
        assert.equal(png.toString('latin1', 1, 4), 'PNG');
        const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
        assert.equal(icon.sizes, `${width}x${height}`);
        assert.equal(icon.type, 'image/png');
        sizes.push(width);
      }
      assert.deepEqual(sizes.sort((a, b) => a - b), [192, 512]);
      // As the browser reads it.
      const session = await page.createCDPSession();
      const read = await session.send('Page.getAppManifest');
      assert.deepEqual(read.errors, []);
      await kept(page);
      await page.reload();
      await page.waitForFunction(() => window.islesStats.passes > 5);
      // Pages of a context of their own are private ones, which no browser installs.
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);
      await session.detach();
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
      await server.close();
    }
  });

  it('after one visit starts and plays with the network gone, and keeps its saves', async () => {
    const server = await serveSite();
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.goto(server.url);
      await kept(page);
      await page.setOfflineMode(true);
      await startPlaying(page, server.url);
      assert.equal(await page.evaluate(() => navigator.onLine), false);
      const walked = await walk(page, 'ArrowRight', 40);
      const stored = (await stats(page)).savesStored;
      await tap(page, 'KeyS', RELEASE.s);
      await tap(page, 'KeyZ', RELEASE.z);
      await page.waitForFunction((n) => window.islesStats.savesStored > n, {}, stored);
      // Started again, still offline: the save is there.
      await startPlaying(page, server.url);
      await tap(page, 'KeyL', RELEASE.l);
      await tap(page, 'KeyZ', RELEASE.z);
      await until(page, (s) => s.viewX === walked.viewX && s.viewY === walked.viewY, 'the place saved offline');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
      await server.close();
    }
  });

  it('takes a new version at the next start, whole, never mixed with the one before', async () => {
    // A site of its own, made anew as a new version would be.
    const site = path.join(dir, 'site');
    fs.cpSync(SITE, site, { recursive: true });
    const server = await serveSite({}, { site });
    const { page, problems, context } = await freshPage(chromium);
    try {
      await page.goto(server.url);
      await kept(page);
      const first = await versionsLoaded(page);

      fs.appendFileSync(path.join(site, 'style.css'), '\n/* another version */\n');
      const templates = new Set(['index.html', 'manifest.webmanifest', 'sw.js']);
      const files = siteFiles(site).filter((n) => !templates.has(n));
      let brotli = '';
      try { brotli = execFileSync('sh', ['-c', 'command -v brotli'], { encoding: 'utf8' }).trim(); } catch { /* none */ }
      execFileSync('cmake', [`-DTEMPLATES=${path.join(SOURCE, 'web')}`, `-DSITE=${site}`, `-DFILES=${files.join(',')}`,
        '-DGZIP=gzip', `-DBROTLI=${brotli}`, '-P', path.join(SOURCE, 'cmake', 'web_site.cmake')]);
      const second = /data-build="([0-9a-f]+)"/.exec(fs.readFileSync(path.join(site, 'index.html'), 'utf8'))[1];
      assert.notEqual(second, first.build);

      // The start after the new version is out: the old one, whole, while the new one is
      // fetched and kept.
      await page.reload();
      await page.waitForFunction(() => window.islesStats.passes > 5);
      const meanwhile = await versionsLoaded(page);
      assert.deepEqual(meanwhile.versions, [first.build]);
      assert.equal(meanwhile.build, first.build);
      // The browser looks for a new worker as the page loads; asked again here so as not to
      // depend on when it does.
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update().catch(() => {}));
      await page.waitForFunction(async (build) => {
        const registration = await navigator.serviceWorker.getRegistration();
        return !registration.installing && !registration.waiting && registration.active?.state === 'activated'
          && (await caches.keys()).some((name) => name.endsWith(` ${build}`));
      }, { timeout: 30000 }, second);
      // The page that started with the old version still gets the old version's files.
      const style = (build) => page.evaluate(async (b) => (await fetch(`style.css?v=${b}`)).text(), build);
      assert.doesNotMatch(await style(first.build), /another version/);

      // The next start: the new version, whole.
      await page.reload();
      await page.waitForFunction(() => window.islesStats.passes > 5);
      const now = await versionsLoaded(page);
      assert.equal(now.build, second);
      assert.deepEqual(now.versions, [second]);
      assert.ok(now.files.includes('/isles.wasm') && now.files.includes('/style.css'), now.files.join(' '));
      assert.match(await style(second), /another version/);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
      await server.close();
    }
  });
});
