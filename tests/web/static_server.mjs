// SPDX-License-Identifier: MIT
// A static web server for the site (build/web): the files under one folder and nothing
// outside it, on 127.0.0.1 at a free port; the compressed copy beside a file (F.br, F.gz)
// to a browser that takes it, and "not modified" for a file the browser has. Node's
// standard library only, so that `make serve` needs no npm packages.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  // Without this type the browser cannot compile the program while it streams in.
  '.wasm': 'application/wasm',
};

// The compressed copies a file may have beside it, the one preferred first.
const ENCODINGS = [['br', '.br'], ['gzip', '.gz']];

// Whether an Accept-Encoding header takes `coding` (a q of 0 refuses it; * stands for any
// not named).
export function accepts(header, coding) {
  let any = null;
  for (const part of (header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    const weight = q === undefined ? 1 : Number(q.slice(2));
    if (name === coding) return weight > 0;
    if (name === '*') any = weight > 0;
  }
  return any === true;
}

// What to send for `file`: the file itself or a compressed copy the request takes.
function representation(file, request) {
  for (const [coding, suffix] of ENCODINGS) {
    if (!accepts(request.headers['accept-encoding'], coding)) continue;
    try {
      const stat = fs.statSync(file + suffix);
      if (stat.isFile()) return { path: file + suffix, stat, coding };
    } catch {
      // no such copy
    }
  }
  return { path: file, stat: fs.statSync(file), coding: null };
}

// The file a request names under `root`, or null: a path normalised from '/' cannot climb
// above it, and a folder means its index.html.
function fileFor(root, url) {
  let pathname;
  try {
    pathname = decodeURIComponent(new URL(url, 'http://localhost').pathname);
  } catch {
    return null;
  }
  if (pathname.includes('\0')) return null;
  let file = path.join(root, path.posix.normalize('/' + pathname));
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  try {
    if (fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    return fs.statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

// Serves `folder`; `extra` maps a path ('/walkthrough.txt') to a file outside it, or to a
// function (request, response) that answers it, for the tests' scripts; `log`, an array,
// gets { path, status, coding, bytes } for every file answered. Resolves to { url, close }.
export async function serve(folder, { port = 0, extra = {}, log = null } = {}) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { 'Content-Type': 'text/plain', Allow: 'GET, HEAD' }).end('only GET and HEAD');
      return;
    }
    const pathname = new URL(request.url, 'http://localhost').pathname;
    const file = Object.hasOwn(extra, pathname) ? extra[pathname] : fileFor(root, request.url);
    if (typeof file === 'function') {
      file(request, response);
      return;
    }
    if (!file) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    let sent;
    try {
      sent = representation(file, request);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    const tag = `"${sent.stat.size.toString(16)}-${Math.floor(sent.stat.mtimeMs).toString(16)}-${sent.coding ?? 'identity'}"`;
    const headers = {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      // A rebuilt game is taken at the next reload; an unchanged file costs a "not modified".
      'Cache-Control': 'no-cache',
      ETag: tag,
      // What is sent depends on what the browser takes, also for caches between.
      Vary: 'Accept-Encoding',
    };
    if (sent.coding) headers['Content-Encoding'] = sent.coding;
    const notModified = (request.headers['if-none-match'] || '').split(',').map((t) => t.trim()).includes(tag);
    log?.push({ path: pathname, status: notModified ? 304 : 200, coding: sent.coding, bytes: notModified ? 0 : sent.stat.size });
    if (notModified) {
      response.writeHead(304, headers).end();
      return;
    }
    response.writeHead(200, { ...headers, 'Content-Length': sent.stat.size });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    fs.createReadStream(sent.path).on('error', () => response.destroy()).pipe(response);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}
