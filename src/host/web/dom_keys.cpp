// SPDX-License-Identifier: MIT
#include "host/web/dom_keys.h"

#include <array>
#include <cctype>

namespace isles {

namespace {

// A key of the table: its KeyboardEvent.code, SDL's name of it, and the PC key it sends,
// by the name input scripts give it, or as a make code for the keys scripts have no name
// for.
struct DomKey {
  // Not unique: Backslash has two entries, one for each SDL name.
  std::string_view code;
  std::string_view sdlName;
  // When this is set, pcKey is ignored; when it is empty, pcKey must be filled in.
  std::string_view pcName;
  // The second value marks a key sent after the 0xE0 prefix, as in {0x35, true} for NumpadDivide.
  KeyCode pcKey{};
};

// clang-format off
constexpr auto DomKeys = std::to_array<DomKey>({
    {"Escape", "Escape", "Esc"},
    {"Digit1", "1", "1"}, {"Digit2", "2", "2"}, {"Digit3", "3", "3"}, {"Digit4", "4", "4"},
    {"Digit5", "5", "5"}, {"Digit6", "6", "6"}, {"Digit7", "7", "7"}, {"Digit8", "8", "8"},
    {"Digit9", "9", "9"}, {"Digit0", "0", "0"},
    {"Minus", "-", "Minus"}, {"Equal", "=", "Equals"}, {"Backspace", "Backspace", "Backspace"},
    {"Tab", "Tab", "Tab"},
    {"KeyQ", "Q", "Q"}, {"KeyW", "W", "W"}, {"KeyE", "E", "E"}, {"KeyR", "R", "R"}, {"KeyT", "T", "T"},
    {"KeyY", "Y", "Y"}, {"KeyU", "U", "U"}, {"KeyI", "I", "I"}, {"KeyO", "O", "O"}, {"KeyP", "P", "P"},
    {"BracketLeft", "[", "LeftBracket"}, {"BracketRight", "]", "RightBracket"},
    {"Enter", "Return", "Enter"}, {"ControlLeft", "Left Ctrl", "LCtrl"},
    {"KeyA", "A", "A"}, {"KeyS", "S", "S"}, {"KeyD", "D", "D"}, {"KeyF", "F", "F"}, {"KeyG", "G", "G"},
    {"KeyH", "H", "H"}, {"KeyJ", "J", "J"}, {"KeyK", "K", "K"}, {"KeyL", "L", "L"},
    {"Semicolon", ";", "Semicolon"}, {"Quote", "'", "Quote"}, {"Backquote", "`", "Backquote"},
    {"ShiftLeft", "Left Shift", "LShift"},
    // The browser names the key beside Enter on ISO keyboards Backslash as well: it sits
    // where the US backslash is. SDL calls it "#".
    {"Backslash", "\\", "Backslash"}, {"Backslash", "#", "Backslash"},
    {"KeyZ", "Z", "Z"}, {"KeyX", "X", "X"}, {"KeyC", "C", "C"}, {"KeyV", "V", "V"}, {"KeyB", "B", "B"},
    {"KeyN", "N", "N"}, {"KeyM", "M", "M"},
    {"Comma", ",", "Comma"}, {"Period", ".", "Period"}, {"Slash", "/", "Slash"},
    {"ShiftRight", "Right Shift", "RShift"}, {"NumpadMultiply", "Keypad *", "", {0x37}},
    {"AltLeft", "Left Alt", "LAlt"}, {"Space", "Space", "Space"}, {"CapsLock", "CapsLock", "CapsLock"},
    {"F1", "F1", "F1"}, {"F2", "F2", "F2"}, {"F3", "F3", "F3"}, {"F4", "F4", "F4"}, {"F5", "F5", "F5"},
    {"F6", "F6", "F6"}, {"F7", "F7", "F7"}, {"F8", "F8", "F8"}, {"F9", "F9", "F9"}, {"F10", "F10", "F10"},
    {"NumLock", "Numlock", "", {0x45}}, {"ScrollLock", "ScrollLock", "", {0x46}},
    {"Numpad7", "Keypad 7", "KP7"}, {"Numpad8", "Keypad 8", "KP8"}, {"Numpad9", "Keypad 9", "KP9"},
    {"NumpadSubtract", "Keypad -", "", {0x4A}},
    {"Numpad4", "Keypad 4", "KP4"}, {"Numpad5", "Keypad 5", "KP5"}, {"Numpad6", "Keypad 6", "KP6"},
    {"NumpadAdd", "Keypad +", "", {0x4E}},
    {"Numpad1", "Keypad 1", "KP1"}, {"Numpad2", "Keypad 2", "KP2"}, {"Numpad3", "Keypad 3", "KP3"},
    {"Numpad0", "Keypad 0", "KP0"}, {"NumpadDecimal", "Keypad .", "", {0x53}},
    // The extra key of ISO keyboards, left of Z; SDL gives it no name.
    {"IntlBackslash", "", "", {0x56}},
    {"F11", "F11", "F11"}, {"F12", "F12", "F12"},
    // The keys that came with the enhanced keyboard: sent after the 0xE0 prefix.
    {"NumpadEnter", "Keypad Enter", "KPEnter"}, {"ControlRight", "Right Ctrl", "RCtrl"},
    {"NumpadDivide", "Keypad /", "", {0x35, true}}, {"AltRight", "Right Alt", "RAlt"},
    {"Home", "Home", "Home"}, {"ArrowUp", "Up", "Up"}, {"PageUp", "PageUp", "PageUp"},
    {"ArrowLeft", "Left", "Left"}, {"ArrowRight", "Right", "Right"}, {"End", "End", "End"},
    {"ArrowDown", "Down", "Down"}, {"PageDown", "PageDown", "PageDown"},
    {"Insert", "Insert", "Insert"}, {"Delete", "Delete", "Delete"},
    {"MetaLeft", "Left GUI", "", {0x5B, true}}, {"MetaRight", "Right GUI", "", {0x5C, true}},
    {"ContextMenu", "Application", "", {0x5D, true}},
});
// clang-format on

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which bytes above 0x7F would be
    // where char is signed; hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Picks between the two ways an entry gives its key. A name is looked up on each call, and
// whatever keyByName answers is passed on as it is.
std::optional<KeyCode> pcKeyOf(const DomKey& k) { return k.pcName.empty() ? k.pcKey : keyByName(k.pcName); }

}  // namespace

// Matches the code exactly, case included, unlike domCodeForName. The first entry wins, which is
// harmless for the two Backslash entries because both send the same key.
std::optional<KeyCode> keyForDomCode(std::string_view code) {
  for (const DomKey& k : DomKeys) {
    if (k.code == code) return pcKeyOf(k);
  }
  return std::nullopt;
}

// Takes either naming, in any case: "return" and "enter" both give Enter, and "left ctrl" gives
// ControlLeft. The view returned points into the table's string literals, so it stays valid for
// the whole run.
std::optional<std::string_view> domCodeForName(std::string_view name) {
  // IntlBackslash has an empty SDL name, so without this check an empty name would match it.
  if (name.empty()) return std::nullopt;
  for (const DomKey& k : DomKeys) {
    if (equalsIgnoringCase(k.code, name) || equalsIgnoringCase(k.sdlName, name)) return k.code;
  }
  return std::nullopt;
}

// Works from the character a key is labelled with, not from its position. Only the key is
// returned; whether the character needs Shift is dropped.
std::optional<KeyCode> keyForDomLabel(std::string_view label) {
  // Longer labels name a key rather than a character, as "Enter" does. A non-ASCII letter in UTF-8
  // takes several bytes and is turned away here too.
  if (label.size() != 1) return std::nullopt;
  const char c = label[0];
  // Leaves printable ASCII, space included. A byte above 0x7F fails one test or the other,
  // depending on whether char is signed.
  if (c < 0x20 || c >= 0x7F) return std::nullopt;
  const std::optional<TypedKey> typed = keyForCharacter(c);
  if (!typed) return std::nullopt;
  return typed->key;
}

// Lists the codes in table order, each one once.
std::vector<std::string_view> domCodes() {
  std::vector<std::string_view> out;
  for (const DomKey& k : DomKeys) {
    // Compares with the last code only, so entries that share a code must stay next to each other
    // in the table, as the two for Backslash do. The empty test comes first because back() needs
    // an element.
    if (out.empty() || out.back() != k.code) out.push_back(k.code);
  }
  return out;
}

// Searches backwards: it finds the code's PC key, then tries characters until one types that key
// without Shift. Nullopt means an unknown code or a key that no such character types.
std::optional<char> usLabelOfDomCode(std::string_view code) {
  const std::optional<KeyCode> key = keyForDomCode(code);
  if (!key) return std::nullopt;
  // Starts after the space, so a blank is never given as a label. The loop ends when c reaches
  // 0x7F, which a signed char can still hold.
  for (char c = 0x21; c < 0x7F; ++c) {
    const std::optional<TypedKey> typed = keyForCharacter(c);
    // The shift test matters because characters are tried in ASCII order: '!' comes before '1',
    // and a shifted character must not be taken for the key's plain label.
    if (typed && !typed->shift && typed->key == *key) return c;
  }
  return std::nullopt;
}

}  // namespace isles
