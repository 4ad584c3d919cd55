// SPDX-License-Identifier: MIT
#include "host/common/key_codes.h"

#include <cctype>

namespace isles {

namespace {

// Translates between key names, typed characters and the bytes a key gives when pressed or
// released. Constant tables hold the make codes, and the lookups search them without changing any
// state. A name or a character leads to a KeyCode, which keyBytes then turns into one or two
// bytes. A lookup that finds nothing gives nullopt and leaves it to the caller to refuse the
// input. For a character the result also says whether Shift is needed, but pressing and releasing
// Shift is the caller's part.
struct NamedKey {
  std::string_view name;
  KeyCode key;
};

// clang-format off
constexpr auto NamedKeys = std::to_array<NamedKey>({
    {"Esc", {0x01}},
    {"1", {0x02}}, {"2", {0x03}}, {"3", {0x04}}, {"4", {0x05}}, {"5", {0x06}},
    {"6", {0x07}}, {"7", {0x08}}, {"8", {0x09}}, {"9", {0x0A}}, {"0", {0x0B}},
    {"Minus", {0x0C}}, {"Equals", {0x0D}}, {"Backspace", {0x0E}}, {"Tab", {0x0F}},
    {"Q", {0x10}}, {"W", {0x11}}, {"E", {0x12}}, {"R", {0x13}}, {"T", {0x14}},
    {"Y", {0x15}}, {"U", {0x16}}, {"I", {0x17}}, {"O", {0x18}}, {"P", {0x19}},
    {"LeftBracket", {0x1A}}, {"RightBracket", {0x1B}}, {"Enter", {0x1C}}, {"LCtrl", {0x1D}},
    {"A", {0x1E}}, {"S", {0x1F}}, {"D", {0x20}}, {"F", {0x21}}, {"G", {0x22}},
    {"H", {0x23}}, {"J", {0x24}}, {"K", {0x25}}, {"L", {0x26}},
    {"Semicolon", {0x27}}, {"Quote", {0x28}}, {"Backquote", {0x29}}, {"LShift", {0x2A}},
    {"Backslash", {0x2B}},
    {"Z", {0x2C}}, {"X", {0x2D}}, {"C", {0x2E}}, {"V", {0x2F}}, {"B", {0x30}},
    {"N", {0x31}}, {"M", {0x32}},
    {"Comma", {0x33}}, {"Period", {0x34}}, {"Slash", {0x35}}, {"RShift", {0x36}},
    {"LAlt", {0x38}}, {"Space", {0x39}}, {"CapsLock", {0x3A}},
    {"F1", {0x3B}}, {"F2", {0x3C}}, {"F3", {0x3D}}, {"F4", {0x3E}}, {"F5", {0x3F}},
    {"F6", {0x40}}, {"F7", {0x41}}, {"F8", {0x42}}, {"F9", {0x43}}, {"F10", {0x44}},
    {"F11", {0x57}}, {"F12", {0x58}},
    {"KP7", {0x47}}, {"KP8", {0x48}}, {"KP9", {0x49}},
    {"KP4", {0x4B}}, {"KP5", {0x4C}}, {"KP6", {0x4D}},
    {"KP1", {0x4F}}, {"KP2", {0x50}}, {"KP3", {0x51}}, {"KP0", {0x52}},
    {"Up", {0x48, true}}, {"Down", {0x50, true}}, {"Left", {0x4B, true}}, {"Right", {0x4D, true}},
    {"Home", {0x47, true}}, {"End", {0x4F, true}}, {"PageUp", {0x49, true}},
    {"PageDown", {0x51, true}}, {"Insert", {0x52, true}}, {"Delete", {0x53, true}},
    {"RCtrl", {0x1D, true}}, {"RAlt", {0x38, true}}, {"KPEnter", {0x1C, true}},
});
// clang-format on

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Made unsigned first because std::tolower is undefined for a negative char, which a byte of
    // 0x80 or above may be.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (std::tolower(ca) != std::tolower(cb)) return false;
  }
  return true;
}

// The unshifted and shifted characters of the keys that type something, US layout.
struct CharacterKey {
  char plain;
  char shifted;
  // One key serves both characters; only the Shift state tells them apart.
  uint8_t make;
};

// clang-format off
constexpr auto SymbolKeys = std::to_array<CharacterKey>({
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27},
    {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34},
    {'/', '?', 0x35},
});
// clang-format on

// Make codes of the letters a to z.
constexpr std::array<uint8_t, 26> LetterKeys{0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

KeyBytes keyBytes(KeyCode key, bool released) {
  KeyBytes out;
  // The prefix must come before the make code, and `size` counts the bytes filled, so an extended
  // key gives two bytes and any other key one.
  if (key.extended) out.bytes[out.size++] = ExtendedPrefix;
  // A release changes the make code only; the prefix of an extended key is the same both ways.
  out.bytes[out.size++] = released ? static_cast<uint8_t>(key.make | BreakBit) : key.make;
  return out;
}

std::optional<KeyCode> keyByName(std::string_view name) {
  for (const NamedKey& k : NamedKeys) {
    if (equalsIgnoringCase(k.name, name)) return k.key;
  }
  return std::nullopt;
}

std::optional<std::string_view> keyName(KeyCode key) {
  for (const NamedKey& k : NamedKeys) {
    // The whole KeyCode is compared because make codes repeat in the table: 0x48 is KP8, and Up
    // when extended.
    if (k.key == key) return k.name;
  }
  return std::nullopt;
}

std::optional<TypedKey> keyForCharacter(char c) {
  if (c == ' ') return TypedKey{{0x39}, false};
  // LetterKeys follows the alphabet, not the keyboard: 'c' is at index 2, which holds 0x2E.
  if (c >= 'a' && c <= 'z') return TypedKey{{LetterKeys[static_cast<size_t>(c - 'a')]}, false};
  // Capitals use the same entry with Shift, so 'C' is 0x2E with shift true.
  if (c >= 'A' && c <= 'Z') return TypedKey{{LetterKeys[static_cast<size_t>(c - 'A')]}, true};
  for (const CharacterKey& k : SymbolKeys) {
    // Digits are found here too: '1' gives 0x02 without Shift and '!' gives 0x02 with it.
    if (c == k.plain) return TypedKey{{k.make}, false};
    if (c == k.shifted) return TypedKey{{k.make}, true};
  }
  // Reached for control characters, tab among them, and for bytes outside ASCII.
  return std::nullopt;
}

}  // namespace isles
