// SPDX-License-Identifier: MIT
// The controls beside the picture, as the program gives them (web_set_controls): every
// action with the keys and the controller's controls that do it now, the game's first,
// then the page's own. By position, a key is shown by what it types on the player's
// keyboard where the browser tells, else by a US keyboard's label.
'use strict';

const IslesLegend = (() => {
  const CODE_NAMES = {
    ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→', Escape: 'Esc', Space: 'Space',
    Enter: 'Enter', Backspace: 'Backspace', Tab: 'Tab', ShiftLeft: 'Left Shift', ShiftRight: 'Right Shift',
    ControlLeft: 'Left Ctrl', ControlRight: 'Right Ctrl', AltLeft: 'Left Alt', AltRight: 'Right Alt',
    CapsLock: 'Caps Lock', NumpadEnter: 'Keypad Enter', PageUp: 'Page Up', PageDown: 'Page Down',
    Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Semicolon: ';', Quote: "'", Backquote: '`',
    Backslash: '\\', Comma: ',', Period: '.', Slash: '/', IntlBackslash: '<',
    NumpadAdd: 'Keypad +', NumpadSubtract: 'Keypad -', NumpadMultiply: 'Keypad *', NumpadDivide: 'Keypad /',
    NumpadDecimal: 'Keypad .',
  };

  // SDL's names of the keys without a character, as the page shows them.
  const SDL_NAMES = { Up: '↑', Down: '↓', Left: '←', Right: '→', Escape: 'Esc', Return: 'Enter' };
  // The places of a US keyboard's signs, for a key named by its US label.
  const SIGN_CODES = {
    '-': 'Minus', '=': 'Equal', '[': 'BracketLeft', ']': 'BracketRight', ';': 'Semicolon', "'": 'Quote',
    '`': 'Backquote', '\\': 'Backslash', ',': 'Comma', '.': 'Period', '/': 'Slash',
  };

  // The KeyboardEvent.code of the key a US keyboard labels `c`.
  function usPlace(c) {
    if (/^[A-Z]$/.test(c)) return `Key${c}`;
    if (/^[0-9]$/.test(c)) return `Digit${c}`;
    return SIGN_CODES[c];
  }

  // What the player sees of one key's name: a KeyboardEvent.code as the key's label,
  // anything else (a letter, "Alt+Enter", "F1") as it is. By position (`byPlace`) a key
  // named by its US label is the key in that place, shown by what it types here.
  function keyName(name, layoutMap, byPlace = false) {
    const alt = /^Alt\+(.+)$/.exec(name);
    if (alt) return `Alt+${keyName(alt[1], layoutMap, byPlace)}`;
    if (byPlace && name.length === 1 && usPlace(name)) name = usPlace(name);
    const typed = layoutMap && layoutMap.get(name);
    if (typed && typed.trim() !== '') return typed.length === 1 ? typed.toUpperCase() : typed;
    let m;
    if ((m = /^Key([A-Z])$/.exec(name))) return m[1];
    if ((m = /^Digit(\d)$/.exec(name))) return m[1];
    if ((m = /^Numpad(\d)$/.exec(name))) return `Keypad ${m[1]}`;
    return CODE_NAMES[name] ?? SDL_NAMES[name] ?? name;
  }

  // "KeyZ, Numpad1" as keys for a row; the names stay what they were, each shown as a key.
  function keysCell(text, layoutMap, byPlace) {
    const cell = document.createElement('span');
    cell.className = 'keys';
    const names = text.split(/\s*,\s*/).filter((n) => n !== '');
    names.forEach((name, i) => {
      if (i > 0) cell.append(' ');
      const kbd = document.createElement('kbd');
      kbd.textContent = keyName(name, layoutMap, byPlace);
      kbd.dataset.name = name;
      cell.append(kbd);
    });
    return cell;
  }

  function row(r, layoutMap, byPlace) {
    const item = document.createElement('li');
    const action = document.createElement('span');
    action.className = 'action';
    action.textContent = r.action;
    const controller = document.createElement('span');
    controller.className = 'controller';
    controller.textContent = r.controller;
    item.append(action, keysCell(r.keys, layoutMap, byPlace), controller);
    return item;
  }

  // `panel`: {layout: "label" or "position", game: [{action, keys, controller}], host: [...]}.
  function render(panel, layoutMap, lists) {
    const byPlace = panel.layout === 'position';
    lists.game.replaceChildren(...panel.game.map((r) => row(r, layoutMap, byPlace)));
    lists.host.replaceChildren(...panel.host.map((r) => row(r, layoutMap, byPlace)));
  }

  return { render, keyName };
})();
