// SPDX-License-Identifier: MIT
// The settings dialog: the common settings as a form over the TOML text the program
// reads, which stays the one source: the form shows what the text says and writes its
// changes into the text, line by line, leaving every other line as it was.
'use strict';

const IslesSettingsForm = (() => {
  // ------------------------------------------------------------ the text, line by line

  const BARE_KEY = /^[A-Za-z0-9_-]+$/;

  // A TOML key or value at the start of `s`: [text, rest] or null. Strings in double
  // quotes (with the escapes a key name needs), in single quotes, bare keys and words.
  function token(s) {
    if (s.startsWith('"')) {
      let out = '';
      for (let i = 1; i < s.length; ++i) {
        const c = s[i];
        if (c === '"') return [out, s.slice(i + 1), 'string'];
        if (c === '\\' && i + 1 < s.length) {
          const n = s[++i];
          out += { n: '\n', t: '\t', '"': '"', '\\': '\\' }[n] ?? `\\${n}`;
        } else {
          out += c;
        }
      }
      return null;
    }
    if (s.startsWith("'")) {
      const end = s.indexOf("'", 1);
      return end < 0 ? null : [s.slice(1, end), s.slice(end + 1), 'string'];
    }
    const m = /^[A-Za-z0-9_.+-]+/.exec(s);
    return m ? [m[0], s.slice(m[0].length), 'word'] : null;
  }

  // One line: {table} for a table's header, {key, value, kind} for a setting (kind
  // 'string' or 'word': true, false, a number), else null. A commented setting ("# key =
  // value") counts when `commented`, as the default text states its defaults so.
  function parseLine(line, commented = false) {
    let s = line.trim();
    const header = /^\[\s*([A-Za-z0-9_-]+)\s*\]\s*(#.*)?$/.exec(s);
    if (header) return { table: header[1] };
    if (commented) {
      if (!s.startsWith('#')) return null;
      s = s.replace(/^#+\s*/, '');
    }
    if (s === '' || s.startsWith('#')) return null;
    const key = token(s);
    if (!key) return null;
    const rest = key[1].trimStart();
    if (!rest.startsWith('=')) return null;
    const value = token(rest.slice(1).trimStart());
    if (!value) return null;
    const after = value[1].trim();
    if (after !== '' && !after.startsWith('#')) return null;
    // What follows the value (its comment), as it was written.
    return { key: key[0], value: value[0], kind: value[2], tail: after === '' ? '' : value[1].trimEnd() };
  }

  // The settings a text sets: {table: {key: value}} (values as strings), each with the
  // line it is on in `lines`.
  function read(text, commented = false) {
    const tables = {};
    const at = {};
    let table = '';
    text.split('\n').forEach((line, i) => {
      const p = parseLine(line, commented);
      if (!p) return;
      if (p.table !== undefined) {
        table = p.table;
        return;
      }
      (tables[table] ??= {})[p.key] = p.value;
      (at[table] ??= {})[p.key] = i;
    });
    return { tables, at };
  }

  function quoted(s) {
    return `"${s.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;
  }

  function keyText(key) {
    return BARE_KEY.test(key) ? key : quoted(key);
  }

  // The tables of bindings, whose comments say what the value does.
  const BINDINGS = new Set(['keys', 'controller']);

  // `text` with `key` of `table` set to `value` (TOML as written: '"sharp"', 'true'), or
  // taken out when `value` is null. A setting that is there is changed in its line (its
  // comment kept); else a commented line of it in that table is taken in; else it goes
  // at the end of the table, or of the text in a new table. A binding's comment goes with
  // its old value.
  function set(text, table, key, value) {
    const comment = (tail) => (BINDINGS.has(table) ? '' : tail);
    const lines = text.split('\n');
    let current = '';
    let commentedAt = -1;
    let commentedTail = '';
    let tableEnd = -1;  // the line after the table's last setting
    for (let i = 0; i < lines.length; ++i) {
      const p = parseLine(lines[i]);
      if (p && p.table !== undefined) {
        current = p.table;
        if (current === table && tableEnd < 0) tableEnd = i + 1;
        continue;
      }
      if (current !== table) continue;
      if (p && p.key === key) {
        if (value === null) {
          lines.splice(i, 1);
        } else {
          lines[i] = `${keyText(key)} = ${value}${comment(p.tail)}`;
        }
        return lines.join('\n');
      }
      if (p) tableEnd = i + 1;
      const c = parseLine(lines[i], true);
      if (c && c.key === key && commentedAt < 0) {
        commentedAt = i;
        commentedTail = c.tail;
      }
    }
    if (value === null) return text;
    const line = `${keyText(key)} = ${value}`;
    if (commentedAt >= 0) {
      lines.splice(commentedAt, 1, line + comment(commentedTail));
    } else if (tableEnd >= 0) {
      lines.splice(tableEnd, 0, line);
    } else {
      while (lines.length > 0 && lines[lines.length - 1].trim() === '') lines.pop();
      if (lines.length > 0) lines.push('');
      lines.push(`[${table}]`, line, '');
    }
    return lines.join('\n');
  }

  // ------------------------------------------------------------ the form

  // `elements`: the dialog's controls (index.html); `page`: what the form asks of the page
  // (defaultText(), bindable(): [{action, key}], keyName(code)).
  function attach(elements, page) {
    const { text, layout, filter, integer, unfocused, action, press, list } = elements;
    const fields = [layout, filter, integer, unfocused];
    let listening = false;

    function value(tables, table, key) {
      return tables[table] ? tables[table][key] : undefined;
    }

    // The form as the text says, the defaults where it says nothing.
    function refresh() {
      const { tables } = read(text.value);
      const defaults = read(page.defaultText(), true).tables;
      for (const field of fields) {
        const v = value(tables, field.dataset.table, field.dataset.key) ?? value(defaults, field.dataset.table, field.dataset.key);
        if (field.type === 'checkbox') {
          field.checked = v === 'true';
        } else if (v !== undefined && [...field.options].some((o) => o.value === v)) {
          field.value = v;
        } else if (v !== undefined) {
          field.value = '';  // a value the form has no choice for: the text says which
        }
      }
      const bound = tables.keys ?? {};
      list.replaceChildren(...Object.entries(bound).map(([key, pc]) => {
        const item = document.createElement('li');
        const what = page.bindable().find((b) => b.key.toLowerCase() === pc.toLowerCase());
        item.textContent = `${page.keyName(key)}: ${what ? what.action : pc} `;
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.textContent = 'Take away';
        remove.dataset.key = key;
        remove.addEventListener('click', () => edit('keys', key, null));
        item.append(remove);
        return item;
      }));
    }

    function edit(table, key, v) {
      text.value = set(text.value, table, key, v);
      refresh();
    }

    for (const field of fields) {
      field.addEventListener('change', () => {
        const v = field.type === 'checkbox' ? String(field.checked) : quoted(field.value);
        edit(field.dataset.table, field.dataset.key, v);
      });
    }
    text.addEventListener('input', refresh);

    function fillActions() {
      const chosen = action.value;
      action.replaceChildren(...page.bindable().map((b) => {
        const option = document.createElement('option');
        option.value = b.key;
        option.textContent = b.action;
        return option;
      }));
      if ([...action.options].some((o) => o.value === chosen)) action.value = chosen;
    }

    function stopListening() {
      listening = false;
      press.textContent = 'Press a key…';
      press.setAttribute('aria-pressed', 'false');
    }

    press.addEventListener('click', () => {
      if (listening) {
        stopListening();
        return;
      }
      listening = true;
      press.textContent = 'Now press the key (Esc: none)';
      press.setAttribute('aria-pressed', 'true');
    });
    // The key is taken by its place, which names it in either layout. Its release must not
    // press the button again (Space and Enter would).
    let taken = '';
    press.addEventListener('keydown', (e) => {
      if (!listening) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.code !== 'Escape' && e.code !== '' && action.value) edit('keys', e.code, quoted(action.value));
      taken = e.code;
      stopListening();
    });
    press.addEventListener('keyup', (e) => {
      if (e.code !== taken) return;
      taken = '';
      e.preventDefault();
    });
    press.addEventListener('blur', stopListening);

    return {
      // The dialog opens on `value`, at its top.
      open(value) {
        text.value = value;
        fillActions();
        refresh();
        stopListening();
        text.setSelectionRange(0, 0);
        text.scrollTop = 0;
      },
      refresh() {
        fillActions();
        refresh();
      },
    };
  }

  return { read, set, parseLine, attach };
})();
