// SPDX-License-Identifier: MIT
// The page's save state slots: nine of them, kept in the browser's storage (an IndexedDB
// database of their own, 'isles-states'), each with its state file's bytes, a thumbnail of
// its picture, and when it was saved; the panel of the slots beside the picture (save,
// load, download, upload), and the slot shown over the picture for a few seconds after F5
// to F9.
//
// The program takes a state, and checks and plays one, only as a retrace begins: the page
// queues what the player asks for (takeRequest), and the program answers with the state
// to keep (keep) or goes on from the one a slot holds (stateOf). An uploaded file is kept
// in its slot only once the program has taken it. Every wait on the browser ends: on an
// error, on an abort, or at the time limit, as a failure the player is told of; without
// the storage the slots last as long as the page.
'use strict';

window.IslesStates = (function () {
  const DATABASE = 'isles-states';
  const VERSION = 1;
  const STORE = 'slots';
  const SLOTS = 9;
  // The program's MaxStateFileBytes: nothing larger is read, stored or handed on.
  const MOST_BYTES = 64 << 20;
  const THUMB_W = 160;
  const THUMB_H = 100;
  const SHOWN_MS = 4000;

  const { timeLimited, reasonOf, requested, finished, database } = window.IslesStorage.waits;

  // A stored record as this page wrote it, or null for anything else (it is then passed
  // over, and the slot shown empty).
  function slotOf(record) {
    if (!record || typeof record !== 'object') return null;
    const { slot, state, thumbnail, saved, frame } = record;
    if (!Number.isInteger(slot) || slot < 1 || slot > SLOTS) return null;
    if (!(state instanceof Uint8Array) || state.length === 0 || state.length > MOST_BYTES) return null;
    const thumb = thumbnail instanceof Uint8Array && thumbnail.length === THUMB_W * THUMB_H * 4 ? thumbnail : null;
    return { slot, state, thumbnail: thumb, saved: Number(saved) || 0, frame: Number(frame) || 0 };
  }

  function attach(page) {
    const $ = (id) => document.getElementById(id);
    const slots = new Map();  // slot -> {state, thumbnail, saved, frame}
    const requests = [];
    let current = 1;
    let open = false;
    let panelShown = false;  // the panel takes room beside the picture only when asked for
    let view = null;
    let viewTimer = null;

    const connection = database(DATABASE, VERSION, (request) => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE, { keyPath: 'slot' });
    });

    async function readAll() {
      const d = await connection();
      const transaction = d.transaction(STORE, 'readonly');
      return requested(transaction.objectStore(STORE).getAll());
    }

    async function store(record) {
      const d = await connection();
      const transaction = d.transaction(STORE, 'readwrite');
      await finished(transaction, [transaction.objectStore(STORE).put(record)]);
    }

    const when = (ms) => {
      if (!ms) return '';
      const t = new Date(ms);
      const two = (n) => String(n).padStart(2, '0');
      return `${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())} ${two(t.getHours())}:${two(t.getMinutes())}`;
    };

    function drawThumbnail(canvas, thumbnail) {
      canvas.width = THUMB_W;
      canvas.height = THUMB_H;
      const context = canvas.getContext('2d');
      if (thumbnail) {
        context.putImageData(new ImageData(new Uint8ClampedArray(thumbnail), THUMB_W, THUMB_H), 0, 0);
      } else {
        context.clearRect(0, 0, THUMB_W, THUMB_H);
      }
    }

    // ------------------------------------------------------------ the panel

    function render() {
      const panel = $('slots');
      if (!panel) return;
      panel.hidden = !open || !panelShown;
      const toggle = $('slots-toggle');
      if (toggle) {
        toggle.hidden = !open;
        toggle.setAttribute('aria-pressed', panel.hidden ? 'false' : 'true');
      }
      let list = panel.querySelector('ol');
      if (!list) {
        panel.setAttribute('aria-labelledby', 'slots-title');
        const title = document.createElement('h2');
        title.id = 'slots-title';
        title.textContent = 'Save states';
        list = document.createElement('ol');
        panel.replaceChildren(title, list);
        for (let n = 1; n <= SLOTS; ++n) list.appendChild(row(n));
      }
      for (const item of list.children) {
        const n = Number(item.dataset.slot);
        const s = slots.get(n);
        item.classList.toggle('current', n === current);
        if (n === current) item.setAttribute('aria-current', 'true');
        else item.removeAttribute('aria-current');
        item.querySelector('.when').textContent = s ? when(s.saved) || 'saved' : 'empty';
        drawThumbnail(item.querySelector('canvas'), s ? s.thumbnail : null);
        for (const b of item.querySelectorAll('.needs-state')) b.disabled = !s;
      }
    }

    function button(text, className, onClick) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.className = className;
      b.addEventListener('click', () => { onClick(); page.focus(); });
      return b;
    }

    function row(n) {
      const item = document.createElement('li');
      item.dataset.slot = String(n);
      const canvas = document.createElement('canvas');
      canvas.setAttribute('aria-hidden', 'true');
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = `Slot ${n}`;
      const whenText = document.createElement('span');
      whenText.className = 'when';
      const upload = document.createElement('label');
      upload.className = 'button';
      upload.textContent = 'Upload';
      const input = document.createElement('input');
      input.type = 'file';
      input.accept = '.state';
      input.addEventListener('change', async (e) => {
        const file = e.target.files[0];
        e.target.value = '';
        page.focus();
        if (file) await uploaded(n, file);
      });
      upload.appendChild(input);
      const buttons = document.createElement('span');
      buttons.className = 'buttons';
      buttons.append(
        button('Save here', '', () => { choose(n); requests.push({ kind: 'save', slot: n }); }),
        button('Load', 'needs-state', () => { choose(n); requests.push({ kind: 'load', slot: n }); }),
        button('Download', 'needs-state', () => download(n)),
        upload);
      item.append(canvas, name, whenText, buttons);
      return item;
    }

    $('slots-toggle')?.addEventListener('click', () => {
      panelShown = !panelShown;
      render();
      // Below the keys in the side column, the panel would open out of sight.
      if (panelShown) $('slots').scrollIntoView({ block: 'start' });
      page.focus();
    });

    function choose(n) {
      current = n;
      render();
    }

    function download(n) {
      const s = slots.get(n);
      if (!s) return;
      const url = URL.createObjectURL(new Blob([s.state], { type: 'application/octet-stream' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = `isles-slot${n}.state`;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 0);
    }

    async function uploaded(n, file) {
      if (file.size > MOST_BYTES) {
        page.report('warning', `isles: ${page.quoted(file.name)} cannot be loaded: it is larger than a save state can be (${MOST_BYTES >> 20} MiB); slot ${n} is as it was`);
        return;
      }
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        page.report('warning', `isles: ${page.quoted(file.name)} could not be read (${reasonOf(e)}); slot ${n} is as it was`);
        return;
      }
      if (slots.has(n) && !confirm(`Replace the state in slot ${n} with ${file.name}, and play from it?`)) return;
      choose(n);
      requests.push({ kind: 'upload', slot: n, bytes, name: file.name });
    }

    // ------------------------------------------------------------ over the picture

    function show(n, note) {
      if (!view) {
        view = document.createElement('div');
        view.id = 'slot-view';
        view.setAttribute('aria-live', 'polite');
        view.append(document.createElement('canvas'), document.createElement('p'));
        $('view').appendChild(view);
      }
      const s = slots.get(n);
      const [canvas, text] = view.children;
      drawThumbnail(canvas, s ? s.thumbnail : null);
      canvas.hidden = !s || !s.thumbnail;
      text.textContent = [`Slot ${n}`, s ? when(s.saved) : 'empty', note].filter(Boolean).join('\n');
      view.hidden = false;
      clearTimeout(viewTimer);
      viewTimer = setTimeout(() => { view.hidden = true; }, SHOWN_MS);
    }

    return {
      // Opens the browser's storage (play only) and shows the panel.
      async open() {
        if (!window.indexedDB) {
          page.report('warning', 'isles: this browser gives the page no storage (no IndexedDB): save states last only until the page is closed');
        } else {
          try {
            for (const record of await timeLimited(readAll(), 'reading the save states')) {
              const s = slotOf(record);
              if (s) slots.set(s.slot, s);
            }
          } catch (e) {
            page.report('warning', `isles: the browser's storage could not be read (${reasonOf(e)}): save states last only until the page is closed`);
          }
        }
        open = true;
        render();
      },
      // The game has ended: the panel asks for nothing more.
      end() {
        open = false;
        requests.length = 0;
        render();
      },
      // A key or control bound to a state action (hostActionName's names).
      action(name) {
        if (!open) return;
        if (name === 'save-state') requests.push({ kind: 'save', slot: current });
        else if (name === 'load-state') requests.push({ kind: 'load', slot: current });
        else if (name === 'previous-slot' || name === 'next-slot') {
          current = ((current - 1 + (name === 'next-slot' ? 1 : SLOTS - 1)) % SLOTS) + 1;
          render();
          show(current, '');
        }
      },
      takeRequest: () => requests.shift() || null,
      stateOf: (n) => (slots.has(n) ? slots.get(n).state : null),
      // The program's answer to a load: shown over the picture.
      shown(n, note) { show(n, note); },
      // A state the program took (or took in): kept in the slot at once, then in the
      // browser's storage; a failure there is told, the slot lasting as long as the page.
      async keep(n, state, thumbnail, frame) {
        const s = { slot: n, state, thumbnail, saved: Date.now(), frame };
        slots.set(n, s);
        render();
        show(n, 'saved');
        if (!window.indexedDB) return;
        try {
          await timeLimited(store(s), 'storing the save state');
          // For whoever waits for it (the tests): how many states the storage has taken.
          document.body.dataset.statesStored = String(Number(document.body.dataset.statesStored || 0) + 1);
        } catch (e) {
          page.report('warning', `isles: the browser did not keep the state in slot ${n} (${reasonOf(e)}); it lasts until the page is closed`);
        }
      },
      get current() { return current; },
    };
  }

  return { attach, SLOTS, THUMB_W, THUMB_H };
})();
