// A static web server for the site (build/web): the files under one folder and nothing
// outside it, on 127.0.0.1 at a free port. Node's standard library only, so that
// `make serve` needs no npm packages.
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
  // Without this type the browser cannot compile the program while it streams in.
  '.wasm': 'application/wasm',
};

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
// function (request, response) that answers it, for the tests' scripts. Resolves to
// { url, close }.
export async function serve(folder, { port = 0, extra = {} } = {}) {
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
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': fs.statSync(file).size,
      // A rebuilt game is taken at the next reload.
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') {
      response.end();
      return;
    }
    fs.createReadStream(file).on('error', () => response.destroy()).pipe(response);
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
