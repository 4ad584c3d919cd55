// SPDX-License-Identifier: MIT
// The keyboard both hosts share: bindings, then the label, then the place; the host's own
// keys; what a held key sent. Played on a keyboard of the test's own, German-like (the
// keys in the places of the US Y and Z are labelled Z and Y), as a host would give it.
#include "host/common/host_keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "host/common/config.h"
#include "support/test_keys.h"

namespace isles {

namespace {

using test::TestKeyboard;
using test::TestKeys;

KeyTarget sends(const char* pc) { return {keyByName(pc), std::nullopt}; }
KeyTarget does(HostAction a) { return {std::nullopt, a}; }
const KeyTarget Nothing{};

// A key pressed or let go of at its place: its label is the keyboard's.
struct Stroke {
  const char* place;
  bool press = true;
  bool alt = false;
};

struct KeyCase {
  const char* name;
  std::optional<KeyLayout> layout;  // none: as a host takes settings that do not say
  const char* keys;                 // the [keys] of a settings file
  std::vector<Stroke> strokes;
  std::vector<KeyTarget> expected;      // what each stroke does
  std::vector<const char*> warnings{};  // the start of each warning, after "isles: s.toml:LINE: "
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class SharedKeyboard : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SharedKeyboard, DoesWhatTheBindingsTheLabelAndThePlaceSay) {
  const KeyCase& c = GetParam();
  const SettingsFile f = parseSettings(std::string("[keys]\n") + c.keys, "s.toml");
  ASSERT_TRUE(f.warnings.empty()) << f.warnings.front().text;
  std::vector<SettingsWarning> warnings;
  TestKeyboard keyboard(c.layout.value_or(WindowOptions{}.keyLayout), f.settings.keyBindings, warnings);
  std::stable_sort(warnings.begin(), warnings.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  ASSERT_EQ(warnings.size(), c.warnings.size());
  for (size_t i = 0; i < warnings.size(); ++i) {
    const std::string prefix = "isles: s.toml:" + std::to_string(warnings[i].line) + ": ";
    EXPECT_TRUE(warnings[i].text.starts_with(prefix + c.warnings[i])) << warnings[i].text;
  }
  ASSERT_EQ(c.strokes.size(), c.expected.size());
  for (size_t i = 0; i < c.strokes.size(); ++i) {
    const Stroke& s = c.strokes[i];
    const std::optional<char> label = TestKeys::labelAt(s.place);
    const KeyUse use = s.press ? keyboard.press(s.place, label, s.alt) : keyboard.release(s.place, label, s.alt);
    EXPECT_EQ(use.target, c.expected[i]) << "stroke " << i << ": " << (s.press ? "press " : "release ") << s.place;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HostKeyboard, SharedKeyboard, ::testing::Values(
    KeyCase{"TheLabelByDefault", std::nullopt, "",
            {{"Y"}, {"Y", false}, {"Z"}, {"Q"}},
            {sends("Z"), sends("Z"), sends("Y"), sends("Q")}},
    KeyCase{"ThePlaceWhenAsked", KeyLayout::Position, "",
            {{"Y"}, {"Z"}},
            {sends("Y"), sends("Z")}},
    KeyCase{"KeysThatTypeNothingByTheirPlace", KeyLayout::Label, "",
            {{"Up"}, {"Space"}, {"Esc"}, {"Enter"}},
            {sends("Up"), sends("Space"), sends("Esc"), sends("Enter")}},
    KeyCase{"TheHostsOwnKeys", std::nullopt, "",
            {{"F1"}, {"F1", false}, {"F12"}, {"F5"}, {"Enter", true, true}, {"Enter", false, true}, {"Enter"}},
            {does(HostAction::Help), does(HostAction::Help), does(HostAction::Screenshot),
             does(HostAction::SaveState), does(HostAction::Fullscreen), does(HostAction::Fullscreen),
             sends("Enter")}},
    KeyCase{"ABindingByLabelFirst", KeyLayout::Label, "\"y\" = \"Space\"\n",
            {{"Z"}, {"Y"}},
            {sends("Space"), sends("Z")}},
    KeyCase{"ABindingByPlaceWhenByPosition", KeyLayout::Position, "\"Y\" = \"Space\"\n",
            {{"Y"}, {"Z"}},
            {sends("Space"), sends("Z")}},
    KeyCase{"AHostActionOnAnyKey", std::nullopt, "\"Q\" = \"rewind\"\n\"Alt+Z\" = \"screenshot\"\n",
            {{"Q"}, {"Q", false}, {"Y", true, true}, {"Y", false, true}, {"Y"}, {"Z", true, true}},
            {does(HostAction::Rewind), does(HostAction::Rewind), does(HostAction::Screenshot),
             does(HostAction::Screenshot), sends("Z"), sends("Y")}},
    KeyCase{"AHostsKeyGivenToTheGameWarns", std::nullopt, "\"F12\" = \"Space\"\n\"F1\" = \"\"\n",
            {{"F12"}, {"F1"}},
            {sends("Space"), Nothing},
            {"'F12' was the host's key for screenshot", "'F1' was the host's key for help"}},
    KeyCase{"AHostsKeyMovedToAnotherDoesNot", std::nullopt, "\"F12\" = \"F12\"\n\"F5\" = \"screenshot\"\n",
            {{"F12"}, {"F5"}},
            {sends("F12"), does(HostAction::Screenshot)},
            {"'F5' was the host's key for save-state"}},
    KeyCase{"AKeyNoHostHasIsLeftOut", std::nullopt, "\"Hyper\" = \"Space\"\n\"Q\" = \"K\"\n",
            {{"Q"}},
            {sends("K")},
            {"no key is named 'Hyper' (the test's names); left out"}}),
    [](const auto& tc) { return std::string(tc.param.name); });
// clang-format on

TEST(HostKeyboard, AHeldKeyRepeatsAndEndsWithWhatItsPressDid) {
  std::vector<SettingsWarning> warnings;
  TestKeyboard keyboard(KeyLayout::Label, {}, warnings);
  const KeyUse first = keyboard.press("Y", 'z', false);
  EXPECT_FALSE(first.repeat);
  const KeyUse again = keyboard.press("Y", 'z', false);
  EXPECT_TRUE(again.repeat);
  EXPECT_EQ(again.target, sends("Z"));
  // The layout changed under the held key (its label now y): its release is still Z's.
  EXPECT_EQ(keyboard.release("Y", 'y', false).target, sends("Z"));
  EXPECT_EQ(keyboard.release("Y", 'y', false).target, sends("Y")) << "no longer held: as the key is now";

  keyboard.press("Up", std::nullopt, false);
  keyboard.press("F8", std::nullopt, false);
  EXPECT_EQ(keyboard.releaseAll(), (std::vector<KeyTarget>{sends("Up"), does(HostAction::Rewind)}));
  EXPECT_TRUE(keyboard.releaseAll().empty());
}

TEST(HostKeyboard, TheKeysInForceNameWhatEachKeyDoes) {
  const SettingsFile f = parseSettings("[keys]\n\"Q\" = \"Space\"\n\"Alt+Y\" = \"help\"\n", "s.toml");
  std::vector<SettingsWarning> warnings;
  const TestKeyboard keyboard(KeyLayout::Label, f.settings.keyBindings, warnings);
  std::vector<std::string> seen;
  for (const KeyInForce& k : keyboard.keysInForce()) {
    seen.push_back(k.name + (k.target.pcKey ? "=" + std::string(*keyName(*k.target.pcKey)) : "") +
                   (k.target.action ? ":" + std::string(hostActionName(*k.target.action)) : ""));
  }
  // The key in the place of the US Y is labelled Z: by label it is named Z and sends Z.
  // clang-format off
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Esc=Esc", "Backspace=Backspace", "Q=Space", "I=I", "P=P", "S=S", "K=K", "L=L", "Z=Z", "Y=Y",
                      "N=N", "Enter=Enter", "Space=Space", "F1:help", "F5:save-state", "F6:previous-slot",
                      "F7:next-slot", "F8:rewind", "F9:load-state", "F12:screenshot", "KP8=KP8", "Up=Up",
                      "Down=Down", "Left=Left", "Right=Right", "Alt+Enter:fullscreen", "Alt+KPEnter:fullscreen",
                      "Alt+Y:help"}))
      // clang-format on
      << "Alt+Y binds the key labelled Y, in the place of the US Z";
}

}  // namespace
}  // namespace isles
