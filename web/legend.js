// The controls beside the picture, as the program gives them (web_set_controls): every
// action with the keys and the controller's controls that do it now, the game's first,
// then the page's own. Keys named by their place (KeyboardEvent.code) are shown by what
// they type on the player's keyboard where the browser tells, else by a US keyboard's label.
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

  // What the player sees of one key's name: a KeyboardEvent.code as the key's label,
  // anything else (a letter, "Alt+Enter", "F1") as it is.
  function keyName(name, layoutMap) {
    const alt = /^Alt\+(.+)$/.exec(name);
    if (alt) return `Alt+${keyName(alt[1], layoutMap)}`;
    const typed = layoutMap && layoutMap.get(name);
    if (typed && typed.trim() !== '') return typed.length === 1 ? typed.toUpperCase() : typed;
    let m;
    if ((m = /^Key([A-Z])$/.exec(name))) return m[1];
    if ((m = /^Digit(\d)$/.exec(name))) return m[1];
    if ((m = /^Numpad(\d)$/.exec(name))) return `Keypad ${m[1]}`;
    return CODE_NAMES[name] ?? name;
  }

  // "KeyZ, Numpad1" as keys for a row; the names stay what they were, each shown as a key.
  function keysCell(text, layoutMap) {
    const cell = document.createElement('span');
    cell.className = 'keys';
    const names = text.split(/\s*,\s*/).filter((n) => n !== '');
    names.forEach((name, i) => {
      if (i > 0) cell.append(' ');
      const kbd = document.createElement('kbd');
      kbd.textContent = keyName(name, layoutMap);
      kbd.dataset.name = name;
      cell.append(kbd);
    });
    return cell;
  }

  function row(r, layoutMap) {
    const item = document.createElement('li');
    const action = document.createElement('span');
    action.className = 'action';
    action.textContent = r.action;
    const controller = document.createElement('span');
    controller.className = 'controller';
    controller.textContent = r.controller;
    item.append(action, keysCell(r.keys, layoutMap), controller);
    return item;
  }

  // `panel`: {game: [{action, keys, controller}], host: [...]}.
  function render(panel, layoutMap, lists) {
    lists.game.replaceChildren(...panel.game.map((r) => row(r, layoutMap)));
    lists.host.replaceChildren(...panel.host.map((r) => row(r, layoutMap)));
  }

  return { render, keyName };
})();
