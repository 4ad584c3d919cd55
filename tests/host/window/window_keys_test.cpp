// SPDX-License-Identifier: MIT
// The window host's own code: its key table and its refusal without a display. What it
// does on a real display is tested under Xvfb through the program (tests/programs/window_program_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/key_codes.h"
#include "host/window/keyboard.h"
#include "host/window/window_host.h"

namespace isles {
namespace {

// Checks the table from SDL scancodes to the keys of the input script, the bytes a press and a
// release send, and the window host's refusal to start. The first two tests only call lookup
// functions. The last one changes the environment, which the whole process shares, and so puts it
// back before it ends.
TEST(WindowKeys, ScancodesGiveTheKeysOfTheScriptNames) {
  // clang-format off
  const std::vector<std::pair<SDL_Scancode, const char*>> keys{
      {SDL_SCANCODE_ESCAPE, "Esc"},       {SDL_SCANCODE_1, "1"},
      {SDL_SCANCODE_0, "0"},              {SDL_SCANCODE_MINUS, "Minus"},
      {SDL_SCANCODE_EQUALS, "Equals"},    {SDL_SCANCODE_BACKSPACE, "Backspace"},
      {SDL_SCANCODE_TAB, "Tab"},          {SDL_SCANCODE_Q, "Q"},
      {SDL_SCANCODE_P, "P"},              {SDL_SCANCODE_LEFTBRACKET, "LeftBracket"},
      {SDL_SCANCODE_RIGHTBRACKET, "RightBracket"}, {SDL_SCANCODE_RETURN, "Enter"},
      {SDL_SCANCODE_LCTRL, "LCtrl"},      {SDL_SCANCODE_A, "A"},
      {SDL_SCANCODE_L, "L"},              {SDL_SCANCODE_SEMICOLON, "Semicolon"},
      {SDL_SCANCODE_APOSTROPHE, "Quote"}, {SDL_SCANCODE_GRAVE, "Backquote"},
      {SDL_SCANCODE_LSHIFT, "LShift"},    {SDL_SCANCODE_BACKSLASH, "Backslash"},
      {SDL_SCANCODE_Z, "Z"},              {SDL_SCANCODE_M, "M"},
      {SDL_SCANCODE_COMMA, "Comma"},      {SDL_SCANCODE_PERIOD, "Period"},
      {SDL_SCANCODE_SLASH, "Slash"},      {SDL_SCANCODE_RSHIFT, "RShift"},
      {SDL_SCANCODE_LALT, "LAlt"},        {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_CAPSLOCK, "CapsLock"}, {SDL_SCANCODE_F1, "F1"},
      {SDL_SCANCODE_F10, "F10"},          {SDL_SCANCODE_F11, "F11"},
      {SDL_SCANCODE_F12, "F12"},          {SDL_SCANCODE_KP_0, "KP0"},
      {SDL_SCANCODE_KP_5, "KP5"},         {SDL_SCANCODE_KP_9, "KP9"},
      {SDL_SCANCODE_UP, "Up"},            {SDL_SCANCODE_DOWN, "Down"},
      {SDL_SCANCODE_LEFT, "Left"},        {SDL_SCANCODE_RIGHT, "Right"},
      {SDL_SCANCODE_HOME, "Home"},        {SDL_SCANCODE_END, "End"},
      {SDL_SCANCODE_PAGEUP, "PageUp"},    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
      {SDL_SCANCODE_INSERT, "Insert"},    {SDL_SCANCODE_DELETE, "Delete"},
      {SDL_SCANCODE_RCTRL, "RCtrl"},      {SDL_SCANCODE_RALT, "RAlt"},
      {SDL_SCANCODE_KP_ENTER, "KPEnter"},
  };
  // clang-format on
  for (const auto& [scancode, name] : keys) {
    EXPECT_EQ(keyForScancode(scancode), keyByName(name)) << name;
  }
}

TEST(WindowKeys, PressAndReleaseBytes) {
  const auto bytes = [](SDL_Scancode sc, bool released) {
    // Copied into a vector so that length and content are compared together, and a key that sends
    // nothing equals an empty one.
    const KeyBytes b = scancodeBytes(sc, released);
    return std::vector<uint8_t>(b.begin(), b.end());
  };
  using V = std::vector<uint8_t>;
  EXPECT_EQ(bytes(SDL_SCANCODE_A, false), (V{0x1E}));
  // A release is the make code with its top bit set: 0x1E + 0x80 = 0x9E.
  EXPECT_EQ(bytes(SDL_SCANCODE_A, true), (V{0x9E}));
  EXPECT_EQ(bytes(SDL_SCANCODE_ESCAPE, true), (V{0x81}));
  // The cursor block and the keypad arrows share make codes; the prefix tells them apart.
  EXPECT_EQ(bytes(SDL_SCANCODE_UP, false), (V{0xE0, 0x48}));
  // Only the code after the prefix takes the release bit: 0x48 becomes 0xC8 and 0xE0 stays.
  EXPECT_EQ(bytes(SDL_SCANCODE_UP, true), (V{0xE0, 0xC8}));
  EXPECT_EQ(bytes(SDL_SCANCODE_KP_8, false), (V{0x48}));
  // The main slash key has the make code 0x35 too; here again the prefix marks the keypad's.
  EXPECT_EQ(bytes(SDL_SCANCODE_KP_DIVIDE, false), (V{0xE0, 0x35}));
  EXPECT_EQ(bytes(SDL_SCANCODE_KP_MULTIPLY, true), (V{0xB7}));
  // Keys a keyboard of the time did not have send nothing.
  EXPECT_EQ(bytes(SDL_SCANCODE_F13, false), V{});
  EXPECT_EQ(bytes(SDL_SCANCODE_UNKNOWN, false), V{});
}

TEST(WindowHost, WithoutADisplayRefusesInOneSentence) {
  // Optional, so that a variable that was not set stays unset afterwards instead of coming back
  // empty. The values are copied because the pointer from getenv may not outlive a change to the
  // environment.
  std::optional<std::string> display, wayland;
  if (const char* v = std::getenv("DISPLAY")) display = v;
  if (const char* v = std::getenv("WAYLAND_DISPLAY")) wayland = v;
  // Both have to go before the host is built, since SDL could open a window through either X11 or
  // Wayland.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  try {
    WindowHost host(WindowHost::Setup{});
    // FAIL would return from the test here and skip the lines that restore the environment.
    ADD_FAILURE() << "a window was opened without a display";
  } catch (const NoDisplay& e) {
    EXPECT_STREQ(e.what(), "isles: no display is available; run with --headless --input FILE (see --help).");
  }
  if (display) setenv("DISPLAY", display->c_str(), 1);
  if (wayland) setenv("WAYLAND_DISPLAY", wayland->c_str(), 1);
}

}  // namespace
}  // namespace isles
