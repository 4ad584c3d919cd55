// SPDX-License-Identifier: MIT
// The functions the program imports (src/host/web/page.h). They only carry values across:
// what the page does with pictures, keys and text belongs to Module.hostPage (page.js).
mergeInto(LibraryManager.library, {
  web_present: function (rgba, pass) {
    Module['hostPage'].present(rgba ? HEAPU8.subarray(rgba, rgba + 320 * 200 * 4) : null, pass >>> 0);
  },

  web_page_state: function () {
    var page = Module['hostPage'];
    return (page.hidden() ? 1 : 0) | (page.focused() ? 2 : 0) | (page.covered() ? 4 : 0);
  },

  web_take_key: function (code, label, size) {
    var event = Module['hostPage'].takeKey();
    if (!event) return -1;
    stringToUTF8(event.code, code, size);
    stringToUTF8(event.label, label, size);
    return (event.pressed ? 1 : 0) | (event.repeat ? 2 : 0);
  },

  web_take_touch: function (control, size) {
    var event = Module['hostPage'].takeTouch();
    if (!event) return -1;
    stringToUTF8(event.control, control, size);
    return event.down ? 1 : 0;
  },

  web_read_gamepads: function (out, pads) {
    var records = Module['hostPage'].readGamepads(pads);
    var at = out >> 3;
    for (var p = 0; p < records.length; ++p) {
      var r = records[p];
      HEAPF64[at++] = r.index;
      for (var b = 0; b < 17; ++b) HEAPF64[at++] = r.pressed[b] ? 1 : 0;
      HEAPF64[at++] = r.triggers[0];
      HEAPF64[at++] = r.triggers[1];
      for (var a = 0; a < 4; ++a) HEAPF64[at++] = r.axes[a];
    }
    return records.length;
  },

  web_take_settings__deps: ['malloc'],
  web_take_settings: function () {
    var text = Module['hostPage'].takeSettings();
    if (text === null) return 0;
    var size = lengthBytesUTF8(text) + 1;
    var p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
  },

  web_take_save_file__deps: ['malloc'],
  web_take_save_file: function (size, origin, name, nameSize) {
    var file = Module['hostPage'].takeSaveFile();
    if (!file) return 0;
    var p = _malloc(Math.max(file.bytes.length, 1));
    HEAPU8.set(file.bytes, p);
    HEAP32[size >> 2] = file.bytes.length;
    HEAP32[origin >> 2] = file.origin;
    stringToUTF8(file.name, name, nameSize);
    return p;
  },
  web_save_file_taken: function (taken) {
    Module['hostPage'].saveFileTaken(taken !== 0);
  },

  // Sleeps (listed in ASYNCIFY_IMPORTS) until the page has stored the saved game or failed
  // to: its keepSave settles within a time limit of its own, whatever the browser does.
  web_sync_save__deps: ['$FS'],
  web_sync_save: function (reason, size) {
    return Asyncify.handleSleep(function (wakeUp) {
      var woken = false;
      function done(ok, why) {
        if (woken) return;
        woken = true;
        if (!ok) stringToUTF8(String(why || 'no reason given'), reason, size);
        Module['hostPage'].saveStored(ok);
        wakeUp(ok ? 0 : -1);
      }
      Promise.resolve()
        .then(function () { return Module['hostPage'].keepSave(FS.readFile('/save/SAVEFILE.DAT')); })
        .then(function (kept) { done(kept.ok, kept.reason); }, function (e) { done(false, e && e.message); });
    });
  },

  // A message to a port of our own comes back as a task of its own, with none of the
  // minimum delay nested timers get.
  web_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function () {
        channel.port1.close();
        wakeUp();
      };
      channel.port2.postMessage(null);
    });
  },

  web_set_integer_scaling: function (on) {
    Module['hostPage'].setIntegerScaling(on !== 0);
  },
  web_offer_default_settings: function (toml) {
    Module['hostPage'].offerDefaultSettings(UTF8ToString(toml));
  },
  web_set_controls: function (json) {
    Module['hostPage'].setControls(UTF8ToString(json));
  },
  web_host_action: function (action, pressed) {
    var names = ['help', 'fullscreen', 'screenshot', 'save-state', 'load-state', 'previous-slot', 'next-slot', 'rewind'];
    Module['hostPage'].hostAction(names[action] || '', pressed !== 0);
  },
  // The save state slots (state_slots.js, through Module.hostPage.states).
  web_state_action: function (action) {
    var names = ['help', 'fullscreen', 'screenshot', 'save-state', 'load-state', 'previous-slot', 'next-slot', 'rewind'];
    Module['hostPage'].states.action(names[action] || '');
  },
  web_take_state_request__deps: ['malloc'],
  web_take_state_request: function (slot, bytes, size, name, nameSize) {
    var r = Module['hostPage'].states.takeRequest();
    if (!r) return -1;
    HEAP32[slot >> 2] = r.slot;
    HEAP32[bytes >> 2] = 0;
    HEAP32[size >> 2] = 0;
    if (r.bytes) {
      var p = _malloc(Math.max(r.bytes.length, 1));
      HEAPU8.set(r.bytes, p);
      HEAP32[bytes >> 2] = p;
      HEAP32[size >> 2] = r.bytes.length;
      stringToUTF8(r.name || '', name, nameSize);
    }
    return { save: 0, load: 1, upload: 2 }[r.kind];
  },
  web_slot_state__deps: ['malloc'],
  web_slot_state: function (slot, size) {
    var state = Module['hostPage'].states.stateOf(slot);
    if (!state) return 0;
    var p = _malloc(state.length);
    HEAPU8.set(state, p);
    HEAP32[size >> 2] = state.length;
    return p;
  },
  web_keep_state: function (slot, bytes, size, rgba, frame) {
    Module['hostPage'].states.keep(slot, HEAPU8.slice(bytes, bytes + size), HEAPU8.slice(rgba, rgba + 160 * 100 * 4),
                                   frame >>> 0);
  },
  web_show_slot: function (slot, note) {
    Module['hostPage'].states.shown(slot, UTF8ToString(note));
  },
  web_set_filter: function (filter) {
    Module['hostPage'].setFilter(['sharp', 'nearest', 'crt'][filter] || 'sharp');
  },
  web_set_picker: function (pad, touch) {
    Module['hostPage'].setPicker(UTF8ToString(pad), UTF8ToString(touch));
  },
  web_set_paused: function (paused) {
    Module['hostPage'].setPaused(paused !== 0);
  },
  web_report: function (kind, text) {
    Module['hostPage'].report(kind === 1 ? 'warning' : 'news', UTF8ToString(text));
  },
  web_state_requested: function () {
    return Module['hostPage'].stateRequested() ? 1 : 0;
  },
  web_set_state: function (json) {
    Module['hostPage'].setState(UTF8ToString(json));
  },
  web_set_dump: function (json) {
    Module['hostPage'].setDump(UTF8ToString(json));
  },
  web_set_timedemo: function (text) {
    Module['hostPage'].setTimedemo(UTF8ToString(text));
  },
  web_ended: function (text, code) {
    Module['hostPage'].ended(UTF8ToString(text), code);
  },
});
