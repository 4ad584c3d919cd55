// SPDX-License-Identifier: MIT
// The controls shown to the player, from the bindings in force: a binding changed shows in
// the rows, on the keyboard and on the controller; the layout names the keys the player
// sees.
#include "host/common/controls_legend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/config.h"
#include "host/common/controller_map.h"
#include "support/test_keys.h"

namespace isles {
namespace {

// A row of the panel by what it does, and what it shows.
struct Shown {
  const char* action;
  const char* keys;
  const char* controller;
};

struct LegendCase {
  const char* name;
  KeyLayout layout;
  const char* settings;  // [keys] and [controller] of a settings file
  std::vector<Shown> rows;
};
void PrintTo(const LegendCase& c, std::ostream* out) { *out << c.name << ": " << c.settings; }

ControlsPanel legendOf(const LegendCase& c) {
  const SettingsFile f = parseSettings(c.settings, "s.toml");
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front().text;
  std::vector<SettingsWarning> warnings;
  const test::TestKeyboard keyboard(c.layout, f.settings.keyBindings, warnings);
  const ControllerMap controller(f.settings.controllerBindings, warnings);
  return controlsLegend(keyboard.keysInForce(), controller.bindingsInForce());
}

class Legend : public ::testing::TestWithParam<LegendCase> {};

TEST_P(Legend, ShowsWhatTheKeysAndControlsDoNow) {
  const ControlsPanel panel = legendOf(GetParam());
  for (const Shown& want : GetParam().rows) {
    bool found = false;
    for (const std::vector<ControlsRow>* part : {&panel.game, &panel.host}) {
      for (const ControlsRow& row : *part) {
        if (row.action != want.action) continue;
        found = true;
        EXPECT_EQ(row.keys, want.keys) << want.action;
        EXPECT_EQ(row.controller, want.controller) << want.action;
      }
    }
    EXPECT_TRUE(found) << "no row " << want.action;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(ControlsLegend, Legend, ::testing::Values(
    LegendCase{"TheDefaultsByLabel", KeyLayout::Label, "", {
        {"walk, sail; move in menus", "Up, Down, Left, Right", "D-pad, left stick"},
        {"act, confirm, close a message", "Space", "A"},
        {"the inventory", "I", "X"},
        {"save the game", "S", "left shoulder"},
        {"load the saved game", "L", "right shoulder"},
        {"pause", "P", "Start"},
        {"a battle", "K", "right trigger"},
        {"quit", "Esc", "Back"},
        // The key labelled Z, in the place of the US Y.
        {"yes", "Z", "Y"},
        {"no", "N", "B"},
        {"your name: type it", "Backspace, Enter", "up, down, A, B, Start"},
        {"show or hide the controls", "F1", "Back (held), Guide"},
        {"fullscreen on or off", "Alt+Enter, Alt+KPEnter", ""},
        {"take a screenshot", "F12", ""},
        {"save a state in the current slot", "F5", "left stick (pressed)"},
        {"load the current slot's state", "F9", "right stick (pressed)"},
        {"the previous slot", "F6", "right stick left"},
        {"the next slot", "F7", "right stick right"},
        {"go back in time while held", "F8", "left trigger"}}},
    // By position the key in the place of the US Z answers yes: it is labelled Y.
    LegendCase{"ByPositionTheKeysAreNamedByTheirLabels", KeyLayout::Position, "", {
        {"yes", "Y", "Y"}}},
    LegendCase{"AKeyBindingShows", KeyLayout::Label,
               "[keys]\n\"Q\" = \"Z\"\n\"F12\" = \"Space\"\n\"KP8\" = \"KP8\"\n\"P\" = \"KP4\"\n\"F9\" = \"screenshot\"\n", {
        {"yes", "Z, Q", "Y"},
        {"act, confirm, close a message", "Space, F12", "A"},
        // A binding to the keypad's 4 walks left as the cursor's Left does; the keypad's
        // own 8 is not listed unless bound.
        {"walk, sail; move in menus", "Up, Down, Left, Right, KP8, P", "D-pad, left stick"},
        {"pause", "", "Start"},
        {"take a screenshot", "F9", ""},
        {"load the current slot's state", "", "right stick (pressed)"}}},
    LegendCase{"AControllerBindingShows", KeyLayout::Label,
               "[controller]\ny = \"Esc\"\ndpleft = \"\"\nguide = \"save-state\"\nback-held = \"\"\n", {
        {"quit", "Esc", "Y, Back"},
        {"yes", "Z", ""},
        {"walk, sail; move in menus", "Up, Down, Left, Right", "left stick, D-pad up, D-pad down, D-pad right"},
        {"show or hide the controls", "F1", ""},
        {"save a state in the current slot", "F5", "Guide, left stick (pressed)"}}}),
    [](const auto& tc) { return std::string(tc.param.name); });
// clang-format on

TEST(ControlsLegend, OffersOnlyTheHostsOwnActions) {
  std::vector<SettingsWarning> warnings;
  const test::TestKeyboard keyboard(KeyLayout::Label, {}, warnings);
  const ControllerMap controller({}, warnings);
  constexpr std::array Offered{HostAction::Help, HostAction::Fullscreen};
  const ControlsPanel panel = controlsLegend(keyboard.keysInForce(), controller.bindingsInForce(), Offered);
  ASSERT_EQ(panel.host.size(), 2u);
  EXPECT_EQ(panel.host[0].keys, "F1");
  EXPECT_EQ(panel.host[1].keys, "Alt+Enter, Alt+KPEnter");
  EXPECT_EQ(panel.game.size(), 11u) << "every game action, and the name";
}

}  // namespace
}  // namespace isles
