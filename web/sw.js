// SPDX-License-Identifier: MIT
// The service worker: keeps the site's version whole, so that after one visit the game
// starts and plays without the network. cmake/web_site.cmake writes the version and the
// files, each with its SHA-256: a version is kept only when every file fetched is the one
// it names. A new version, once kept whole, serves every start of the page from then on;
// a page that started with the one before goes on with the files of that one, which stay
// kept beside it, and no page is ever given a file of another version than its own.
'use strict';

const BUILD = '@ISLES_BUILD@';
const FILES = [
@ISLES_SITE_FILES@];
const PAGE = 'index.html';
// Caches are the origin's: the name holds the site's own place, for another site on the
// same origin to keep its own.
const PREFIX = `isles ${self.registration.scope} `;
const CACHE = PREFIX + BUILD;
const SCOPE = new URL(self.registration.scope);
const KEPT = new Set(FILES.map(([name]) => name));

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      for (const [name, hash] of FILES) {
        // Asked again of the server (an unchanged file costs a "not modified").
        const response = await fetch(new Request(name, { cache: 'no-cache' }));
        if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
        const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
        if (digest !== hash) throw new Error(`${name} is not the file of version ${BUILD}`);
        await cache.put(name, response);
      }
      // Kept whole, the new version serves the next start at once, whatever pages are open.
      await self.skipWaiting();
    } catch (e) {
      // Nothing half kept: the browser tries again at a later visit.
      await caches.delete(CACHE);
      throw e;
    }
  })());
});

// This version and the one before it stay (pages of that one may still be playing);
// older ones go. The cache names come in the order they were made.
self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const versions = (await caches.keys()).filter((name) => name.startsWith(PREFIX) && name !== CACHE);
    for (const name of versions.slice(0, -1)) await caches.delete(name);
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== SCOPE.origin || !url.pathname.startsWith(SCOPE.pathname)) return;
  const name = url.pathname.slice(SCOPE.pathname.length);
  // The page, whatever its query (?script=...): this version's.
  if (request.mode === 'navigate' && (name === '' || name === PAGE)) {
    event.respondWith(kept(CACHE, PAGE, request));
    return;
  }
  if (KEPT.has(name + url.search)) {
    event.respondWith(kept(CACHE, name + url.search, request));
    return;
  }
  // A file of the site named with another version: from that version's files if they are
  // kept, else none, never a file of this version in its place.
  const version = url.searchParams.get('v');
  if (version !== null && FILES.some(([file]) => file.startsWith(`${name}?v=`))) {
    event.respondWith((async () => (await caches.match(name + url.search, { cacheName: PREFIX + version })) || Response.error())());
  }
});

// A file of `cache`, or from the network if the browser has let it go.
async function kept(cache, name, request) {
  const response = await (await caches.open(cache)).match(name);
  return response || fetch(request);
}
