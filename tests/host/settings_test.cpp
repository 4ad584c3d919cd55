// SPDX-License-Identifier: MIT
// The player's settings file, the per-user folders, the controller's bindings and letter
// picker, and the rule that keeps an instant tap a press and a release.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/quote.h"
#include "host/common/config.h"
#include "host/common/controller_map.h"
#include "host/common/key_queue.h"
#include "host/common/window_place.h"
#include "host/native/player_files.h"
#include "host/native/user_dirs.h"
#include "pc/pc.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {

// Runs the code between the player and the game: settings text to options and bindings,
// environment variables to folders, a remembered window to a starting place, controller changes to
// key and action events, and key events to scan-code bytes. Many groups are tables of cases under
// one parameterized test. Files are written below temporary folders and variables come from a
// function each test supplies, so the player's own setup plays no part. Warnings are results too,
// compared by text or line. Printers stand in their types' namespace because gtest finds them by
// argument-dependent lookup.
void PrintTo(const HostActionEvent& e, std::ostream* out) {
  *out << hostActionName(e.action) << (e.pressed ? " pressed" : " let go of");
}
void PrintTo(const KeyEvent& e, std::ostream* out) {
  *out << keyName(e.key).value_or("?") << (e.released ? " up" : " down");
}

// How a failed check shows the remembered window.
void PrintTo(const WindowPlace& p, std::ostream* os) {
  *os << p.width << "x" << p.height << " at " << p.x << "," << p.y << (p.fullscreen ? ", fullscreen" : "");
}
// A basis of "unset" means the settings did not name that value when the window was remembered.
// windowStart tells this apart from a value, so a failure has to show it.
void PrintTo(const RememberedWindow& r, std::ostream* os) {
  PrintTo(r.place, os);
  *os << " from scale " << (r.basis.scale ? std::to_string(*r.basis.scale) : "unset") << ", fullscreen "
      << (r.basis.fullscreen ? (*r.basis.fullscreen ? "true" : "false") : "unset");
}

namespace {

// The name must be one that keyByName knows: its optional result is dereferenced without a test.
KeyCode key(const char* name) { return *keyByName(name); }
using test::readText;

struct Folder : test::TempDir {
  using TempDir::TempDir;
  // Returns the path so that a call can stand as the argument of the reader under test. Writing to
  // a name that exists replaces its text, which the default settings test relies on to put a
  // player's own file in place.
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
filter = "crt"
renderer = "software"
[keyboard]
layout = "position"
[keys]
"Keypad 8" = "Up"
"F5" = "F5"
"Alt+X" = "fullscreen"
"F1" = ""
[controller]
a = "Enter"
guide = ""
start-held = "save-state"
)",
                                       "isles.toml");
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list. The same form is used throughout these tests.
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front().text;
  EXPECT_EQ(f.settings.scale, 4);
  EXPECT_EQ(f.settings.fullscreen, true);
  EXPECT_EQ(f.settings.integerScaling, true);
  EXPECT_EQ(f.settings.pauseWhenUnfocused, true);
  EXPECT_EQ(f.settings.filter, PictureFilter::Crt);
  EXPECT_EQ(f.settings.renderer, Renderer::Software);
  EXPECT_EQ(f.settings.keyLayout, KeyLayout::Position);
  // toml++ gives a table's keys in its own order: look them up by name.
  const auto find = [](const std::vector<KeyBinding>& bindings, const std::string& name) -> const KeyBinding& {
    for (const KeyBinding& b : bindings) {
      if (b.hostKey == name) return b;
    }
    // The function returns a reference and has nothing to refer to when the name is missing.
    // Throwing ends the test with the name in the message.
    throw std::runtime_error("no binding of " + name);
  };
  ASSERT_EQ(f.settings.keyBindings.size(), 4u);
  const KeyBinding& keypad = find(f.settings.keyBindings, "Keypad 8");
  EXPECT_EQ(keypad.pcKey, key("Up"));
  EXPECT_FALSE(keypad.action);
  // A binding carries the file and line it came from, ready to be put before a message.
  // ControllerMap needs this, as it finds out only later that a control's name is unknown.
  EXPECT_EQ(keypad.where, "isles: isles.toml:12: ");
  EXPECT_EQ(keypad.line, 12);
  EXPECT_EQ(find(f.settings.keyBindings, "F5").pcKey, key("F5")) << "a host's key given to the game";
  EXPECT_EQ(find(f.settings.keyBindings, "Alt+X").action, HostAction::Fullscreen);
  // A make code of 0 together with no action marks a control that was deliberately emptied. The
  // binding is still in the list, since it has to override a default; leaving it out would bring
  // the default back.
  EXPECT_EQ(find(f.settings.keyBindings, "F1").pcKey.make, 0) << "an empty binding is nothing";
  EXPECT_FALSE(find(f.settings.keyBindings, "F1").action);
  ASSERT_EQ(f.settings.controllerBindings.size(), 3u);
  EXPECT_EQ(find(f.settings.controllerBindings, "guide").pcKey.make, 0) << "an empty binding unbinds";
  EXPECT_EQ(find(f.settings.controllerBindings, "start-held").action, HostAction::SaveState);
}

// The optionals must be unset, not merely equal to the defaults. In the WindowStarts cases an
// unset scale leaves a remembered size alone, while a scale that is set can replace it.
TEST(Settings, TheDefaultFileSetsNothingAndWarnsOfNothing) {
  const SettingsFile f = parseSettings(defaultSettingsText(), "isles.toml");
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front().text;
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
  // A good setting stands on each side of the bad text. The [keyboard] header after it also closes
  // whatever table the text opened, so layout is read in the right section in every case.
  const std::string text =
      std::string("[window]\nfullscreen = true\n") + GetParam().text + "\n[keyboard]\nlayout = \"position\"\n";
  const SettingsFile f = parseSettings(text, "/home/p/isles.toml");
  // Stops here on a wrong count, because the next line reads the first warning.
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0].text, GetParam().warning);
  EXPECT_EQ(f.settings.fullscreen, true);
  EXPECT_EQ(f.settings.keyLayout, KeyLayout::Position);
}

// In the last case the doubled backslashes put TOML escapes into the file, not control bytes. The
// parser turns them into a real form feed and newline, and the warning must show these as \x0C\n
// again so that it stays on one line. The unknown_setting case also fixes the list of names
// offered for [window], so a new window setting changes that text.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadSettings,
    ::testing::Values(
        BadLine{"scale_too_large", "scale = 40",
                "isles: /home/p/isles.toml:3: scale must be a whole number from 1 to 16; the default stands"},
        BadLine{"scale_not_a_number", "scale = \"big\"",
                "isles: /home/p/isles.toml:3: scale must be a whole number from 1 to 16; the default stands"},
        BadLine{"flag_not_a_bool", "integer_scaling = 1",
                "isles: /home/p/isles.toml:3: integer_scaling must be true or false; the default stands"},
        BadLine{"filter_unknown", "filter = \"blur\"",
                "isles: /home/p/isles.toml:3: filter must be \"sharp\", \"nearest\" or \"crt\"; the default stands"},
        BadLine{"renderer_not_text", "renderer = 2",
                "isles: /home/p/isles.toml:3: renderer must be \"auto\", \"gpu\" or \"software\"; the default "
                "stands"},
        BadLine{"unknown_setting", "colour = \"blue\"",
                "isles: /home/p/isles.toml:3: unknown setting 'colour' in [window] (scale, fullscreen, "
                "integer_scaling, pause_when_unfocused, filter, renderer); left out"},
        BadLine{"unknown_pc_key", "[keys]\n\"Q\" = \"Jump\"",
                "isles: /home/p/isles.toml:4: no PC key or host action is named 'Jump' (PC keys as input scripts "
                "name them: Space, Z, Up, Esc, ...; the host's: help, fullscreen, screenshot, save-state, "
                "load-state, previous-slot, next-slot, rewind); left out"},
        BadLine{"binding_not_text", "[keys]\n\"Q\" = 5",
                "isles: /home/p/isles.toml:4: the binding of 'Q' must be the name of a PC key or of what the host "
                "does, in quotes, as in \"Space\" or \"help\"; left out"},
        BadLine{"held_control_to_a_key", "[controller]\nback-held = \"Esc\"",
                "isles: /home/p/isles.toml:4: a control held ('back-held') does what the host does: help, "
                "fullscreen, screenshot, save-state, ...; left out"},
        BadLine{"control_bytes_escaped", "[keys]\n\"Q\" = \"\\u000c\\n\"",
                "isles: /home/p/isles.toml:4: no PC key or host action is named '\\x0C\\n' (PC keys as input "
                "scripts name them: Space, Z, Up, Esc, ...; the host's: help, fullscreen, screenshot, save-state, "
                "load-state, previous-slot, next-slot, rewind); left out"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The lowest and the highest scale, and one past each.
struct ScaleCase {
  int scale;
  // False means two things at once: the setting stays unset and exactly one warning is given.
  bool taken;
};
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << "scale = " << c.scale; }

class Scales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scales, AreTakenFromOneToSixteen) {
  const SettingsFile f = parseSettings("[window]\nscale = " + std::to_string(GetParam().scale) + "\n", "s.toml");
  EXPECT_EQ(f.settings.scale.has_value(), GetParam().taken);
  EXPECT_EQ(f.warnings.size(), GetParam().taken ? 0u : 1u);
  if (GetParam().taken) {
    EXPECT_EQ(f.settings.scale, GetParam().scale);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Scales,
                         ::testing::Values(ScaleCase{0, false}, ScaleCase{1, true}, ScaleCase{16, true},
                                           ScaleCase{17, false}, ScaleCase{-1, false}),
                         [](const auto& tc) {
                           // gtest allows only letters, digits and underscores in a test's name,
                           // so -1 is named "minus1".
                           return (tc.param.scale < 0 ? "minus" + std::to_string(-tc.param.scale)
                                                      : std::to_string(tc.param.scale));
                         });

// toml++'s own descriptions of a syntax error, said in words: no escapes of escapes.
struct SyntaxCase {
  const char* name;
  const char* line;
  const char* words;  // what the warning says after "cannot read this line: "
};
void PrintTo(const SyntaxCase& c, std::ostream* out) { *out << c.name << ": " << c.line; }

class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, AreSaidInWords) {
  const SettingsFile f = parseSettings(std::string("[window]\n") + GetParam().line + "\nscale = 2\n", "s.toml");
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0].text,
            std::string("isles: s.toml:2: cannot read this line: ") + GetParam().words + "; the line is left out");
  EXPECT_EQ(f.settings.scale, 2) << "the lines after it are read";
}

// The words depend on where the parser gave up. In "this line is not TOML" it takes "this" as a
// key, then wants an equals sign and meets the 'l' of "line", which is the character the warning
// names.
INSTANTIATE_TEST_SUITE_P(
    Settings, SyntaxErrors,
    ::testing::Values(
        SyntaxCase{"table_header_not_closed", "[keys", "in a table header, expected ']' but found the end of the line"},
        SyntaxCase{"word_without_quotes", "filter = crt",
                   "in a value, the value is not a number, true, false or text in quotes (as in \"label\")"},
        SyntaxCase{"two_equals", "scale = = 3",
                   "in a value, the value is not a number, true, false or text in quotes (as in \"label\")"},
        SyntaxCase{"no_value", "scale =", "in a setting, expected value but found the end of the line"},
        SyntaxCase{"not_a_setting", "this line is not TOML", "in a setting, expected '=' but found 'l'"},
        SyntaxCase{"text_not_closed", "layout = \"label", "in a string, the quotes are not closed on this line"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Settings, WarningsComeInLineOrder) {
  // toml++ gives the tables and their keys in its own order, and its syntax errors come
  // first: the warnings are put back in the order of the lines.
  const SettingsFile f = parseSettings(
      "[window]\nzoom = 1\nscale = = 3\n[mystery]\n[keyboard]\nlayout = 3\n[window2]\n[keys]\n\"A\" = \"Jump\"\n",
      "s.toml");
  std::vector<int> lines;
  for (const SettingsWarning& w : f.warnings) lines.push_back(w.line);
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 6, 7, 9}));
  for (const SettingsWarning& w : f.warnings) {
    EXPECT_TRUE(w.text.starts_with("isles: s.toml:" + std::to_string(w.line) + ": ")) << w.text;
  }
}

TEST(Settings, AtMostTwentyWarningsAreShownThenHowManyMore) {
  std::string text = "[keys]\n";
  for (int i = 0; i < 4000; ++i) text += "\"K" + std::to_string(i) + "\" = \"Jump\"\n";
  SettingsFile f = parseSettings(text, "s.toml");
  // parseSettings keeps every warning; the cut is made by warningLines. A host can therefore add
  // its own warnings to the whole list before anything is dropped.
  ASSERT_EQ(f.warnings.size(), 4000u);
  const std::vector<std::string> shown = warningLines(f.warnings);
  // One line more than the limit, for the closing count: 4000 warnings less the 20 shown leaves
  // 3980.
  ASSERT_EQ(shown.size(), MaxWarningsShown + 1);
  EXPECT_TRUE(shown[0].starts_with("isles: s.toml:2: ")) << shown[0];
  EXPECT_TRUE(shown[MaxWarningsShown - 1].starts_with("isles: s.toml:21: ")) << shown[MaxWarningsShown - 1];
  EXPECT_EQ(shown.back(), "isles: and 3980 more warnings about the settings");

  // A host's own warnings about the bindings fall in among the file's by their lines.
  f.warnings.resize(2);
  f.warnings.push_back({1, "a host's warning about line 1"});
  f.warnings.push_back({0, "about the file as a whole"});
  EXPECT_EQ(warningLines(f.warnings),
            (std::vector<std::string>{"about the file as a whole", "a host's warning about line 1", f.warnings[0].text,
                                      f.warnings[1].text}));
  // Exactly at the limit there is nothing more to count, so no closing line is added. All twenty
  // have the same line number and the same text, and none may be merged away.
  EXPECT_EQ(warningLines(std::vector<SettingsWarning>(20, {3, "w"})).size(), 20u) << "twenty are all shown";
}

TEST(Settings, SeveralBadLinesAreEachNamed) {
  const SettingsFile f = parseSettings("[window]\nscale = = 3\nfullscreen = yes\nscale = 2\n[mystery]\n", "s.toml");
  ASSERT_EQ(f.warnings.size(), 3u);
  EXPECT_TRUE(f.warnings[0].text.starts_with("isles: s.toml:2: ")) << f.warnings[0].text;
  EXPECT_TRUE(f.warnings[1].text.starts_with("isles: s.toml:3: ")) << f.warnings[1].text;
  EXPECT_TRUE(f.warnings[2].text.starts_with("isles: s.toml:5: unknown setting 'mystery'")) << f.warnings[2].text;
  EXPECT_EQ(f.settings.scale, 2);
}

TEST(Settings, FilesThatAreNotSettingsAreRefusedWithAWarning) {
  Folder dir("settings_files");
  // A missing file is the normal state before a player has one, so it must be silent, unlike a
  // path that exists but cannot be a settings file.
  EXPECT_TRUE(readSettings(dir.path / "none.toml").warnings.empty()) << "a missing file is the defaults";
  const SettingsFile ofDirectory = readSettings(dir.path);
  ASSERT_EQ(ofDirectory.warnings.size(), 1u);
  EXPECT_NE(ofDirectory.warnings[0].text.find("not a plain file"), std::string::npos) << ofDirectory.warnings[0].text;
  const auto big = dir.path / "big.toml";
  // The argument is evaluated first, so the empty file exists when it is stretched to 1 << 30
  // bytes, one GiB. Stretching writes no data, which keeps the test cheap on a file system with
  // sparse files. The reader must refuse it for being over 65536 bytes.
  std::filesystem::resize_file(dir.file("big.toml", ""), 1 << 30);
  const SettingsFile ofBig = readSettings(big);
  ASSERT_EQ(ofBig.warnings.size(), 1u);
  EXPECT_NE(ofBig.warnings[0].text.find("more than the 65536"), std::string::npos) << ofBig.warnings[0].text;
}

TEST(Settings, TheDefaultFileIsWrittenOnceAndNeverOverAPlayersOwn) {
  Folder dir("settings_default");
  const auto file = dir.path / "config" / "isles" / "isles.toml";
  // Neither config nor config/isles exists yet, so the call has to make the folders as well as the
  // file.
  ASSERT_TRUE(writeDefaultSettings(file));
  EXPECT_EQ(readText(file), defaultSettingsText());
  dir.file("config/isles/isles.toml", "[window]\nscale = 2\n");
  // Leaving a player's file alone counts as success too: the result is true although nothing is
  // written.
  ASSERT_TRUE(writeDefaultSettings(file));
  EXPECT_EQ(readText(file), "[window]\nscale = 2\n");
}

// ---------------------------------------------------------------- the remembered window

TEST(WindowPlace, IsRememberedWithTheSettingsItCameFrom) {
  Folder dir("window_place");
  const auto file = dir.path / "state" / "window.toml";
  // No file means no memory, an empty result and not an error. The state folder does not exist
  // either until the first write.
  EXPECT_FALSE(readWindowPlace(file));
  // The second window is written over the first, so nothing of the old one may remain, in
  // particular not its scale and fullscreen basis: the second has both unset. The first also takes
  // a negative y through the file and back.
  for (const RememberedWindow& r :
       {RememberedWindow{{12, -30, 1280, 960, true}, {2, false}}, RememberedWindow{{0, 0, 320, 240, false}, {}}}) {
    ASSERT_TRUE(writeWindowPlace(file, r));
    EXPECT_EQ(readWindowPlace(file), r);
  }
}

// Every number is checked before anything is done with it: the sanitized build would stop
// at an overflow.
struct PlaceFileCase {
  const char* name;
  std::string text;
  // Empty means that the whole memory is forgotten. A place with one bad number is not used in
  // part, as the remaining numbers would describe a window that never was.
  std::optional<RememberedWindow> expected;
};
void PrintTo(const PlaceFileCase& c, std::ostream* os) { *os << c.name; }

class PlaceFiles : public ::testing::TestWithParam<PlaceFileCase> {};

TEST_P(PlaceFiles, AreReadOrForgottenWhole) {
  Folder dir("window_place");
  EXPECT_EQ(readWindowPlace(dir.file("window.toml", GetParam().text)), GetParam().expected);
}

// The settings table has to come last: in TOML, keys after a header belong to that table, so a
// place written below [settings] would no longer be found at the top level.
std::string placeText(const std::string& x, const std::string& width = "640", const std::string& more = "") {
  return "x = " + x + "\ny = 20\nwidth = " + width + "\nheight = 480\nfullscreen = false\n" + more;
}

// Places are taken out to 65536 either way, so -65536 is read and 65537 is not. The width
// 2147483648 is one past the largest 32-bit int and would turn negative if it were narrowed before
// the check. The [settings] table is judged more gently than the place: a scale of 99 is dropped
// alone, while the fullscreen beside it and the place itself stay.
INSTANTIATE_TEST_SUITE_P(
    WindowPlace, PlaceFiles,
    ::testing::Values(
        PlaceFileCase{"WithoutTheSettingsTable", placeText("10"), RememberedWindow{{10, 20, 640, 480, false}, {}}},
        PlaceFileCase{"TheLowestNumber", placeText("-9223372036854775808"), std::nullopt},
        PlaceFileCase{"TheHighestNumber", placeText("9223372036854775807"), std::nullopt},
        PlaceFileCase{"AWidthPastAnInt", placeText("10", "2147483648"), std::nullopt},
        PlaceFileCase{"AWidthOfTheLowestNumber", placeText("10", "-9223372036854775808"), std::nullopt},
        PlaceFileCase{"AtTheFarthestPlace", placeText("-65536"), RememberedWindow{{-65536, 20, 640, 480, false}, {}}},
        PlaceFileCase{"PastTheFarthestPlace", placeText("65537"), std::nullopt},
        PlaceFileCase{"NoWidth", placeText("10", "0"), std::nullopt},
        PlaceFileCase{"AFraction", placeText("1.5"), std::nullopt},
        PlaceFileCase{"ANumberInQuotes", placeText("\"10\""), std::nullopt},
        PlaceFileCase{"FullscreenNotTrueOrFalse", "x = 1\ny = 2\nwidth = 640\nheight = 480\nfullscreen = 3\n",
                      std::nullopt},
        PlaceFileCase{"ALineMissing", "x = 1\n", std::nullopt}, PlaceFileCase{"NotToml", "garbage =", std::nullopt},
        PlaceFileCase{"ASettingOutOfRangeIsUnsaid",
                      placeText("10", "640", "[settings]\nscale = 99\nfullscreen = true\n"),
                      RememberedWindow{{10, 20, 640, 480, false}, {std::nullopt, true}}},
        PlaceFileCase{"TheLowestScale", placeText("10", "640", "[settings]\nscale = -9223372036854775808\n"),
                      RememberedWindow{{10, 20, 640, 480, false}, {}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Where the window opens: the command line first, then the memory, then the settings, but
// a setting changed since the window was remembered wins over the memory; what is not
// changed of the memory stays.
struct StartCase {
  const char* name;
  std::optional<int> commandScale;
  bool commandFullscreen;
  // What the settings file says now. It is compared with the basis stored in the remembered
  // window, and a value that differs is taken as changed since.
  WindowBasis settings;
  std::optional<RememberedWindow> remembered;
  // The remembered fullscreen comes back inside place, not in the start's own flag. That flag is
  // true for the command line, or for the settings when there is no memory; with a memory, a
  // changed setting is written into place and the flag stays false.
  WindowStart expected;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class WindowStarts : public ::testing::TestWithParam<StartCase> {};

TEST_P(WindowStarts, TakeWhatStillApplies) {
  const StartCase& c = GetParam();
  const WindowStart got = windowStart(c.commandScale, c.commandFullscreen, c.settings, c.remembered);
  EXPECT_EQ(got.scale, c.expected.scale);
  EXPECT_EQ(got.fullscreen, c.expected.fullscreen);
  EXPECT_EQ(got.place, c.expected.place);
}

// 960x720 is 320x240 at scale 3, the scale expected when nothing names one. The basis is empty, so
// in a case that uses this window any setting that is present counts as set since then.
const RememberedWindow Windowed{{100, 50, 960, 720, false}, {}};
const RememberedWindow Fullscreen{{100, 50, 960, 720, true}, {}};

// Two cases show why the basis is kept. Remembered at scale 2 and now set to 4, the window becomes
// 4 * 320 by 4 * 240, or 1280x960, at its old position. Remembered at scale 2 and still set to 2,
// a window the player dragged to 1000x700 keeps that size. Without the basis the two could not be
// told apart, and every start would undo the resizing.
INSTANTIATE_TEST_SUITE_P(
    WindowPlace, WindowStarts,
    ::testing::Values(
        StartCase{"NoMemory", std::nullopt, false, {2, true}, std::nullopt, {2, true, std::nullopt}},
        StartCase{
            "TheMemoryWhereTheSettingsAreAsThen", std::nullopt, false, {}, Fullscreen, {3, false, Fullscreen.place}},
        StartCase{"AScaleSetSinceChangesTheSizeAndKeepsThePlace",
                  std::nullopt,
                  false,
                  {2, std::nullopt},
                  Windowed,
                  {2, false, WindowPlace{100, 50, 640, 480, false}}},
        StartCase{"AScaleChangedSince",
                  std::nullopt,
                  false,
                  {4, std::nullopt},
                  RememberedWindow{Windowed.place, {2, std::nullopt}},
                  {4, false, WindowPlace{100, 50, 1280, 960, false}}},
        StartCase{"TheSameScaleAsThenKeepsAResizedWindow",
                  std::nullopt,
                  false,
                  {2, std::nullopt},
                  RememberedWindow{{100, 50, 1000, 700, false}, {2, std::nullopt}},
                  {2, false, WindowPlace{100, 50, 1000, 700, false}}},
        StartCase{"FullscreenFalseSetSinceWins",
                  std::nullopt,
                  false,
                  {std::nullopt, false},
                  Fullscreen,
                  {3, false, Windowed.place}},
        StartCase{"FullscreenTrueSetSinceWins",
                  std::nullopt,
                  false,
                  {std::nullopt, true},
                  Windowed,
                  {3, false, Fullscreen.place}},
        StartCase{"FullscreenLeftByAltEnterStaysLeft",
                  std::nullopt,
                  false,
                  {std::nullopt, true},
                  RememberedWindow{Windowed.place, {std::nullopt, true}},
                  {3, false, Windowed.place}},
        StartCase{
            "TheCommandLinesScaleWins", 1, false, {}, Fullscreen, {1, false, WindowPlace{100, 50, 320, 240, true}}},
        StartCase{"TheCommandLinesFullscreenWins",
                  std::nullopt,
                  true,
                  {std::nullopt, false},
                  RememberedWindow{Windowed.place, {std::nullopt, false}},
                  {3, true, Windowed.place}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A move is a change at every retrace for as long as it lasts: the place is written once it
// has settled, not at every step, and not again when it is what was written last.
TEST(PlaceKeeper, WritesASettledPlaceOnce) {
  const WindowPlace start{0, 0, 960, 720, false}, moved{300, 200, 960, 720, false};
  PlaceKeeper keeper(start);
  EXPECT_FALSE(keeper.waiting());
  // A hundred frames of steady movement, 10 to 109. Each change starts the wait again, so the
  // place does not settle while the window is still moving.
  for (uint64_t frame = 10; frame < 110; ++frame) {
    keeper.changed(frame);
    EXPECT_FALSE(keeper.settled(frame)) << frame;
  }
  EXPECT_TRUE(keeper.waiting());
  // The wait counts from the last change, at frame 109: one frame short of SettleFrames is too
  // early, and the full number is enough.
  EXPECT_FALSE(keeper.settled(109 + PlaceKeeper::SettleFrames - 1));
  EXPECT_TRUE(keeper.settled(109 + PlaceKeeper::SettleFrames));
  // take answers whether the place has to be written, and remembers it as the last one written. It
  // also ends the wait.
  EXPECT_TRUE(keeper.take(moved));
  EXPECT_FALSE(keeper.waiting()) << "written: nothing waits";
  keeper.changed(200);
  EXPECT_FALSE(keeper.take(moved)) << "moved and back again: the same place is not written twice";
  keeper.changed(300);
  // The start is worth writing again, because the comparison is with the last place written, which
  // is now the moved one, and not with the place the keeper was built with.
  EXPECT_TRUE(keeper.take(start));
  EXPECT_FALSE(PlaceKeeper().waiting());
  EXPECT_TRUE(PlaceKeeper().take(start)) << "with no memory, the first place is written";
}

// ---------------------------------------------------------------- the player's folders

struct DirsCase {
  const char* name;
  std::map<std::string, std::string> env;
  // Empty stands for an environment from which no folders can be worked out.
  std::optional<UserDirs> expected;
};

void PrintTo(const DirsCase& c, std::ostream* os) { *os << c.name; }

class PlayersFolders : public ::testing::TestWithParam<DirsCase> {};

TEST_P(PlayersFolders, FollowTheXdgRules) {
  const DirsCase& c = GetParam();
  // userDirs asks for variables through this function, so a case sees its own map and nothing of
  // the environment the tests run in. A name that is not in the map is unset, which is not the
  // same as set to empty text.
  const Environment env = [&](const char* name) -> std::optional<std::string> {
    const auto it = c.env.find(name);
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  };
  const std::optional<UserDirs> dirs = userDirs(env);
  // Both must be there or both missing, so one test of dirs below covers the dereference of
  // either.
  ASSERT_EQ(dirs.has_value(), c.expected.has_value());
  if (!dirs) return;
  EXPECT_EQ(dirs->data, c.expected->data);
  EXPECT_EQ(dirs->config, c.expected->config);
  EXPECT_EQ(dirs->state, c.expected->state);
  EXPECT_EQ(dirs->pictures, c.expected->pictures);
}

// The game's folder is "isles" below the data, config and state bases, but "Isles" below a
// pictures folder. Where no pictures folder is named or found, pictures go to the data folder. The
// first and last cases therefore expect that /home/p/Pictures does not exist where the tests run.
INSTANTIATE_TEST_SUITE_P(
    Environments, PlayersFolders,
    ::testing::Values(DirsCase{"home_only",
                               {{"HOME", "/home/p"}},
                               UserDirs{"/home/p/.local/share/isles",
                                        "/home/p/.config/isles",
                                        "/home/p/.local/state/isles",
                                        "/home/p/.local/share/isles",
                                        {}}},
                      DirsCase{"xdg_variables",
                               {{"HOME", "/home/p"},
                                {"XDG_DATA_HOME", "/d"},
                                {"XDG_CONFIG_HOME", "/c"},
                                {"XDG_STATE_HOME", "/s"},
                                {"XDG_PICTURES_DIR", "/pics"}},
                               UserDirs{"/d/isles", "/c/isles", "/s/isles", "/pics/Isles", {}}},
                      // A relative path is not a base directory: the default stands for it.
                      DirsCase{"relative_ignored",
                               {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "here"}, {"XDG_PICTURES_DIR", "pics"}},
                               UserDirs{"/home/p/.local/share/isles",
                                        "/home/p/.config/isles",
                                        "/home/p/.local/state/isles",
                                        "/home/p/.local/share/isles",
                                        {}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(PlayersFolders, PicturesComeFromUserDirsWhenTheVariableIsNotSet) {
  Folder dir("user_dirs");
  dir.file("user-dirs.dirs",
           "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  const std::string config = dir.path.string();
  const Environment env = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HOME") return "/home/p";
    // user-dirs.dirs is looked for directly in the config base, beside the game's own folder and
    // not inside it, so the base is the folder the file was just written to.
    if (std::string(name) == "XDG_CONFIG_HOME") return config;
    return std::nullopt;
  };
  EXPECT_EQ(userDirs(env)->pictures, std::filesystem::path("/home/p/Bilder/Isles"));
}

// ---------------------------------------------------------------- the window's options

// The command line first, then the settings file, then the defaults.
struct ChoiceCase {
  const char* name;
  // Written to a file of its own for each case, as an empty file when the text is empty. An empty
  // file must give the defaults without a warning.
  const char* settings;  // the file of --config
  WindowChoices choices;
  WindowOptions expected;  // of it: scale, filter, renderer, key layout
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class WindowChoicesOverSettings : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(WindowChoicesOverSettings, DecideTheWindowsOptions) {
  const ChoiceCase& c = GetParam();
  Folder dir("window_choices");
  WindowChoices choices = c.choices;
  // The cases cannot hold this path, since the temporary folder exists only once the test runs. It
  // is filled in on a copy because the parameter is const.
  choices.settings = dir.file("mine.toml", c.settings);
  // With no variable set at all, not even HOME, there is no player's folder to find, and the file
  // named in the choices is the only settings file in play.
  const Environment env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  const PlayerFiles files = windowPlayerFiles(choices, dir.path, env);
  EXPECT_TRUE(files.window.settingsWarnings.empty()) << files.window.settingsWarnings.front().text;
  EXPECT_EQ(files.window.scale, c.expected.scale);
  EXPECT_EQ(files.window.filter, c.expected.filter);
  EXPECT_EQ(files.window.renderer, c.expected.renderer);
  EXPECT_EQ(files.window.keyLayout, c.expected.keyLayout);
}

WindowOptions options(int scale, PictureFilter filter, Renderer renderer, KeyLayout layout) {
  WindowOptions o;
  o.scale = scale;
  o.filter = filter;
  o.renderer = renderer;
  o.keyLayout = layout;
  return o;
}

// An empty optional means that the command line said nothing, which leaves the choice to the file.
WindowChoices asked(std::optional<int> scale, std::optional<PictureFilter> filter, std::optional<Renderer> renderer) {
  WindowChoices c;
  c.scale = scale;
  c.filter = filter;
  c.renderer = renderer;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WindowChoicesOverSettings,
    ::testing::Values(
        ChoiceCase{"Defaults", "", {}, options(3, PictureFilter::Sharp, Renderer::Auto, KeyLayout::Label)},
        ChoiceCase{"TheFile",
                   "[window]\nscale = 2\nfilter = \"crt\"\nrenderer = \"gpu\"\n"
                   "[keyboard]\nlayout = \"position\"\n",
                   {},
                   options(2, PictureFilter::Crt, Renderer::Gpu, KeyLayout::Position)},
        ChoiceCase{"TheCommandLineOverTheFile", "[window]\nscale = 2\nfilter = \"crt\"\nrenderer = \"gpu\"\n",
                   asked(5, PictureFilter::Nearest, Renderer::Software),
                   options(5, PictureFilter::Nearest, Renderer::Software, KeyLayout::Label)}),
    [](const auto& tc) { return std::string(tc.param.name); });

// user-dirs.dirs is a shell script that xdg-user-dirs writes and the shell reads: it is
// read as sh would read it, and never run.
struct ShellCase {
  const char* name;
  std::string text;
  // Empty text and no value differ: "" means that the variable is set to nothing, and nullopt that
  // no usable line sets it.
  std::optional<std::string> expected;
};
void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class UserDirsLines : public ::testing::TestWithParam<ShellCase> {};

TEST_P(UserDirsLines, AreReadAsTheShellReadsThem) {
  // The last argument is what $HOME and ${HOME} are replaced with. The value is passed in, so the
  // function needs no environment.
  EXPECT_EQ(userDirsValue(GetParam().text, "XDG_PICTURES_DIR", "/home/p"), GetParam().expected);
}

// Put before each line that must be left out. Getting /home/p/Good back shows that the refused
// line neither counted nor wiped out the value before it.
const std::string Good = "XDG_PICTURES_DIR=\"$HOME/Good\"\n";

// The accepted lines follow the shell's quoting: $HOME is replaced in double quotes and outside
// quotes but kept as written in single ones, and parts quoted apart are joined, so "$HOME"/'my
// pictures' gives /home/p/my pictures. Among the refused ones, $HOMES is a different variable and
// not $HOME with an S behind it, a word after the assignment would make it hold for that one
// command only, and spaces around the equals sign make the name itself a command.
INSTANTIATE_TEST_SUITE_P(
    PlayersFolders, UserDirsLines,
    ::testing::Values(
        ShellCase{"AsXdgUserDirsWritesIt", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" + Good, "/home/p/Good"},
        ShellCase{"TheLastLineWins", Good + "XDG_PICTURES_DIR=\"$HOME/Later\"\n", "/home/p/Later"},
        ShellCase{"HomeInBraces", "XDG_PICTURES_DIR=\"${HOME}/Bilder\"", "/home/p/Bilder"},
        ShellCase{"Indented", "  \t XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/p/Bilder"},
        ShellCase{"EndingInCrLf", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\r\nXDG_MUSIC_DIR=\"$HOME/M\"\r\n",
                  "/home/p/Bilder"},
        ShellCase{"Unquoted", "XDG_PICTURES_DIR=$HOME/Bilder", "/home/p/Bilder"},
        ShellCase{"SingleQuotesTakeHomeAsItStands", "XDG_PICTURES_DIR='/x/$HOME'", "/x/$HOME"},
        ShellCase{"EscapesInDoubleQuotes", "XDG_PICTURES_DIR=\"/a \\\"b\\\" \\$c \\\\d\"", "/a \"b\" $c \\d"},
        ShellCase{"PartsQuotedApart", "XDG_PICTURES_DIR=\"$HOME\"/'my pictures'", "/home/p/my pictures"},
        ShellCase{"Exported", "export XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/home/p/Bilder"},
        ShellCase{"AComment", "XDG_PICTURES_DIR=\"$HOME/Bilder\" # mine\n# XDG_PICTURES_DIR=\"/no\"\n",
                  "/home/p/Bilder"},
        ShellCase{"TwoOnALine", "XDG_MUSIC_DIR=/m XDG_PICTURES_DIR=/p", "/p"},
        ShellCase{"Empty", "XDG_PICTURES_DIR=\"\"", ""},
        ShellCase{"NotSet", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
        // Lines the shell would do more with are left out; the line before them stands.
        ShellCase{"ACommandIsNeverRun", Good + "XDG_PICTURES_DIR=\"$(touch /tmp/oops)\"\n", "/home/p/Good"},
        ShellCase{"BackquotesAreNeverRun", Good + "XDG_PICTURES_DIR=`touch /tmp/oops`\n", "/home/p/Good"},
        ShellCase{"AnotherVariable", Good + "XDG_PICTURES_DIR=\"$XDG_DATA_HOME/p\"\n", "/home/p/Good"},
        ShellCase{"ALongerName", Good + "XDG_PICTURES_DIR=\"$HOMES/p\"\n", "/home/p/Good"},
        ShellCase{"AParameterExpansion", Good + "XDG_PICTURES_DIR=\"${HOME:-/x}/p\"\n", "/home/p/Good"},
        ShellCase{"AQuoteLeftOpen", Good + "XDG_PICTURES_DIR=\"$HOME/p\n", "/home/p/Good"},
        ShellCase{"ACommandAfter", Good + "XDG_PICTURES_DIR=/p ls\n", "/home/p/Good"},
        ShellCase{"SpacesAroundTheEquals", Good + "XDG_PICTURES_DIR = \"/p\"\n", "/home/p/Good"},
        ShellCase{"ASecondCommand", Good + "XDG_PICTURES_DIR=/p; rm -rf /\n", "/home/p/Good"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The pictures folder of a home folder of the test's own: always below what names it, and
// the XDG user-dirs default (~/Pictures) where there is one and nothing says otherwise.
struct PicturesCase {
  const char* name;
  // Gets the path where user-dirs.dirs belongs and puts something there, which need not be a
  // regular file: the cases also use a FIFO, a link and an oversized file.
  std::function<void(const std::filesystem::path& userDirs)> userDirs;  // empty: none
  bool picturesFolder;                                                  // whether ~/Pictures exists
  std::string expected;                                                 // below the home folder; "" for the data folder
  std::string warning = "";                                             // what it begins with, after the file's name
};
void PrintTo(const PicturesCase& c, std::ostream* os) { *os << c.name; }

std::function<void(const std::filesystem::path&)> userDirsText(const std::string& text) {
  // Captures the text by value, because the function runs inside the test, long after the argument
  // is gone.
  return [text](const std::filesystem::path& p) { test::writeText(p, text); };
}

class PicturesFolders : public ::testing::TestWithParam<PicturesCase> {};

TEST_P(PicturesFolders, StayBelowWhatNamesThem) {
  const PicturesCase& c = GetParam();
  Folder dir("pictures");
  const std::filesystem::path home = dir.path / "home", config = dir.path / "config";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(config);
  if (c.picturesFolder) std::filesystem::create_directories(home / "Pictures");
  // An empty std::function throws when it is called, so the cases without a file have to be
  // skipped here.
  if (c.userDirs) c.userDirs(config / "user-dirs.dirs");
  const Environment env = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HOME") return home.string();
    if (std::string(name) == "XDG_CONFIG_HOME") return config.string();
    return std::nullopt;
  };
  const std::optional<UserDirs> dirs = userDirs(env);
  ASSERT_TRUE(dirs);
  // Empty text stands for the data folder below home, the place used when there is no pictures
  // folder to take.
  EXPECT_EQ(dirs->pictures, c.expected.empty() ? home / ".local/share/isles" : home / c.expected);
  if (c.warning.empty()) {
    EXPECT_TRUE(dirs->warnings.empty()) << dirs->warnings.front();
  } else {
    ASSERT_EQ(dirs->warnings.size(), 1u);
    const std::string prefix = "isles: " + quotedPath(config / "user-dirs.dirs") + " ";
    // Only the beginning is compared, so the case gives the reason and leaves the rest of the
    // sentence open. The file's name goes through quotedPath, as the temporary folder's name is
    // not known beforehand.
    EXPECT_EQ(dirs->warnings[0].substr(0, prefix.size() + c.warning.size()), prefix + c.warning);
  }
}

// Naming home itself means that there is no pictures folder, so the data folder is used even
// though ~/Pictures exists; a relative path or a missing line, in contrast, falls back to
// ~/Pictures. Opening a FIFO for reading can wait for a writer without end, and /dev/zero has no
// end to read to, so what kind of file it is must be settled before it is read.
INSTANTIATE_TEST_SUITE_P(
    PlayersFolders, PicturesFolders,
    ::testing::Values(
        PicturesCase{"ADoubleSlashAfterHome", userDirsText("XDG_PICTURES_DIR=\"$HOME//Bilder\"\n"), false,
                     "Bilder/Isles"},
        PicturesCase{"ASlashAtTheEnd", userDirsText("XDG_PICTURES_DIR=\"$HOME/Bilder/\"\n"), false, "Bilder/Isles"},
        PicturesCase{"DotsTakenAsTheyStand", userDirsText("XDG_PICTURES_DIR=\"$HOME/./a/../Bilder\"\n"), false,
                     "Bilder/Isles"},
        PicturesCase{"HomeItselfIsNone", userDirsText("XDG_PICTURES_DIR=\"$HOME\"\n"), true, ""},
        PicturesCase{"HomeWithASlashIsNone", userDirsText("XDG_PICTURES_DIR=\"$HOME/\"\n"), true, ""},
        PicturesCase{"ARelativeOneIsLeftOut", userDirsText("XDG_PICTURES_DIR=\"Bilder\"\n"), true, "Pictures/Isles"},
        PicturesCase{"NoFileAndAPicturesFolder", {}, true, "Pictures/Isles"},
        PicturesCase{"NoFileAndNoPicturesFolder", {}, false, ""},
        PicturesCase{"NoLineAndAPicturesFolder", userDirsText("XDG_MUSIC_DIR=\"$HOME/Musik\"\n"), true,
                     "Pictures/Isles"},
        PicturesCase{"AFifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true,
                     "Pictures/Isles", "is a FIFO, not a plain file"},
        PicturesCase{"ALinkToDevZero",
                     [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }, true,
                     "Pictures/Isles", "is a character device, not a plain file"},
        PicturesCase{"AGigabyte",
                     [](const std::filesystem::path& p) {
                       // The file starts with a line that would be accepted, yet Pictures/Isles is
                       // expected and not Good/Isles: a file over the limit is refused whole, not
                       // read up to the limit.
                       test::writeText(p, Good);
                       std::filesystem::resize_file(p, 1 << 30);
                     },
                     true, "Pictures/Isles", "is larger than the 65536 bytes"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// A variable that cannot name a folder is left out as a relative one is, in one warning.
TEST(PlayersFolders, AVariableTooLongForAFolderIsLeftOutInOneLine) {
  // Each part adds 201 characters, so the loop stops after 25 of them at 5025. Every folder name
  // is 200 long, within the usual 255, so only the whole length is at fault; it is past the 4096
  // bytes of a Linux path.
  std::string longFolder;
  while (longFolder.size() < 5000) longFolder += "/" + std::string(200, 'a');
  const Environment env = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HOME") return "/home/p";
    if (std::string(name) == "XDG_CONFIG_HOME") return longFolder;
    return std::nullopt;
  };
  const std::optional<UserDirs> dirs = userDirs(env);
  ASSERT_TRUE(dirs);
  EXPECT_EQ(dirs->config, std::filesystem::path("/home/p/.config/isles"));
  ASSERT_EQ(dirs->warnings.size(), 1u);
  const std::string& w = dirs->warnings[0];
  EXPECT_TRUE(w.starts_with("isles: XDG_CONFIG_HOME is too long to name a folder ('/aaa")) << w;
  EXPECT_TRUE(w.ends_with("(" + std::to_string(longFolder.size()) + " bytes)); the default stands for it")) << w;
  // The warning gives the full length but only part of the path, or it would be thousands of
  // characters long.
  EXPECT_LE(w.size(), 300u);
  EXPECT_FALSE(usablePath(std::string(5000, 'a')));
  // One name may be 255 bytes long and no longer, however short the whole path is.
  EXPECT_FALSE(usablePath("/x/" + std::string(256, 'a')));
  EXPECT_TRUE(usablePath("/x/" + std::string(255, 'a')));
}

// A config folder that cannot be looked in is named once, and the game plays without the
// settings and the controller mappings in it, and writes no settings there.
struct ConfigFolderCase {
  const char* name;
  // Puts something other than a folder where the game's config folder would be.
  std::function<void(const std::filesystem::path& folder)> make;
  // The system's own words for the error, so they must match the C library's text letter for
  // letter.
  const char* why;
};
void PrintTo(const ConfigFolderCase& c, std::ostream* os) { *os << c.name; }

class OddConfigFolders : public ::testing::TestWithParam<ConfigFolderCase> {};

TEST_P(OddConfigFolders, AreNamedOnceAndLeftOut) {
  Folder dir("config_folder");
  const std::filesystem::path folder = dir.path / "config" / "isles";
  // Only the parent is made: the case needs the name "isles" to be free for its file or link.
  std::filesystem::create_directories(folder.parent_path());
  GetParam().make(folder);
  const Environment env = [&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HOME") return dir.path.string();
    if (std::string(name) == "XDG_CONFIG_HOME") return (dir.path / "config").string();
    return std::nullopt;
  };
  const PlayerFiles files = windowPlayerFiles({}, std::nullopt, env);
  // Both the settings and the controller mappings belong in this folder, yet the trouble with it
  // may be told only once.
  ASSERT_EQ(files.warnings.size(), 1u);
  EXPECT_EQ(files.warnings[0], "isles: the config folder " + quotedPath(folder) + " cannot be read (" + GetParam().why +
                                   "); the game plays without the files in it");
  // An unreadable folder must not pass for a missing one. On a first run the default settings are
  // written, and here there is nowhere to write them.
  EXPECT_FALSE(files.firstRun) << "the settings would be written there";
  EXPECT_TRUE(files.window.controllerMappings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    PlayersFolders, OddConfigFolders,
    ::testing::Values(
        ConfigFolderCase{"AFile", [](const std::filesystem::path& p) { test::writeText(p, "x"); }, "Not a directory"},
        ConfigFolderCase{"ALinkToItself", [](const std::filesystem::path& p) { std::filesystem::create_symlink(p, p); },
                         "Too many levels of symbolic links"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------- the controller

struct NoHost : Host {
  // For tests that need a PC only as an argument: no keys are sent at a retrace, and the events
  // the map returns are looked at directly.
  void retrace(Pc&, uint64_t) override {}
};

TEST(ControllerMap, ButtonsPressAndReleaseTheirKeys) {
  std::vector<SettingsWarning> warnings;
  // The constructor lays these bindings over the defaults and reports the control names it does
  // not know. "b" is known and has neither key nor action, which unbinds it without a warning. The
  // two "turbo" entries are refused, and each warning starts with the place stored in its binding.
  ControllerMap map({{"a", key("Enter"), "isles: s.toml:4: ", std::nullopt, 4},
                     {"b", KeyCode{}, ""},
                     {"turbo", key("K"), "isles: s.toml:6: ", std::nullopt, 6},
                     {"turbo-held", KeyCode{}, "isles: s.toml:7: ", HostAction::Help, 7}},
                    warnings);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].line, 6);
  EXPECT_TRUE(warnings[0].text.starts_with("isles: s.toml:6: no controller control is named 'turbo'"))
      << warnings[0].text;
  EXPECT_TRUE(warnings[1].text.starts_with("isles: s.toml:7: no controller control is named 'turbo-held'"))
      << warnings[1].text;
  NoHost host;
  // The map is handed the PC on each change because a control's meaning depends on it: while the
  // game reads a name, the same buttons pick letters.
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
  std::vector<SettingsWarning> warnings;
  ControllerMap map({}, warnings);
  NoHost host;
  const Pc pc(host, ".");
  using E = std::vector<KeyEvent>;
  // The first name is the control for negative values and the second the one for positive values,
  // so one axis drives two opposite keys.
  const auto move = [&](int v) { return map.axis("leftstickleft", "leftstickright", v, pc); };
  // The press needs a value strictly past StickPressAt, and the release one below
  // StickReleaseBelow. The gap between the two keeps a stick resting near one threshold from
  // pressing and releasing again and again.
  EXPECT_EQ(move(StickPressAt), E{}) << "at the threshold: not yet";
  EXPECT_EQ(move(StickPressAt + 1), (E{{key("Right"), false}}));
  EXPECT_EQ(move(StickReleaseBelow), E{}) << "still held down to the lower threshold";
  // One reading can pass from one side to the other. The old key goes up before the new one goes
  // down, so the game does not see both directions held.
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
      // Once the moves are used up, Enter keeps a console read from waiting on for a character
      // that would not come.
      if (next >= moves.size()) {
        pc.pushKeyByte(0x1C);  // Enter, should the picker not end the name
        return;
      }
      // One change per retrace, so each press and each release reaches the map in a frame of its
      // own.
      const auto [control, down] = moves[next++];
      for (const KeyEvent& e : map->change(control, down, pc)) {
        sent.push_back(e);
        // A picked letter goes in as the scan-code bytes of its key, the same way as a typed one,
        // and the console read turns them back into a character.
        for (const uint8_t b : keyBytes(e.key, e.released)) pc.pushKeyByte(b);
      }
    }
  } host;
  std::vector<SettingsWarning> warnings;
  ControllerMap map({}, warnings);
  // Has to be set before the first console read, because the retraces during that read go through
  // this pointer.
  host.map = &map;
  // The picker starts at 'a'. Two steps down reach 'c', which "a" types; one step up from there
  // gives 'b', typed in the same way; "start" then ends the name with Enter. The steps themselves
  // send the game nothing, so the first event recorded is the C key going down.
  host.moves = {{"dpdown", true}, {"dpdown", false}, {"dpdown", true}, {"dpdown", false}, {"a", true},    {"a", false},
                {"dpup", true},   {"dpup", false},   {"a", true},      {"a", false},      {"start", true}};
  Pc pc(host, ".");
  const uint8_t first = pc.dosReadChar();
  // The picker exists only while the PC waits for a character. Between two reads it has no text to
  // show, though it keeps its place in the alphabet: the next letter is counted from 'c'.
  EXPECT_TRUE(map.pickerText(pc).has_value() == false) << "not reading now";
  const uint8_t second = pc.dosReadChar();
  const uint8_t third = pc.dosReadChar();
  EXPECT_EQ(first, 'c');
  EXPECT_EQ(second, 'b');
  EXPECT_EQ(third, '\r');
  EXPECT_EQ(host.sent.front(), (KeyEvent{key("C"), false}));
}

// Lets the PC's time run (a read of the status register runs it to the retrace's next edge).
void runFor(Pc& pc, uint64_t ns) {
  // The clock moves only when the PC is used, so the loop drives it by reading the port. It stops
  // at the first edge at or after the time asked for and may therefore overshoot a little.
  const uint64_t until = pc.now() + ns;
  while (pc.now() < until) pc.in(0x3DA);
}

TEST(ControllerMap, ControlsDoTheHostsActionsAndSendTheGameNothing) {
  std::vector<SettingsWarning> warnings;
  ControllerMap map({{"rightstick", key("Enter"), ""}, {"x", KeyCode{}, "", HostAction::Screenshot}}, warnings);
  ASSERT_TRUE(warnings.empty());
  NoHost host;
  const Pc pc(host, ".");
  using E = std::vector<KeyEvent>;
  using A = std::vector<HostActionEvent>;
  EXPECT_EQ(map.change("guide", true, pc), E{});
  EXPECT_EQ(map.change("guide", false, pc), E{});
  // Actions do not come back from change; they collect in the map until takeActions empties the
  // list. Both the press and the release are reported, since an action such as Rewind lasts as
  // long as its control is held.
  EXPECT_EQ(map.takeActions(), (A{{HostAction::Help, true}, {HostAction::Help, false}}));
  EXPECT_EQ(map.takeActions(), A{}) << "taken once";
  // The left trigger rewinds while it is held past its threshold.
  EXPECT_EQ(map.axis("", "lefttrigger", 30000, pc), E{});
  EXPECT_EQ(map.axis("", "lefttrigger", 0, pc), E{});
  EXPECT_EQ(map.takeActions(), (A{{HostAction::Rewind, true}, {HostAction::Rewind, false}}));
  EXPECT_EQ(map.axis("rightstickleft", "rightstickright", 30000, pc), E{});
  EXPECT_EQ(map.change("leftstick", true, pc), E{});
  // The stick's direction and the click of the other stick are still held here. No release is
  // reported yet, and releaseAll has to account for both further down.
  EXPECT_EQ(map.takeActions(), (A{{HostAction::NextSlot, true}, {HostAction::SaveState, true}}));
  // A binding to a PC key or to another action replaces the default's.
  EXPECT_EQ(map.change("rightstick", true, pc), (E{{key("Enter"), false}}));
  EXPECT_EQ(map.change("x", true, pc), E{});
  EXPECT_EQ(map.takeActions(), (A{{HostAction::Screenshot, true}}));
  EXPECT_EQ(map.releaseAll(), (E{{key("Enter"), true}}));
  // Releases for held actions go into the action list while the Enter key's comes back from
  // releaseAll. Their order is not that of the presses: SaveState is let go of before NextSlot,
  // which was pressed first.
  EXPECT_EQ(map.takeActions(),
            (A{{HostAction::SaveState, false}, {HostAction::NextSlot, false}, {HostAction::Screenshot, false}}))
      << "what was held is let go of";
}

TEST(ControllerMap, BackTappedQuitsAndBackHeldShowsTheControls) {
  std::vector<SettingsWarning> warnings;
  ControllerMap map({}, warnings);
  NoHost host;
  Pc pc(host, ".");
  using E = std::vector<KeyEvent>;
  using A = std::vector<HostActionEvent>;
  EXPECT_EQ(map.change("back", true, pc), E{}) << "nothing until it is let go of or held long enough";
  runFor(pc, HeldControlNs / 2);
  map.poll(pc);
  // Whether this was a tap is known only when the button comes up, so the press and the release of
  // Esc come out of the same call. KeyQueue later holds such a release back until the next
  // retrace, or the game could miss the key.
  EXPECT_EQ(map.change("back", false, pc), (E{{key("Esc"), false}, {key("Esc"), true}})) << "a tap of Esc";
  EXPECT_EQ(map.takeActions(), A{});

  EXPECT_EQ(map.change("back", true, pc), E{});
  // Stops 20 ms short of the hold time, and the next step of 40 ms ends about 20 ms past it. The
  // margins leave room for runFor's overshoot on either side.
  runFor(pc, HeldControlNs - 20'000'000);
  map.poll(pc);
  EXPECT_EQ(map.takeActions(), A{}) << "not yet a second";
  runFor(pc, 40'000'000);
  // The hold is noticed by poll and not by change, as nothing happens to the button while it is
  // held. The second call must not report Help again.
  map.poll(pc);
  map.poll(pc);
  EXPECT_EQ(map.takeActions(), (A{{HostAction::Help, true}})) << "once";
  // The hold has used up the press: letting go ends Help and may not count as a tap as well, or
  // looking at the help would also quit.
  EXPECT_EQ(map.change("back", false, pc), E{}) << "no Esc after the hold";
  EXPECT_EQ(map.takeActions(), (A{{HostAction::Help, false}}));

  // Unbound held, Back is Esc at once again.
  ControllerMap plain({{"back-held", KeyCode{}, ""}}, warnings);
  // With no action on the hold there is nothing to wait for, so Esc goes down together with the
  // button instead of as a tap when it is let go of.
  EXPECT_EQ(plain.change("back", true, pc), (E{{key("Esc"), false}}));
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
  // Only the make code of Space goes out. Its release meets a press sent in this same delivery and
  // stops the queue, and Up has to wait behind it even though nothing holds Up itself back,
  // because the order of the events is kept.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x39}));
  bytes.clear();
  q.deliver(send);
  // A release is the make code with the top bit set, 0x39 | 0x80 = 0xB9. Up is an extended key and
  // brings its 0xE0 prefix.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xB9, 0xE0, 0x48})) << "the release, then what came after it";
  bytes.clear();
  q.push({key("Up"), true});
  q.push({key("Left"), true});
  q.deliver(send);
  // Up was pressed in the delivery before this one, and Left has no press in this one, so neither
  // release waits: 0x48 becomes 0xC8 and 0x4B becomes 0xCB, each behind its own prefix.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE0, 0xC8, 0xE0, 0xCB})) << "releases of earlier presses go at once";
  EXPECT_TRUE(q.empty());
}

}  // namespace
}  // namespace isles
