// SPDX-License-Identifier: MIT
// The saved game in the browser's storage, and the page's controls for it: the download,
// a save from a file, the previous save restored.
//
// The program keeps the saved game in a folder in memory; what it writes there the page
// keeps in IndexedDB (IslesStorage.keep), and what comes from outside (the storage as the
// page starts, another tab's save, a file, the previous save) the page hands the program,
// which puts it in place only if the game could have written it. Every wait on the
// browser ends: on an error, on an abort, or at the time limit, as a failure the player is
// told of; without IndexedDB the game saves for the page's lifetime.
'use strict';

window.IslesStorage = (function () {
  // The names emscripten's IDBFS gave the database and its records, so that a game saved
  // by an earlier version of the page is found where it was.
  const DATABASE = '/save';
  const VERSION = 21;
  const STORE = 'FILE_DATA';
  const CURRENT = '/save/SAVEFILE.DAT';
  const PREVIOUS = '/save/SAVEFILE.DAT.previous';
  const S_IFMT = 0o170000;
  const S_IFREG = 0o100000;
  const S_IFDIR = 0o040000;
  const FILE_MODE = S_IFREG | 0o666;
  // No saved game is near this size; a larger record is not taken in.
  const MOST_BYTES = 65536;
  const TIME_LIMIT_MS = 3000;
  const REASON_LIMIT = 160;
  const CHANNEL = 'isles.save';

  // Settles as `promise` does, or fails at the time limit.
  function timeLimited(promise, what) {
    let timer;
    const limit = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} took longer than ${TIME_LIMIT_MS / 1000} s`)), TIME_LIMIT_MS);
    });
    return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
  }

  // What the browser said, on one short line.
  function reasonOf(error) {
    let text;
    if (error && typeof error === 'object' && (error.name || error.message)) {
      text = [error.name, error.message].filter(Boolean).join(': ');
    } else {
      text = error === undefined || error === null ? 'no reason given' : String(error);
    }
    text = text.replace(/[\x00-\x1f\x7f]+/g, ' ');
    return text.length > REASON_LIMIT ? `${text.slice(0, REASON_LIMIT)}...` : text;
  }

  function requested(request) {
    return new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = (e) => {
        e.preventDefault();
        reject(request.error);
      };
    });
  }

  // A transaction's end: done, or failed (a request refused, the disk full at the commit,
  // an abort) with the first error; a failed request takes the whole transaction with it.
  function finished(transaction, requests = []) {
    return new Promise((resolve, reject) => {
      let failure = null;
      for (const request of requests) {
        request.onerror = (e) => {
          e.preventDefault();
          failure = failure || request.error;
          try { transaction.abort(); } catch (ignored) { /* already ending */ }
        };
      }
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(failure || transaction.error || new Error('the browser gave up storing it'));
    });
  }

  // A stored record as IDBFS wrote it ({timestamp, mode, contents}): {bytes} of a file,
  // {bytes: null} for none, {odd: what it is instead}.
  function fileOf(record) {
    if (record === undefined) return { bytes: null };
    if (record === null || typeof record !== 'object') return { odd: 'not a record of a file' };
    const type = typeof record.mode === 'number' ? record.mode & S_IFMT : -1;
    if (type === S_IFDIR) return { odd: 'the record of a folder' };
    if (type !== S_IFREG) return { odd: 'not the record of a file' };
    const contents = record.contents;
    let bytes = null;
    if (contents instanceof ArrayBuffer) bytes = new Uint8Array(contents);
    else if (ArrayBuffer.isView(contents)) bytes = new Uint8Array(contents.buffer, contents.byteOffset, contents.byteLength);
    if (!bytes) return { odd: 'a file record without its bytes' };
    if (bytes.length > MOST_BYTES) return { odd: `a file of ${bytes.length} bytes` };
    return { bytes: new Uint8Array(bytes) };
  }

  const same = (a, b) => !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);

  // A database's connection (`connection()`), opened anew whenever the browser closed it;
  // `upgrade(request)` makes its stores.
  function database(name, version, upgrade) {
    let db = null;
    return async function connection() {
      if (db) return db;
      const request = window.indexedDB.open(name, version);
      request.onupgradeneeded = () => upgrade(request);
      // Another tab with an older version open is asked to let go; until it does, the
      // time limit stands.
      let opened;
      try {
        opened = await timeLimited(requested(request), 'opening the browser\'s storage');
      } catch (e) {
        // Opened after all, too late: let go of it.
        request.onsuccess = () => request.result.close();
        throw e;
      }
      opened.onversionchange = () => { opened.close(); db = null; };
      opened.onclose = () => { db = null; };
      db = opened;
      return db;
    };
  }

  function makeStore(request) {
    const store = request.result.objectStoreNames.contains(STORE)
      ? request.transaction.objectStore(STORE)
      : request.result.createObjectStore(STORE);
    if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
  }

  // The two records, read in one transaction.
  async function readBoth(connection) {
    const db = await connection();
    const transaction = db.transaction(STORE, 'readonly');
    const store = transaction.objectStore(STORE);
    const [current, previous] = await Promise.all([requested(store.get(CURRENT)), requested(store.get(PREVIOUS))]);
    return { current: fileOf(current), previous: fileOf(previous) };
  }

  // The storage of the page: `current` and `previous` are the saved game and the one it
  // replaced (Uint8Array or null); keep() stores a new one.
  async function open() {
    const notes = [];
    let connection = null;
    let current = null;
    let previous = null;
    if (!window.indexedDB) {
      notes.push('isles: this browser gives the page no storage (no IndexedDB): the game saves, but only until the page is closed');
    } else {
      try {
        connection = database(DATABASE, VERSION, makeStore);
        const found = await timeLimited(readBoth(connection), 'reading the saved game');
        if (found.current.odd) {
          notes.push(`isles: what this browser kept in place of the saved game is ${found.current.odd}, not a saved game; the next save replaces it`);
        }
        if (found.previous.odd) notes.push(`isles: the previous saved game this browser kept is ${found.previous.odd}; it cannot be restored`);
        current = found.current.bytes || null;
        previous = found.previous.bytes || null;
      } catch (e) {
        connection = null;
        notes.push(`isles: the browser's storage could not be read (${reasonOf(e)}): the game saves, but only until the page is closed`);
      }
    }

    // What the program has in its folder: the save that a new one moves to `previous`.
    let inPlace = null;
    const listeners = [];
    const channel = connection && typeof BroadcastChannel === 'function' ? new BroadcastChannel(CHANNEL) : null;
    let generation = 0;  // reads begun before the page stored a save of its own are stale

    async function write(bytes, keepPrevious) {
      const db = await connection();
      const transaction = db.transaction(STORE, 'readwrite');
      const store = transaction.objectStore(STORE);
      const record = (b) => ({ timestamp: new Date(), mode: FILE_MODE, contents: b });
      // put() replaces whatever the key held, however odd.
      const requests = [store.put(record(bytes), CURRENT)];
      if (keepPrevious) requests.push(store.put(record(keepPrevious), PREVIOUS));
      await finished(transaction, requests);
    }

    const storage = {
      kept: connection !== null,  // false: saves last as long as the page
      notes,
      get current() { return current; },
      get previous() { return previous; },

      // The program has put `bytes` in its folder, from the storage.
      inPlace(bytes) { inPlace = bytes; },

      // Stores a saved game; the one the program had before becomes the previous one.
      // Always settles, with {ok} or {ok: false, reason}, within the time limit.
      async keep(bytes) {
        ++generation;
        const before = inPlace !== null && !same(inPlace, bytes) ? inPlace : null;
        inPlace = bytes;
        if (!connection) {
          if (before) previous = before;
          current = bytes;
          return { ok: true };
        }
        try {
          await timeLimited(write(bytes, before), 'storing the saved game');
        } catch (e) {
          return { ok: false, reason: reasonOf(e) };
        }
        if (before) previous = before;
        current = bytes;
        if (channel) channel.postMessage('saved');
        return { ok: true };
      },

      // Called with the saved game another tab of the page has just stored.
      onOtherTab(listener) { listeners.push(listener); },
    };

    if (channel) {
      channel.onmessage = async () => {
        const asked = generation;
        let found;
        try {
          found = await timeLimited(readBoth(connection), 'reading the saved game');
        } catch (e) {
          return;  // the next save of that tab tells again
        }
        if (asked !== generation || !found.current.bytes) return;
        current = found.current.bytes;
        if (found.previous.bytes) previous = found.previous.bytes;
        for (const listener of listeners) listener(current);
      };
    }
    return storage;
  }

  // The waits on IndexedDB, each of which ends, for the page's other stores.
  const waits = { timeLimited, reasonOf, requested, finished, database };
  return { open, same, MOST_BYTES, waits };
})();

// The page's saved-game controls (#download, #upload, #restore) and the files it hands the
// program (host_lib.js: web_take_save_file). `page` gives report(kind, text),
// quoted(value), focus() and readSave() (the bytes in the program's folder, or null).
window.IslesSaves = (function () {
  const SAVE_NAME = 'SAVEFILE.DAT';
  const SAVE_SIZE = 56;
  // Where a file comes from, as the program numbers them (SaveOrigin in web_host.h).
  const ORIGIN = { file: 0, previous: 1, stored: 2, otherTab: 3 };

  function attach(page) {
    const $ = (id) => document.getElementById(id);
    let storage = null;
    let waiting = [];  // {bytes, origin, name}
    let handed = null;  // the file the program was given last

    // Shown only while there is a previous save to restore.
    function setRestorable() {
      $('restore').hidden = !storage || !storage.previous;
    }

    $('download').addEventListener('click', () => {
      const bytes = page.readSave();
      if (!bytes) {
        page.report('news', 'There is no saved game in this browser yet: save in the game with S.');
        return;
      }
      const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = SAVE_NAME;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 0);
      page.focus();
    });

    $('upload').addEventListener('change', async (e) => {
      const file = e.target.files[0];
      e.target.value = '';
      page.focus();
      if (!file || !storage) return;
      // The program holds every file to the game's rule; one this large is not even read.
      if (file.size > IslesStorage.MOST_BYTES) {
        page.report('warning', `isles: ${page.quoted(file.name)} is not a saved game of Isles (${file.size} bytes; a ${SAVE_NAME} has ${SAVE_SIZE}); the saved game is as it was`);
        return;
      }
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (error) {
        page.report('warning', `isles: ${page.quoted(file.name)} could not be read (${error.message}); the saved game is as it was`);
        return;
      }
      if (page.readSave() && !confirm(`Replace the game saved in this browser with ${file.name}? The one there now can be restored.`)) return;
      waiting.push({ bytes, origin: ORIGIN.file, name: file.name });
    });

    $('restore').addEventListener('click', () => {
      page.focus();
      if (!storage || !storage.previous) return;
      if (!confirm('Put back the game saved before the last one? The one there now can be restored in its turn.')) return;
      waiting.push({ bytes: storage.previous, origin: ORIGIN.previous, name: 'the previous save' });
    });

    return {
      // Opens the browser's storage (play only) and hands the program what it keeps.
      async open() {
        storage = await IslesStorage.open();
        for (const note of storage.notes) page.report('warning', note);
        if (storage.current) waiting.push({ bytes: storage.current, origin: ORIGIN.stored, name: '' });
        storage.onOtherTab((bytes) => {
          waiting = waiting.filter((f) => f.origin !== ORIGIN.otherTab);
          if (!IslesStorage.same(bytes, page.readSave())) waiting.push({ bytes, origin: ORIGIN.otherTab, name: '' });
        });
        $('download').disabled = false;
        $('upload').disabled = false;
        setRestorable();
      },
      // The game has ended: nothing more is put in place.
      end() {
        $('upload').disabled = true;
        $('upload-label').classList.add('disabled');
        $('restore').hidden = true;
        waiting = [];
      },
      take() {
        handed = waiting.shift() || null;
        return handed;
      },
      taken(ok) {
        const file = handed;
        handed = null;
        if (ok && file && (file.origin === ORIGIN.stored || file.origin === ORIGIN.otherTab)) storage.inPlace(file.bytes);
        setRestorable();
      },
      async keep(bytes) {
        // The page's own save is newer than any other tab's still waiting.
        waiting = waiting.filter((f) => f.origin !== ORIGIN.otherTab);
        if (!storage) return { ok: false, reason: 'the page has no storage open' };
        const result = await storage.keep(bytes);
        setRestorable();
        return result;
      },
    };
  }

  return { attach };
})();
