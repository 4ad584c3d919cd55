// SPDX-License-Identifier: MIT
// PC keyboard scan codes (set 1) by key: the names the input scripts use, the bytes of a
// press or a release, and the US-layout key for each printable character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace isles {

// A key as the keyboard controller reports it: its make code, and whether the 0xE0 prefix
// comes before its make and break codes (the cursor block, right Ctrl and Alt, keypad Enter).
struct KeyCode {
  uint8_t make = 0;
  bool extended = false;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// The one or two bytes of one key event.
struct KeyBytes {
  std::array<uint8_t, 2> bytes{};
  uint8_t size = 0;
  const uint8_t* begin() const { return bytes.data(); }
  const uint8_t* end() const { return bytes.data() + size; }
};

inline constexpr uint8_t ExtendedPrefix = 0xE0;
inline constexpr uint8_t BreakBit = 0x80;
inline constexpr KeyCode LeftShiftKey{0x2A, false};

// The bytes of a press (make code) or a release (make code + 0x80), with the prefix first
// for an extended key.
KeyBytes keyBytes(KeyCode key, bool released);

// A key by its script name (Esc, 1, A, LShift, F12, KP7, PageUp, ...), case-insensitive.
std::optional<KeyCode> keyByName(std::string_view name);

// The script name of a key (the first, where two names share a key); nullopt for a key
// scripts have no name for.
std::optional<std::string_view> keyName(KeyCode key);

// The key that types a printable ASCII character on a US layout, and whether Shift is held
// for it. Space is the space bar; nothing else outside 0x20..0x7E has a key.
struct TypedKey {
  KeyCode key;
  bool shift = false;
};
std::optional<TypedKey> keyForCharacter(char c);

}  // namespace isles
