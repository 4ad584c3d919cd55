// SPDX-License-Identifier: MIT
// The page around the program: reads the address, fetches a script before main starts,
// and gives the program the canvas, the keyboard, the on-screen controls, the gamepads,
// the settings and the saved game. The program pulls what it needs at every retrace
// (host_lib.js); the page only keeps it ready.
//
//   index.html                          play
//   index.html?script=URL[&frames=N]    play an input script as fast as it goes, then show
//                                       the state dump in #dump (the JSON of --dump-state)
//   index.html?frames=N                 the same without input
//   index.html?timedemo=URL[&repeat=N]  play a demo as fast as it goes (N times), show passes
//                                       per second in #timedemo
'use strict';

(function () {
  const WIDTH = 320;
  const HEIGHT = 200;
  const SETTINGS_KEY = 'isles.settings';
  const KEYS_SHOWN_KEY = 'isles.keys-shown';
  // The messages kept for a look back; one shows at a time.
  const MAX_MESSAGES = 20;
  // News goes away by itself after this; a warning stays until it is dismissed.
  const NEWS_MS = 6000;
  // Keys the browser keeps: reload, its own fullscreen, the developer tools.
  // F5 saves a state, as in the window (Ctrl+R still reloads the page).
  const BROWSER_KEYS = new Set(['F11', 'F12']);
  const MODIFIER_CODES = new Set(['ControlLeft', 'ControlRight', 'MetaLeft', 'MetaRight']);

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const view = $('view');
  const picture = IslesPicture.create(canvas);

  const params = new URLSearchParams(location.search);
  const mode = params.has('timedemo') ? 'timedemo' : params.has('script') || params.has('frames') ? 'scenario' : 'play';
  let running = false;

  // What the tests read: the passes begun, the page time of the last one, the pictures put
  // on the canvas, and the times the saved game reached the browser's storage.
  const stats = { passes: 0, lastPassMs: null, presented: 0, savesStored: 0 };
  window.islesStats = stats;

  // ---------------------------------------------------------------- messages

  // Over the picture, never moving it: the last message, a button for the earlier ones
  // (the list opens over the picture too) and one that dismisses them all.
  let newsTimer = null;
  function showNotes(open) {
    const list = $('messages');
    const count = list.children.length;
    $('notes').hidden = count === 0;
    $('notes').classList.toggle('open', open && count > 1);
    $('notes-more').hidden = count < 2;
    $('notes-more').textContent = open ? 'only the last' : `${count - 1} more`;
    $('notes-more').setAttribute('aria-expanded', open ? 'true' : 'false');
  }

  function report(kind, text) {
    const list = $('messages');
    const item = document.createElement('li');
    item.className = kind;
    item.textContent = text;
    list.appendChild(item);
    while (list.children.length > MAX_MESSAGES) list.firstChild.remove();
    showNotes($('notes').classList.contains('open'));
    clearTimeout(newsTimer);
    // A warning stays where it can be read; news goes once it has been seen.
    if (kind !== 'warning' && !list.querySelector('.warning')) newsTimer = setTimeout(dismissNotes, NEWS_MS);
    if (kind === 'warning') console.warn(text);
  }

  function dismissNotes() {
    clearTimeout(newsTimer);
    $('messages').replaceChildren();
    showNotes(false);
  }
  $('notes-close').addEventListener('click', () => { dismissNotes(); canvas.focus(); });
  $('notes-more').addEventListener('click', () => { showNotes(!$('notes').classList.contains('open')); canvas.focus(); });

  function fail(text) {
    $('status').textContent = text;
    console.error(text);
  }

  // A value in a message: quoted, on one line, at most `limit` characters of it, as the
  // program's refusals show values.
  function quoted(value, limit = 160) {
    const text = String(value);
    const shown = [...text.slice(0, limit)].map((c) => {
      const code = c.codePointAt(0);
      if (c === '\n') return '\\n';
      if (c === '\t') return '\\t';
      if (c === '\r') return '\\r';
      return code < 0x20 || code === 0x7f ? `\\x${code.toString(16).padStart(2, '0')}` : c;
    }).join('');
    return text.length > limit ? `'${shown}...' (${text.length} characters)` : `'${shown}'`;
  }

  // ---------------------------------------------------------------- the picture

  let integerScaling = false;

  // As tall as fits in whole multiples of device pixels, then the whole number of columns
  // that comes nearest to 4:3, as the window's integer scaling does.
  function integerBlock(width, height) {
    const rows = Math.floor(height / HEIGHT);
    const mostColumns = Math.floor(width / WIDTH);
    if (rows < 1 || mostColumns < 1) return null;
    let best = 1;
    let bestError = Infinity;
    for (let columns = 1; columns <= mostColumns; ++columns) {
      const error = Math.abs(Math.log((WIDTH * columns) / (HEIGHT * rows) / (4 / 3)));
      if (error < bestError - 1e-12) { best = columns; bestError = error; }
    }
    return { columns: best, rows };
  }

  // The picture in the view: the largest 4:3 that fits (or whole multiples, with
  // integer_scaling), in whole device pixels, which the filter fills.
  function layOut() {
    const width = view.clientWidth;
    const height = view.clientHeight;
    if (width <= 0 || height <= 0) return;
    const ratio = window.devicePixelRatio || 1;
    // As tall as fits, or as wide where the view is narrower than 4:3.
    let h = Math.floor(height * ratio);
    let w = Math.round((h * 4) / 3);
    if (w > Math.floor(width * ratio)) {
      w = Math.floor(width * ratio);
      h = Math.round((w * 3) / 4);
    }
    const block = integerScaling ? integerBlock(Math.floor(width * ratio), Math.floor(height * ratio)) : null;
    if (block) {
      w = WIDTH * block.columns;
      h = HEIGHT * block.rows;
    }
    canvas.style.width = `${w / ratio}px`;
    canvas.style.height = `${h / ratio}px`;
    picture.show(w, h);
  }
  new ResizeObserver(layOut).observe(view);
  window.addEventListener('resize', layOut);

  function present(rgba, pass) {
    if (rgba) {
      picture.put(rgba);
      ++stats.presented;
    }
    stats.passes = pass;
    stats.lastPassMs = performance.now();
  }

  // ---------------------------------------------------------------- fullscreen

  function fullscreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }

  function toggleFullscreen() {
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
    if (!request) {
      report('warning', 'This browser cannot show the game full screen.');
      return;
    }
    Promise.resolve(request.call(stage, { navigationUI: 'hide' })).catch((e) => {
      report('warning', `The browser did not go full screen: ${e.message}`);
    });
  }

  document.addEventListener('fullscreenchange', () => {
    const on = fullscreenElement() !== null;
    $('fullscreen').textContent = on ? 'Leave fullscreen' : 'Fullscreen';
    // Esc is the game's quit key: in fullscreen the browser lets the page have it (held
    // down long, it still leaves fullscreen) where it can.
    if (on && navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
    layOut();
    canvas.focus();
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);

  // ---------------------------------------------------------------- the keyboard

  const keys = [];            // events for the program: {code, label, pressed, repeat}
  const held = new Set();     // codes whose press went to the program
  const swallowed = new Set();  // codes the page took (Alt+Enter)
  let layoutMap = null;       // KeyboardEvent.code -> what the key types unshifted, where known

  function readLayout() {
    if (!navigator.keyboard || !navigator.keyboard.getLayoutMap) return;
    navigator.keyboard.getLayoutMap().then((map) => {
      layoutMap = map;
      renderLegend();
    }, () => {});
  }
  readLayout();

  // What the key types without Shift: the event's own character where no modifier
  // changed it, else the browser's map of the layout, else a letter taken in lower case.
  function labelOf(e) {
    const plain = !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey;
    if (plain && e.key && e.key.length === 1) return e.key;
    const fromLayout = layoutMap && layoutMap.get(e.code);
    if (fromLayout) return fromLayout;
    return e.key && e.key.length === 1 && e.key.toLowerCase() !== e.key.toUpperCase() ? e.key.toLowerCase() : '';
  }

  function typing(target) {
    return target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));
  }

  function releaseAllKeys() {
    for (const code of held) keys.push({ code, label: '', pressed: false, repeat: false });
    held.clear();
    swallowed.clear();
  }

  window.addEventListener('keydown', (e) => {
    if (!running || mode !== 'play' || typing(e.target) || $('settings').open) return;
    if (BROWSER_KEYS.has(e.code) || ((e.ctrlKey || e.metaKey) && !MODIFIER_CODES.has(e.code))) return;
    // The keys over the picture (the game stands still, reading no keys): Esc or F1 closes
    // them, and the game hears nothing.
    if (keysCover()) {
      if (e.code === 'Escape' || e.code === 'F1') setKeysShown(false);
      e.preventDefault();
      return;
    }
    e.preventDefault();
    // Alt+Enter belongs to the page (the browser goes fullscreen only while a key or a click
    // is being handled): neither its press, repeats nor release reach the game. The keys
    // bound to showing the controls (F1) go to the program, which says when to show them.
    if (swallowed.has(e.code)) return;
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      swallowed.add(e.code);
      toggleFullscreen();
      return;
    }
    held.add(e.code);
    // A held key's repeats give its make code again, as the keyboard's typematic does.
    keys.push({ code: e.code, label: labelOf(e), pressed: true, repeat: e.repeat });
  });

  window.addEventListener('keyup', (e) => {
    if (swallowed.delete(e.code)) { e.preventDefault(); return; }
    if (!held.has(e.code)) return;
    e.preventDefault();
    held.delete(e.code);
    keys.push({ code: e.code, label: labelOf(e), pressed: false, repeat: false });
  });

  // Keys held when the page loses the focus would never see their release.
  window.addEventListener('blur', () => { releaseAllKeys(); touchReleaseAll(); readLayout(); });
  document.addEventListener('visibilitychange', () => { if (document.hidden) { releaseAllKeys(); touchReleaseAll(); } });

  // ---------------------------------------------------------------- on-screen controls

  const touches = [];  // {control, down}
  const touchButtons = [...document.querySelectorAll('#touch button')];

  function setTouchShown(on) {
    $('touch').hidden = !on;
    document.body.classList.toggle('touch-shown', on);
    $('touch-toggle').setAttribute('aria-pressed', on ? 'true' : 'false');
    if (!on) touchReleaseAll();
    // With the controls on the screen the keys open over the picture, when asked for.
    setKeysShown(on ? false : keysWanted(), false);
    showPicker();
  }

  // While the name is picked: how, with the on-screen controls when they are shown (their
  // own letter, their own labels), else with a gamepad if there is one.
  const picker = { pad: '', touch: '' };
  function showPicker() {
    const picking = picker.touch !== '';
    const letter = /^your name: (\S)/.exec(picker.touch);
    const forTouch = letter
      ? `Your name: the letter ${letter[1]}. ▲ ▼ pick another, Type types it, Erase takes one back, Done ends the name.`
      : picker.touch;
    const shown = $('touch').hidden ? picker.pad : forTouch;
    $('picker').textContent = shown;
    $('picker').hidden = shown === '' || !running;
    for (const button of touchButtons) {
      if (!button.dataset.label) button.dataset.label = button.textContent;
      if (button.dataset.picking) button.textContent = picking ? button.dataset.picking : button.dataset.label;
    }
  }

  function touchReleaseAll() {
    for (const button of touchButtons) {
      if (button.classList.contains('held')) {
        button.classList.remove('held');
        touches.push({ control: button.dataset.control, down: false });
      }
    }
  }

  for (const button of touchButtons) {
    const control = button.dataset.control;
    const down = (e) => {
      e.preventDefault();
      if (e.pointerId !== undefined) button.setPointerCapture(e.pointerId);
      if (button.classList.contains('held')) return;
      button.classList.add('held');
      touches.push({ control, down: true });
    };
    const up = (e) => {
      e.preventDefault();
      if (!button.classList.contains('held')) return;
      button.classList.remove('held');
      touches.push({ control, down: false });
    };
    button.addEventListener('pointerdown', down);
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  $('touch-toggle').addEventListener('click', () => setTouchShown($('touch').hidden));

  // ---------------------------------------------------------------- the keys

  // The program's legend: {game: [{action, keys, controller}], host: [...], bindable:
  // [{action, key}]}, the rows for the bindings in force.
  let controls = null;
  let keysShown = false;

  function renderLegend() {
    if (controls) IslesLegend.render(controls, layoutMap, { game: $('legend-game'), host: $('legend-host') });
  }

  // Shown unless the player hid them (remembered in this browser).
  function keysWanted() {
    try {
      return localStorage.getItem(KEYS_SHOWN_KEY) !== 'no';
    } catch (e) {
      return true;
    }
  }

  // On a phone (the on-screen controls shown) the keys open over the picture, and the game
  // stands still meanwhile; elsewhere they sit beside or below it.
  function keysCover() {
    return keysShown && document.body.classList.contains('touch-shown');
  }

  function setKeysShown(on, remember = true) {
    keysShown = on;
    document.body.classList.toggle('keys-shown', on);
    $('keys-toggle').setAttribute('aria-pressed', on ? 'true' : 'false');
    if (remember && !document.body.classList.contains('touch-shown')) {
      try {
        localStorage.setItem(KEYS_SHOWN_KEY, on ? 'yes' : 'no');
      } catch (e) {
        // kept for this page only
      }
    }
    if (keysCover()) {
      releaseAllKeys();
      touchReleaseAll();
    }
    layOut();
  }
  $('keys-toggle').addEventListener('click', () => {
    setKeysShown(!keysShown);
    if (!keysCover()) canvas.focus();
  });
  $('legend-close').addEventListener('click', () => {
    setKeysShown(false);
    canvas.focus();
  });

  setTouchShown(mode === 'play' && (navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches));

  // ---------------------------------------------------------------- gamepads

  const unusedPads = new Set();
  function readGamepads(most) {
    const records = [];
    if (!navigator.getGamepads) return records;
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected) continue;
      if (pad.mapping !== 'standard') {
        if (!unusedPads.has(pad.id)) {
          unusedPads.add(pad.id);
          report('warning', `The gamepad "${pad.id}" has no standard mapping in this browser and is not used.`);
        }
        continue;
      }
      if (records.length === most) break;
      const button = (i) => pad.buttons[i] || { pressed: false, value: 0 };
      records.push({
        index: pad.index,
        pressed: Array.from({ length: 17 }, (_, i) => button(i).pressed),
        triggers: [button(6).value, button(7).value],
        axes: [0, 1, 2, 3].map((i) => pad.axes[i] || 0),
      });
    }
    return records;
  }

  // ---------------------------------------------------------------- settings

  let defaultSettings = '';
  let pendingSettings = null;
  function storedSettings() {
    try {
      return localStorage.getItem(SETTINGS_KEY);
    } catch (e) {
      return null;
    }
  }
  pendingSettings = storedSettings();
  let settingsInUse = pendingSettings;

  const settingsForm = IslesSettingsForm.attach({
    text: $('settings-text'), layout: $('set-layout'), filter: $('set-filter'), integer: $('set-integer'),
    unfocused: $('set-unfocused'), action: $('bind-action'), press: $('bind-press'), list: $('bind-list'),
  }, {
    defaultText: () => defaultSettings,
    bindable: () => (controls && controls.bindable) || [],
    keyName: (name) => IslesLegend.keyName(name, layoutMap),
  });

  $('settings-open').addEventListener('click', () => {
    releaseAllKeys();
    touchReleaseAll();
    settingsForm.open(settingsInUse ?? defaultSettings);
    $('settings').showModal();
    // At the top, where the form begins.
    $('settings').scrollTop = 0;
    $('set-layout').focus({ preventScroll: true });
  });
  $('settings-save').addEventListener('click', () => {
    const text = $('settings-text').value;
    try {
      localStorage.setItem(SETTINGS_KEY, text);
    } catch (e) {
      report('warning', `The browser did not keep the settings (${e.message}); they are used until the page is closed.`);
    }
    pendingSettings = text;
    settingsInUse = text;
    $('settings').close();
  });
  $('settings-defaults').addEventListener('click', () => {
    $('settings-text').value = defaultSettings;
    settingsForm.refresh();
  });
  $('settings').addEventListener('close', () => canvas.focus());

  // ---------------------------------------------------------------- the saved game

  let module = null;
  // The browser's storage and the saved-game controls (storage.js).
  const saves = IslesSaves.attach({
    report,
    quoted,
    focus: () => canvas.focus(),
    readSave: () => (module ? module.readSave() : null),
  });

  // The save state slots (state_slots.js).
  const states = IslesStates.attach({ report, quoted, focus: () => canvas.focus() });

  // ---------------------------------------------------------------- the program's side

  let stateRequests = [];

  const hostPage = {
    present,
    hidden: () => document.hidden,
    focused: () => document.hasFocus(),
    // Something of the page's lies over the picture: the settings, or the keys on a phone.
    covered: () => keysCover() || $('settings').open,
    takeKey: () => keys.shift() || null,
    takeTouch: () => touches.shift() || null,
    readGamepads,
    takeSettings() {
      const text = pendingSettings;
      pendingSettings = null;
      return text;
    },
    takeSaveFile: () => saves.take(),
    saveFileTaken: (taken) => saves.taken(taken),
    keepSave: (bytes) => saves.keep(bytes),
    states,
    saveStored(ok) { if (ok) ++stats.savesStored; },
    setIntegerScaling(on) { integerScaling = on; layOut(); },
    offerDefaultSettings(text) { defaultSettings = text; },
    setControls(json) {
      controls = JSON.parse(json);
      renderLegend();
      if ($('settings').open) settingsForm.refresh();
    },
    setFilter(name) { picture.setFilter(name); },
    // A key or a gamepad's control bound to what the page does (hostActionName's names).
    hostAction(name, pressed) {
      if (!pressed) return;
      if (name === 'help') setKeysShown(!keysShown);
      else if (name === 'fullscreen') toggleFullscreen();
    },
    setPicker(pad, touch) {
      picker.pad = pad;
      picker.touch = touch;
      if (running) $('status').textContent = touch !== '' ? 'Type your name and press Enter.' : 'Playing.';
      showPicker();
    },
    setPaused(paused) {
      $('paused').hidden = !paused || hostPage.covered();
      document.title = paused ? 'Isles (paused)' : 'Isles';
    },
    report,
    warn: (text) => report('warning', text),
    // A state dump at the next retrace, for tests of play with real key events.
    stateRequested: () => stateRequests.length > 0,
    setState(json) {
      const waiting = stateRequests;
      stateRequests = [];
      for (const resolve of waiting) resolve(JSON.parse(json));
    },
    setDump(json) {
      $('dump').textContent = json;
      $('dump').hidden = false;
    },
    setTimedemo(text) {
      $('timedemo').textContent = text;
      $('timedemo').hidden = false;
    },
    ended(text, code) {
      running = false;
      releaseAllKeys();
      $('exit').textContent = text;
      $('exit').hidden = text === '';
      $('picker').hidden = true;
      $('status').textContent = code === 0 ? 'The game has ended. Reload the page to play again.'
                                           : `The game stopped (exit code ${code}). Reload the page to try again.`;
      saves.end();
      states.end();
      document.body.dataset.exitCode = String(code);
    },
  };

  // The game's state at the next retrace (play only), as the JSON of --dump-state, and the
  // saved game's bytes (null when there is none).
  window.islesState = () => new Promise((resolve) => stateRequests.push(resolve));
  window.islesSave = () => (module ? module.readSave() : null);
  // The game's own picture as it stands, 320x200 RGBA, whatever the filter makes of it.
  window.islesPicture = () => Array.from(picture.picture());

  // ---------------------------------------------------------------- start

  // A run refused before the program starts: the reason, and an exit code as the
  // program's own refusals give (2: a script that cannot be used).
  class Refusal extends Error {
    constructor(message, exitCode = 2) {
      super(message);
      this.exitCode = exitCode;
    }
  }

  // The most a script or demo may be: the program's MaxInputScriptBytes.
  const MOST_SCRIPT_BYTES = 16 << 20;

  // The file at the address given as `name`, read no further than the limit.
  async function fetchFile(name) {
    const given = params.get(name);
    let url;
    try {
      url = new URL(given, location.href);
    } catch (e) {
      throw new Refusal(`isles: the ${name} address ${quoted(given)} is not an address`);
    }
    let base;
    try {
      base = decodeURIComponent(url.pathname.split('/').pop() || name);
    } catch (e) {
      throw new Refusal(`isles: the ${name} address ${quoted(url.href)} holds a malformed %-escape`);
    }
    let response;
    try {
      response = await fetch(url);
    } catch (e) {
      throw new Refusal(`cannot fetch the ${name} ${url}: ${e.message}`);
    }
    if (!response.ok) throw new Refusal(`cannot fetch the ${name} ${url}: HTTP ${response.status}`);
    const tooLarge = () => new Refusal(
      `isles: the input script ${quoted(url.href)} is larger than ${MOST_SCRIPT_BYTES >> 20} MiB, the most a script or demo may be`);
    const declared = response.headers.has('Content-Encoding') ? NaN : Number(response.headers.get('Content-Length'));
    if (declared > MOST_SCRIPT_BYTES) {
      response.body.cancel().catch(() => {});
      throw tooLarge();
    }
    const reader = response.body.getReader();
    const chunks = [];
    let total = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > MOST_SCRIPT_BYTES) {
        reader.cancel().catch(() => {});
        throw tooLarge();
      }
      chunks.push(value);
    }
    const bytes = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return { base, bytes };
  }

  // The program uses WebAssembly's SIMD (and bulk memory, which every browser with SIMD
  // has): a module of one function returning a v128 tells whether this browser has it.
  const simdModule = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 22, 1,
    20, 0, 253, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11]);

  async function start() {
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate(simdModule)) {
      throw new Error('This browser cannot run the game: it needs WebAssembly with SIMD ' +
                      '(Chrome and Edge 91, Firefox 89, Safari 16.4 or later).');
    }
    const args = [];
    const files = {};
    for (const name of ['script', 'timedemo']) {
      if (!params.has(name)) continue;
      const { base, bytes } = await fetchFile(name);
      files[`/input/${name}`] = bytes;
      args.push(`--${name}`, `/input/${name}`, '--script-name', base);
    }
    if (params.has('frames')) args.push('--frames', params.get('frames'));
    if (params.has('repeat')) args.push('--repeat', params.get('repeat'));
    if (mode === 'play') {
      await saves.open();
      await states.open();
    } else {
      $('upload-label').classList.add('disabled');
    }
    running = true;
    $('status').textContent = mode === 'play' ? 'Type your name and press Enter.' : 'Running…';
    canvas.focus();
    module = await createIsles({
      arguments: args,
      // The program's files by the version of the site that names them (index.html).
      locateFile: (file) => `${file}?v=${document.documentElement.dataset.build}`,
      hostFiles: files,
      hostPage,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => { running = false; fail(`The game stopped: ${what}`); },
    });
  }

  canvas.addEventListener('pointerdown', () => canvas.focus());
  layOut();
  // What stops the start ends the run as a refusal does, so that whoever waits for the end
  // sees it.
  start().catch((e) => {
    running = false;
    hostPage.ended(e.message, e instanceof Refusal ? e.exitCode : 1);
    fail(e.message);
  });
})();
