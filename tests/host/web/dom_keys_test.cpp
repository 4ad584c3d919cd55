// SPDX-License-Identifier: MIT
// The browser's key table against the window's: every key the window sends, the page sends
// the same for it, found both by the browser's KeyboardEvent.code and by SDL's name (which
// a settings file written for the window uses). Built into the window's tests, as it needs
// SDL for its names.
#include "host/web/dom_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "host/window/keyboard.h"

namespace isles {
namespace {

TEST(DomKeys, SendWhatTheWindowSendsForEveryKeyOfItsTable) {
  int keys = 0;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const auto scancode = static_cast<SDL_Scancode>(sc);
    const std::optional<KeyCode> window = keyForScancode(scancode);
    if (!window) continue;
    ++keys;
    const std::string name = SDL_GetScancodeName(scancode);
    // SDL gives the ISO key left of Z no name; the browser calls it IntlBackslash.
    const std::optional<std::string_view> code = scancode == SDL_SCANCODE_NONUSBACKSLASH
                                                     ? std::optional<std::string_view>("IntlBackslash")
                                                     : domCodeForName(name);
    ASSERT_TRUE(code) << "no browser key for SDL's " << name;
    EXPECT_EQ(keyForDomCode(*code), window) << name << " is " << *code;
  }
  EXPECT_EQ(keys, 104);
}

TEST(DomKeys, NamesAreTakenWhateverTheirCase) {
  EXPECT_EQ(domCodeForName("numpad8"), "Numpad8");
  EXPECT_EQ(domCodeForName("KEYPAD 8"), "Numpad8");
  EXPECT_EQ(domCodeForName("left shift"), "ShiftLeft");
  EXPECT_EQ(domCodeForName("#"), "Backslash");
  EXPECT_FALSE(domCodeForName(""));
  EXPECT_FALSE(domCodeForName("Pause"));  // a key with no simple event on a PC keyboard
  EXPECT_FALSE(keyForDomCode("MediaPlayPause"));
}

TEST(DomKeys, LabelsAreWhatTheKeysTypeOnAUsKeyboard) {
  EXPECT_EQ(keyForDomLabel("z"), keyByName("Z"));
  EXPECT_EQ(keyForDomLabel("Z"), keyByName("Z"));
  EXPECT_EQ(keyForDomLabel(";"), keyByName("Semicolon"));
  EXPECT_FALSE(keyForDomLabel("\xC3\xA4"));  // a letter outside ASCII goes by position
  EXPECT_FALSE(keyForDomLabel("Enter"));
  EXPECT_FALSE(keyForDomLabel(""));
}

}  // namespace
}  // namespace isles
