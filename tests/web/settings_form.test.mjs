// SPDX-License-Identifier: MIT
// The settings form's editing of the TOML text (web/settings_form.js), without a browser:
// what it changes, and that it leaves every other line as it was.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import vm from 'node:vm';
import { SOURCE } from './harness.mjs';

const context = vm.createContext({});
vm.runInContext(`${fs.readFileSync(path.join(SOURCE, 'web', 'settings_form.js'), 'utf8')}
globalThis.form = IslesSettingsForm;`, context);
const { read, set } = context.form;

const lines = (...l) => l.join('\n');

describe('a setting written into the text', () => {
  const cases = [
    { name: 'changes the line that sets it, keeping its comment',
      text: lines('[window]', 'filter = "sharp"   # the picture', ''),
      set: ['window', 'filter', '"crt"'], want: lines('[window]', 'filter = "crt"   # the picture', '') },
    { name: 'takes in its commented line in that table, keeping the comment',
      text: lines('[window]', '# integer_scaling = false  # whole blocks', '[keyboard]', '# integer_scaling = false'),
      set: ['window', 'integer_scaling', 'true'],
      want: lines('[window]', 'integer_scaling = true  # whole blocks', '[keyboard]', '# integer_scaling = false') },
    { name: 'goes after the last setting of its table',
      text: lines('[window]', 'filter = "crt"', '# a note', '', '[keys]', 'KeyQ = "Z"'),
      set: ['window', 'integer_scaling', 'true'],
      want: lines('[window]', 'filter = "crt"', 'integer_scaling = true', '# a note', '', '[keys]', 'KeyQ = "Z"') },
    { name: 'goes right under the header of a table without settings',
      text: lines('[keys]', '# "Numpad8" = "Up"', '[controller]'),
      set: ['keys', 'KeyQ', '"Z"'], want: lines('[keys]', 'KeyQ = "Z"', '# "Numpad8" = "Up"', '[controller]') },
    { name: 'makes its table at the end when there is none',
      text: lines('[window]', 'filter = "crt"', '', ''),
      set: ['keys', 'Numpad 8', '"Up"'], want: lines('[window]', 'filter = "crt"', '', '[keys]', '"Numpad 8" = "Up"', '') },
    { name: 'in an empty text', text: '', set: ['keyboard', 'layout', '"label"'], want: lines('[keyboard]', 'layout = "label"', '') },
    { name: 'finds a quoted key by its name',
      text: lines('[keys]', '"KeyQ" = "Z"'), set: ['keys', 'KeyQ', '"N"'], want: lines('[keys]', 'KeyQ = "N"') },
    { name: 'leaves the same key of another table alone',
      text: lines('[controller]', 'a = "Space"', '[keys]'), set: ['keys', 'a', '"I"'],
      want: lines('[controller]', 'a = "Space"', '[keys]', 'a = "I"') },
    { name: 'reads a value with a # inside its quotes as one value',
      text: lines('[window]', 'filter = "#"  # not a filter'), set: ['window', 'filter', '"crt"'],
      want: lines('[window]', 'filter = "crt"  # not a filter') },
    { name: 'takes in a commented binding without the comment on what the old value did',
      text: lines('[keys]', '# "F1" = "help"   # show the controls', '# "F5" = "save-state"'), set: ['keys', 'F1', '"I"'],
      want: lines('[keys]', 'F1 = "I"', '# "F5" = "save-state"') },
    { name: 'changes a binding without the comment on what the old value did',
      text: lines('[controller]', 'a = "Space"   # act'), set: ['controller', 'a', '"I"'], want: lines('[controller]', 'a = "I"') },
    { name: 'takes a setting away', text: lines('[keys]', 'KeyQ = "Z"', 'KeyW = "Up"'), set: ['keys', 'KeyQ', null],
      want: lines('[keys]', 'KeyW = "Up"') },
    { name: 'takes away nothing that is not there', text: lines('[keys]', '# KeyQ = "Z"'), set: ['keys', 'KeyQ', null],
      want: lines('[keys]', '# KeyQ = "Z"') },
    { name: 'quotes a key with a quote or backslash in it', text: '[keys]', set: ['keys', '"\\', '"Z"'],
      want: lines('[keys]', '"\\"\\\\" = "Z"') },
  ];
  for (const c of cases) {
    it(c.name, () => {
      assert.equal(set(c.text, ...c.set), c.want);
    });
  }
});

describe('the settings read from the text', () => {
  it('are those of the lines that set them, table by table', () => {
    const text = lines('# filter = "nearest"', '[window]', 'filter = "crt" # c', 'integer_scaling = true',
      'scale = 3 junk', '[keys]', '"KeyQ" = \'Z\'', '"Numpad\\"8" = "Up"');
    assert.deepEqual(JSON.parse(JSON.stringify(read(text).tables)),
      { window: { filter: 'crt', integer_scaling: 'true' }, keys: { KeyQ: 'Z', 'Numpad"8': 'Up' } });
  });

  it('as the default text states them, commented', () => {
    const text = lines('[window]', '# integer_scaling = false      # whole blocks', '# (a note = not a setting)', '[keyboard]',
      '# layout = "label"');
    assert.deepEqual(JSON.parse(JSON.stringify(read(text, true).tables)),
      { window: { integer_scaling: 'false' }, keyboard: { layout: 'label' } });
  });
});
