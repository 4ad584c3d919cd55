// SPDX-License-Identifier: MIT
// The two hosts' keyboards are one: the same strokes, given as SDL gives them in the window
// and as the page gives them, do the same, under the same settings (written with SDL's
// names, which the page takes too). Built into the window's tests, as it needs SDL.
#include "host/web/web_keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/common/config.h"
#include "host/common/controller_map.h"
#include "host/common/controls_legend.h"
#include "host/window/keyboard.h"
#include "support/test_keys.h"

namespace isles {

namespace {

// One key as each host sees it: its place and what it types there (a German layout for
// the keys of Y and Z).
struct BothKeys {
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  const char* code;
  const char* label;
  bool alt = false;
};

struct StrokeCase {
  const char* name;
  const char* settings;
  BothKeys key;
  KeyTarget expected;
};
void PrintTo(const StrokeCase& c, std::ostream* out) { *out << c.name; }

KeyTarget sends(const char* pc) { return {keyByName(pc), std::nullopt}; }
KeyTarget does(HostAction a) { return {std::nullopt, a}; }

class BothHosts : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(BothHosts, DoTheSameForAKey) {
  const StrokeCase& c = GetParam();
  const SettingsFile f = parseSettings(c.settings, "s.toml");
  ASSERT_TRUE(f.warnings.empty()) << f.warnings.front().text;
  const KeyLayout layout = f.settings.keyLayout.value_or(WindowOptions{}.keyLayout);
  std::vector<SettingsWarning> warnings;
  Keyboard window(layout, f.settings.keyBindings, warnings);
  WebKeyboard page(layout, f.settings.keyBindings, warnings);
  const std::optional<SDL_Keycode> sym =
      c.key.keycode == SDLK_UNKNOWN ? std::nullopt : std::optional<SDL_Keycode>(c.key.keycode);
  EXPECT_EQ(window.press(c.key.scancode, sym, c.key.alt).target, c.expected) << "the window";
  EXPECT_EQ(page.press(c.key.code, DomKeys::labelOf(c.key.label), c.key.alt).target, c.expected) << "the page";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keyboard, BothHosts, ::testing::Values(
    StrokeCase{"TheKeyLabelledZByDefault", "", {SDL_SCANCODE_Y, 'z', "KeyY", "z"}, sends("Z")},
    StrokeCase{"TheKeyLabelledYByDefault", "", {SDL_SCANCODE_Z, 'y', "KeyZ", "y"}, sends("Y")},
    StrokeCase{"TheKeyInThePlaceOfZByPosition", "[keyboard]\nlayout = \"position\"\n",
               {SDL_SCANCODE_Z, 'y', "KeyZ", "y"}, sends("Z")},
    StrokeCase{"ALetterOutsideAsciiByItsPlace", "", {SDL_SCANCODE_SEMICOLON, 0xF6, "Semicolon", "\xC3\xB6"},
               sends("Semicolon")},
    StrokeCase{"AnArrowByItsPlace", "", {SDL_SCANCODE_UP, SDLK_UP, "ArrowUp", ""}, sends("Up")},
    StrokeCase{"F1ShowsTheControls", "", {SDL_SCANCODE_F1, SDLK_F1, "F1", ""}, does(HostAction::Help)},
    StrokeCase{"F8Rewinds", "", {SDL_SCANCODE_F8, SDLK_F8, "F8", ""}, does(HostAction::Rewind)},
    StrokeCase{"AltEnterIsFullscreen", "", {SDL_SCANCODE_RETURN, SDLK_RETURN, "Enter", "", true},
               does(HostAction::Fullscreen)},
    StrokeCase{"EnterWithoutAlt", "", {SDL_SCANCODE_RETURN, SDLK_RETURN, "Enter", ""}, sends("Enter")},
    StrokeCase{"AKeypadKeyBoundBySdlsName", "[keys]\n\"Keypad 8\" = \"Up\"\n",
               {SDL_SCANCODE_KP_8, SDLK_KP_8, "Numpad8", "8"}, sends("Up")},
    StrokeCase{"AHostKeyGivenToTheGame", "[keys]\n\"F5\" = \"F5\"\n", {SDL_SCANCODE_F5, SDLK_F5, "F5", ""},
               sends("F5")},
    StrokeCase{"ALetterBoundToAnAction", "[keys]\n\"q\" = \"save-state\"\n", {SDL_SCANCODE_Q, 'q', "KeyQ", "q"},
               does(HostAction::SaveState)},
    StrokeCase{"AnAltBindingOfALetter", "[keys]\n\"Alt+z\" = \"screenshot\"\n",
               {SDL_SCANCODE_Y, 'z', "KeyY", "z", true}, does(HostAction::Screenshot)}),
    [](const auto& tc) { return std::string(tc.param.name); });
// clang-format on

TEST(Keyboard, EveryDefaultBindingNamesAKeyOfBothHosts) {
  for (const KeyLayout layout : {KeyLayout::Label, KeyLayout::Position}) {
    std::vector<SettingsWarning> warnings;
    std::vector<KeyBinding> asThePlayers = defaultKeyBindings();
    for (KeyBinding& b : asThePlayers) b.where = "isles: s.toml:1: ";
    const Keyboard window(layout, asThePlayers, warnings);
    const WebKeyboard page(layout, asThePlayers, warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front().text;
  }
}

TEST(Keyboard, TheWindowsControlsNameTheKeysAsSdlDoes) {
  // SDL knows what the keys type once its video is up; the dummy driver needs no display.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  const Keyboard keyboard;
  std::vector<SettingsWarning> warnings;
  const ControllerMap controller({}, warnings);
  const ControlsPanel panel = controlsLegend(keyboard.keysInForce(), controller.bindingsInForce());
  ASSERT_FALSE(panel.game.empty());
  EXPECT_EQ(panel.game.front().keys, "Up, Down, Left, Right");
  EXPECT_EQ(panel.host[1].keys, "Alt+Return, Alt+Keypad Enter");
  const ControlsPanel onThePage = controlsLegend(WebKeyboard().keysInForce(), controller.bindingsInForce());
  // The page names a key by its place by its code, and shows it by what it types there.
  EXPECT_EQ(onThePage.game.front().keys, "ArrowUp, ArrowDown, ArrowLeft, ArrowRight");
  EXPECT_EQ(onThePage.game[8].keys, "Z") << "yes: by its label";
  EXPECT_EQ(onThePage.host[1].keys, "Alt+Enter, Alt+NumpadEnter");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace isles
