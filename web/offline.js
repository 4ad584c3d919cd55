// SPDX-License-Identifier: MIT
// The page without the network: the service worker (sw.js) keeps this version of the site,
// and any newer one it finds, for the next start.
'use strict';

(function () {
  // No worker where the page is not served securely (or from a file), nor in every browser.
  if (!navigator.serviceWorker) return;
  navigator.serviceWorker.register('sw.js').catch((e) => {
    console.warn(`isles: the page is not kept for playing offline: ${e.message}`);
  });
})();
