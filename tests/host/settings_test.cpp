// SPDX-License-Identifier: MIT
// The player's settings file, the per-user folders, the controller's bindings and letter
// picker, and the rule that keeps an instant tap a press and a release.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/config.h"
#include "host/common/controller_map.h"
#include "host/common/key_queue.h"
#include "host/common/window_place.h"
#include "host/native/user_dirs.h"
#include "pc/pc.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {
namespace {

KeyCode key(const char* name) { return *keyByName(name); }
using test::readText;

struct Folder : test::TempDir {
  using TempDir::TempDir;
  std::filesystem::path file(const std::string& name, const std::string& text) const {
    test::writeText(path / name, text);
    return path / name;
  }
};
// ---------------------------------------------------------------- the settings file

TEST(Settings, AFileOfEverySettingIsTaken) {
  const SettingsFile f = parseSettings(R"(
[window]
scale = 4
fullscreen = true
integer_scaling = true
pause_when_unfocused = true
[keyboard]
layout = "label"
[keys]
"Keypad 8" = "Up"
[controller]
a = "Enter"
guide = ""
)",
                                       "isles.toml");
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front();
  EXPECT_EQ(f.settings.scale, 4);
  EXPECT_EQ(f.settings.fullscreen, true);
  EXPECT_EQ(f.settings.integerScaling, true);
  EXPECT_EQ(f.settings.pauseWhenUnfocused, true);
  EXPECT_EQ(f.settings.keyLayout, KeyLayout::Label);
  ASSERT_EQ(f.settings.keyBindings.size(), 1u);
  EXPECT_EQ(f.settings.keyBindings[0].hostKey, "Keypad 8");
  EXPECT_EQ(f.settings.keyBindings[0].pcKey, key("Up"));
  EXPECT_EQ(f.settings.keyBindings[0].where, "isles: isles.toml:10: ");
  ASSERT_EQ(f.settings.controllerBindings.size(), 2u);
  EXPECT_EQ(f.settings.controllerBindings[1].pcKey.make, 0) << "an empty binding unbinds";
}

TEST(Settings, TheDefaultFileSetsNothingAndWarnsOfNothing) {
  const SettingsFile f = parseSettings(defaultSettingsText(), "isles.toml");
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front();
  EXPECT_FALSE(f.settings.scale);
  EXPECT_FALSE(f.settings.keyLayout);
  EXPECT_TRUE(f.settings.keyBindings.empty());
}

struct BadLine {
  const char* name;
  const char* text;
  const char* warning;  // the one warning, in full
};

void PrintTo(const BadLine& c, std::ostream* os) {
  *os << c.name << ": " << ::testing::PrintToString(std::string(c.text));
}

class BadSettings : public ::testing::TestWithParam<BadLine> {};

// Each bad line is named in one warning, and the good lines around it still count.
TEST_P(BadSettings, NameTheLineAndKeepTheRest) {
  const std::string text =
      std::string("[window]\nfullscreen = true\n") + GetParam().text + "\n[keyboard]\nlayout = \"label\"\n";
  const SettingsFile f = parseSettings(text, "/home/p/isles.toml");
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0], GetParam().warning);
  EXPECT_EQ(f.settings.fullscreen, true);
  EXPECT_EQ(f.settings.keyLayout, KeyLayout::Label);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadSettings,
    ::testing::Values(
        BadLine{"scale_too_large", "scale = 40",
                "isles: /home/p/isles.toml:3: scale must be a whole number from 1 to 16; the default stands"},
        BadLine{"scale_not_a_number", "scale = \"big\"",
                "isles: /home/p/isles.toml:3: scale must be a whole number from 1 to 16; the default stands"},
        BadLine{"flag_not_a_bool", "integer_scaling = 1",
                "isles: /home/p/isles.toml:3: integer_scaling must be true or false; the default stands"},
        BadLine{"unknown_setting", "colour = \"blue\"",
                "isles: /home/p/isles.toml:3: unknown setting 'colour' in [window] (scale, fullscreen, "
                "integer_scaling, pause_when_unfocused); left out"},
        BadLine{"unknown_pc_key", "[keys]\n\"Q\" = \"Jump\"",
                "isles: /home/p/isles.toml:4: no PC key is named 'Jump' (the names of input scripts: Space, Z, Up, "
                "Esc, ...); left out"},
        BadLine{"not_toml", "scale = = 3",
                "isles: /home/p/isles.toml:3: Error while parsing value: could not determine value type; the line is "
                "left out"},
        BadLine{"control_bytes_escaped", "[keys]\n\"Q\" = \"\\u000c\\n\"",
                "isles: /home/p/isles.toml:4: no PC key is named '\\x0C\\n' (the names of input scripts: Space, Z, "
                "Up, Esc, ...); left out"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Settings, SeveralBadLinesAreEachNamed) {
  const SettingsFile f = parseSettings("[window]\nscale = = 3\nfullscreen = yes\nscale = 2\n[mystery]\n", "s.toml");
  ASSERT_EQ(f.warnings.size(), 3u);
  EXPECT_TRUE(f.warnings[0].starts_with("isles: s.toml:2: ")) << f.warnings[0];
  EXPECT_TRUE(f.warnings[1].starts_with("isles: s.toml:3: ")) << f.warnings[1];
  EXPECT_TRUE(f.warnings[2].starts_with("isles: s.toml:5: unknown setting 'mystery'")) << f.warnings[2];
  EXPECT_EQ(f.settings.scale, 2);
}

TEST(Settings, FilesThatAreNotSettingsAreRefusedWithAWarning) {
  Folder dir("settings_files");
  EXPECT_TRUE(readSettings(dir.path / "none.toml").warnings.empty()) << "a missing file is the defaults";
  const SettingsFile ofDirectory = readSettings(dir.path);
  ASSERT_EQ(ofDirectory.warnings.size(), 1u);
  EXPECT_NE(ofDirectory.warnings[0].find("not a plain file"), std::string::npos) << ofDirectory.warnings[0];
  const auto big = dir.path / "big.toml";
  std::filesystem::resize_file(dir.file("big.toml", ""), 1 << 30);
  const SettingsFile ofBig = readSettings(big);
  ASSERT_EQ(ofBig.warnings.size(), 1u);
  EXPECT_NE(ofBig.warnings[0].find("more than the 65536"), std::string::npos) << ofBig.warnings[0];
}

TEST(Settings, TheDefaultFileIsWrittenOnceAndNeverOverAPlayersOwn) {
  Folder dir("settings_default");
  const auto file = dir.path / "config" / "isles" / "isles.toml";
  ASSERT_TRUE(writeDefaultSettings(file));
  EXPECT_EQ(readText(file), defaultSettingsText());
  dir.file("config/isles/isles.toml", "[window]\nscale = 2\n");
  ASSERT_TRUE(writeDefaultSettings(file));
  EXPECT_EQ(readText(file), "[window]\nscale = 2\n");
}

TEST(Settings, TheWindowPlaceIsRememberedAndABrokenOneForgotten) {
  Folder dir("window_place");
  const auto file = dir.path / "state" / "window.toml";
  EXPECT_FALSE(readWindowPlace(file));
  const WindowPlace place{12, -30, 1280, 960, true};
  ASSERT_TRUE(writeWindowPlace(file, place));
  EXPECT_EQ(readWindowPlace(file), place);
  for (const char* broken : {"x = 1\n", "x = 1\ny = 2\nwidth = 0\nheight = 5\nfullscreen = false\n",
                             "x = 1\ny = 2\nwidth = 10\nheight = 5\nfullscreen = 3\n", "garbage ="}) {
    dir.file("state/window.toml", broken);
    EXPECT_FALSE(readWindowPlace(file)) << broken;
  }
}

// ---------------------------------------------------------------- the player's folders

struct DirsCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::optional<UserDirs> expected;
};

void PrintTo(const DirsCase& c, std::ostream* os) { *os << c.name; }

class PlayersFolders : public ::testing::TestWithParam<DirsCase> {};

TEST_P(PlayersFolders, FollowTheXdgRules) {
  const DirsCase& c = GetParam();
  const Environment env = [&](const char* name) -> std::optional<std::string> {
    const auto it = c.env.find(name);
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  };
  const std::optional<UserDirs> dirs = userDirs(env);
  ASSERT_EQ(dirs.has_value(), c.expected.has_value());
  if (!dirs) return;
  EXPECT_EQ(dirs->data, c.expected->data);
  EXPECT_EQ(dirs->config, c.expected->config);
  EXPECT_EQ(dirs->state, c.expected->state);
  EXPECT_EQ(dirs->pictures, c.expected->pictures);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, PlayersFolders,
    ::testing::Values(DirsCase{"home_only",
                               {{"HOME", "/home/p"}},
                               UserDirs{"/home/p/.local/share/isles", "/home/p/.config/isles",
                                        "/home/p/.local/state/isles", "/home/p/.local/share/isles"}},
                      DirsCase{"xdg_variables",
                               {{"HOME", "/home/p"},
                                {"XDG_DATA_HOME", "/d"},
                                {"XDG_CONFIG_HOME", "/c"},
                                {"XDG_STATE_HOME", "/s"},
                                {"XDG_PICTURES_DIR", "/pics"}},
                               UserDirs{"/d/isles", "/c/isles", "/s/isles", "/pics/Isles"}},
                      // A relative path is not a base directory: the default stands for it.
                      DirsCase{"relative_ignored",
                               {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "here"}, {"XDG_PICTURES_DIR", "pics"}},
                               UserDirs{"/home/p/.local/share/isles", "/home/p/.config/isles",
                                        "/home/p/.local/state/isles", "/home/p/.local/share/isles"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(PlayersFolders, PicturesComeFromUserDirsWhenTheVariableIsNotSet) {
  Folder dir("user_dirs");
  dir.file("user-dirs.dirs",
           "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  const std::string config = dir.path.string();
  const Environment env = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HOME") return "/home/p";
    if (std::string(name) == "XDG_CONFIG_HOME") return config;
    return std::nullopt;
  };
  EXPECT_EQ(userDirs(env)->pictures, std::filesystem::path("/home/p/Bilder/Isles"));
}

// ---------------------------------------------------------------- the controller

struct NoHost : Host {
  void retrace(Pc&, uint64_t) override {}
};

TEST(ControllerMap, ButtonsPressAndReleaseTheirKeys) {
  std::vector<std::string> warnings;
  ControllerMap map(
      {{"a", key("Enter"), "isles: s.toml:4: "}, {"b", KeyCode{}, ""}, {"turbo", key("K"), "isles: s.toml:6: "}},
      warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("isles: s.toml:6: no controller control is named 'turbo'")) << warnings[0];
  NoHost host;
  const Pc pc(host, ".");
  using E = std::vector<KeyEvent>;
  EXPECT_EQ(map.change("a", true, pc), (E{{key("Enter"), false}})) << "a binding replaces the default";
  EXPECT_EQ(map.change("a", true, pc), E{}) << "a press while held sends nothing more";
  EXPECT_EQ(map.change("a", false, pc), (E{{key("Enter"), true}}));
  EXPECT_EQ(map.change("b", true, pc), E{}) << "unbound";
  EXPECT_EQ(map.change("x", true, pc), (E{{key("I"), false}})) << "a default";
  EXPECT_EQ(map.releaseAll(), (E{{key("I"), true}}));
}

TEST(ControllerMap, SticksPressPastTheThresholdAndReleaseBelowTheOther) {
  std::vector<std::string> warnings;
  ControllerMap map({}, warnings);
  NoHost host;
  const Pc pc(host, ".");
  using E = std::vector<KeyEvent>;
  const auto move = [&](int v) { return map.axis("leftstickleft", "leftstickright", v, pc); };
  EXPECT_EQ(move(StickPressAt), E{}) << "at the threshold: not yet";
  EXPECT_EQ(move(StickPressAt + 1), (E{{key("Right"), false}}));
  EXPECT_EQ(move(StickReleaseBelow), E{}) << "still held down to the lower threshold";
  EXPECT_EQ(move(-20000), (E{{key("Right"), true}, {key("Left"), false}})) << "straight across";
  EXPECT_EQ(move(0), (E{{key("Left"), true}}));
}

TEST(ControllerMap, DuringTheNameEntryTheControllerPicksLetters) {
  // The PC reads the console while start-up asks for the name: a host that taps keys
  // through the map at each retrace records what reaches the game.
  struct PickingHost : Host {
    ControllerMap* map = nullptr;
    std::vector<std::pair<std::string, bool>> moves;  // one per retrace
    std::vector<KeyEvent> sent;
    size_t next = 0;
    void retrace(Pc& pc, uint64_t) override {
      if (next >= moves.size()) {
        pc.pushKeyByte(0x1C);  // Enter, should the picker not end the name
        return;
      }
      const auto [control, down] = moves[next++];
      for (const KeyEvent& e : map->change(control, down, pc)) {
        sent.push_back(e);
        for (const uint8_t b : keyBytes(e.key, e.released)) pc.pushKeyByte(b);
      }
    }
  } host;
  std::vector<std::string> warnings;
  ControllerMap map({}, warnings);
  host.map = &map;
  host.moves = {{"dpdown", true}, {"dpdown", false}, {"dpdown", true}, {"dpdown", false}, {"a", true},    {"a", false},
                {"dpup", true},   {"dpup", false},   {"a", true},      {"a", false},      {"start", true}};
  Pc pc(host, ".");
  const uint8_t first = pc.dosReadChar();
  EXPECT_TRUE(map.pickerText(pc).has_value() == false) << "not reading now";
  const uint8_t second = pc.dosReadChar();
  const uint8_t third = pc.dosReadChar();
  EXPECT_EQ(first, 'c');
  EXPECT_EQ(second, 'b');
  EXPECT_EQ(third, '\r');
  EXPECT_EQ(host.sent.front(), (KeyEvent{key("C"), false}));
}

// ---------------------------------------------------------------- instant taps

TEST(KeyQueue, AReleaseWaitsForTheRetraceAfterItsPress) {
  KeyQueue q;
  q.push({key("Space"), false});
  q.push({key("Space"), true});
  q.push({key("Up"), false});
  std::vector<uint8_t> bytes;
  const auto send = [&](uint8_t b) { bytes.push_back(b); };
  q.deliver(send);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x39}));
  bytes.clear();
  q.deliver(send);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xB9, 0xE0, 0x48})) << "the release, then what came after it";
  bytes.clear();
  q.push({key("Up"), true});
  q.push({key("Left"), true});
  q.deliver(send);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE0, 0xC8, 0xE0, 0xCB})) << "releases of earlier presses go at once";
  EXPECT_TRUE(q.empty());
}

}  // namespace
}  // namespace isles
