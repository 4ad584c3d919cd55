// SPDX-License-Identifier: MIT
// The BIOS: setting the video mode, and the handlers that own the timer and keyboard
// vectors until the program replaces them (a tick counter, and the keyboard's make codes
// turned into character codes in a small buffer).
#include "pc/pc.h"
#include "pc/ports.h"

namespace isles {

namespace {

using ports::CrtcStartHigh;
using ports::CrtcStartLow;
using ports::EndOfInterrupt;
using ports::InterruptController;
using ports::KeyboardData;

constexpr uint8_t TextMode = 0x03;

// --- the BIOS keyboard translation, US layout ---

constexpr uint8_t ExtendedPrefix = 0xE0;
constexpr uint8_t BreakBit = 0x80;
constexpr uint8_t LeftShift = 0x2A;
constexpr uint8_t RightShift = 0x36;

struct KeyTable {
  std::array<uint8_t, 0x3A> normal{};
  std::array<uint8_t, 0x3A> shifted{};
};

constexpr KeyTable makeKeyTable() {
  KeyTable t;
  const auto row = [&t](uint8_t first, std::string_view normal, std::string_view shifted) {
    for (size_t i = 0; i < normal.size(); ++i) {
      t.normal[first + i] = static_cast<uint8_t>(normal[i]);
      t.shifted[first + i] = static_cast<uint8_t>(shifted[i]);
    }
  };
  row(0x01, "\x1B", "\x1B");
  row(0x02, "1234567890-=\b\t", "!@#$%^&*()_+\b\t");
  row(0x10, "qwertyuiop[]\r", "QWERTYUIOP{}\r");
  row(0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~");
  row(0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?");
  row(0x37, "*", "*");
  row(0x39, " ", " ");
  return t;
}

constexpr KeyTable Keys = makeKeyTable();

// Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete: on the keypad, or
// with the 0xE0 prefix in the separate cursor block.
bool isCursorKey(uint8_t scan) {
  return (scan >= 0x47 && scan <= 0x49) || scan == 0x4B || scan == 0x4D || (scan >= 0x4F && scan <= 0x53);
}

bool isFunctionKey(uint8_t scan) { return (scan >= 0x3B && scan <= 0x44) || scan == 0x57 || scan == 0x58; }

// The buffer entry a make code gives: character code in the low byte, scan code in the high
// byte; a key without a character has character code 0. Modifiers and unknown codes give none.
std::optional<uint16_t> translateMake(uint8_t scan, bool extended, bool shift) {
  const auto entry = [scan](uint8_t character) { return static_cast<uint16_t>((scan << 8) | character); };
  if (extended) {
    if (scan == 0x1C) return entry('\r');  // keypad Enter
    if (scan == 0x35) return entry('/');   // keypad slash
    if (isCursorKey(scan)) return entry(0);
    return std::nullopt;  // right Ctrl and Alt, the keyboard's fake shifts
  }
  if (scan < Keys.normal.size()) {
    const uint8_t character = shift ? Keys.shifted[scan] : Keys.normal[scan];
    if (character != 0) return entry(character);
  }
  if (scan == 0x4A) return entry('-');  // keypad minus
  if (scan == 0x4E) return entry('+');  // keypad plus
  if (isCursorKey(scan) || isFunctionKey(scan)) return entry(0);
  return std::nullopt;
}

}  // namespace

void Pc::biosSetMode(uint8_t mode) {
  if (mode != GraphicsMode && mode != TextMode) return;  // no other mode is modelled
  state_.videoMode = mode;
  state_.crtc[CrtcStartHigh] = 0;
  state_.crtc[CrtcStartLow] = 0;
  if (mode == GraphicsMode) videoMemory_.fill(0);
}

void Pc::biosTimerHandler() {
  ++state_.biosTicks;
  out(InterruptController, EndOfInterrupt);
}

void Pc::biosKeyboardHandler() {
  const uint8_t code = in(KeyboardData);
  if (code == ExtendedPrefix) {
    state_.extendedPrefix = true;
  } else {
    const bool extended = state_.extendedPrefix;
    state_.extendedPrefix = false;
    const uint8_t scan = code & static_cast<uint8_t>(~BreakBit);
    const bool released = (code & BreakBit) != 0;
    // With the prefix, 0x2A and 0x36 are the keyboard's fake shifts around cursor keys.
    if (!extended && (scan == LeftShift || scan == RightShift)) {
      (scan == LeftShift ? state_.shiftLeft : state_.shiftRight) = !released;
    } else if (!released) {
      if (const auto key = translateMake(scan, extended, state_.shiftLeft || state_.shiftRight)) {
        biosStoreKey(*key);
      }
    }
  }
  out(InterruptController, EndOfInterrupt);
}

void Pc::biosStoreKey(uint16_t key) {
  if (state_.biosKeyCount == BiosKeyBufferSize) return;  // full: the key is lost
  state_.biosKeys[(state_.biosKeyHead + state_.biosKeyCount) % BiosKeyBufferSize] = key;
  ++state_.biosKeyCount;
}

}  // namespace isles
