// SPDX-License-Identifier: MIT
// The window on a desktop, each case on an X server of its own (Xvfb) with a player's
// folders of its own: where saves, settings, the window's place and screenshots go, the
// settings taking effect, a German keyboard by label and by position, the virtual game
// controller, fullscreen without a window manager, a tap between two retraces, and an X
// server that dies under a recording. Skipped, naming the package, where a tool is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/input_script.h"
#include "host/common/window_place.h"
#include "support/screen_capture.h"
#include "support/xvfb.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;
// The exit text's last words, which the program prints when the game ends.
constexpr const char* ExitWords = "Thank you for";

std::vector<uint8_t> bytesOf(const std::vector<ScriptEvent>& events) {
  std::vector<uint8_t> bytes;
  for (const ScriptEvent& e : events) bytes.push_back(e.byte);
  return bytes;
}

// Whether `part` occurs in `whole` in order, other bytes between allowed.
bool inOrder(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& part) {
  size_t next = 0;
  for (const uint8_t b : whole) {
    if (next < part.size() && b == part[next]) ++next;
  }
  return next == part.size();
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (const uint8_t b : bytes) out += " " + hashText(b).substr(14);
  return out;
}

class WindowDesktop : public WindowPictures {
 protected:
  // The game's own folders below the player's.
  fs::path saveFolder() const { return data_ / "isles"; }
  fs::path settingsFile() const { return config_ / "isles" / "isles.toml"; }
  fs::path placeFile() const { return state_ / "isles" / "window.toml"; }
  fs::path shotFolder() const { return pictures_ / "Isles"; }

  // Sends `keys` through xdotool (after "xdotool key"), then waits until demo.txt on the
  // disk holds `byte` `count` times: the game has taken the keys and gone on at least to
  // the demo's next flush. Keys sent so, one step at a time, find the game where they are
  // meant to, on a machine as slow and busy as it may be.
  bool keysTaken(const std::string& keys, uint8_t byte, long count = 1) {
    if (shell("xdotool key --delay 80 " + keys) != 0) return false;
    return waitUntil(
        [&] {
          const std::vector<uint8_t> bytes = bytesOf(demoOnDisk(run_ / "demo.txt"));
          return std::count(bytes.begin(), bytes.end(), byte) >= count;
        },
        20s);
  }
  // The same for a tap of Shift (which the game's world ignores), once the keys before it
  // are on the disk: the game has gone on a whole flush (70 passes) past them.
  bool settled() { return keysTaken("shift", 0xAA, countOf(0xAA) + 1); }
  long countOf(uint8_t byte) {
    const std::vector<uint8_t> bytes = bytesOf(demoOnDisk(run_ / "demo.txt"));
    return std::count(bytes.begin(), bytes.end(), byte);
  }

  std::optional<WindowPlace> rememberedPlace() const {
    const std::optional<RememberedWindow> r = readWindowPlace(placeFile());
    if (!r) return std::nullopt;
    return r->place;
  }
  void rememberPlace(const WindowPlace& place) { ASSERT_TRUE(writeWindowPlace(placeFile(), {place, {}})); }

  // openbox on the server, as a desktop has a window manager; false when it did not come up.
  bool startWindowManager() {
    windowManager_ = startChild("/bin/sh", {"-c", "exec openbox"}, run_, env_, run_ / "openbox.txt");
    return waitUntil([&] { return shell("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'", 10s) == 0; },
                     20s);
  }
  // The frame the window manager puts around the window: left, right, top, bottom.
  std::optional<std::array<int, 4>> frameExtents() {
    if (shell("xprop -id \"$(xdotool search --onlyvisible --name '^Isles' | head -1)\" _NET_FRAME_EXTENTS", 10s) != 0) {
      return std::nullopt;
    }
    std::array<int, 4> e{};
    if (std::sscanf(readText(run_ / "xdotool.txt").c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &e[0],
                    &e[1], &e[2], &e[3]) != 4) {
      return std::nullopt;
    }
    return e;
  }
  void TearDown() override {
    if (windowManager_.pid > 0) {
      kill(windowManager_.pid, SIGTERM);
      waitChild(windowManager_, 10s);
    }
    WindowOnX::TearDown();
  }

  Child windowManager_;
};

// A save lands in the player's data folder, made by the first save, or in the folder
// --save-dir names; either way the next run loads it from there, and the working
// directory gets nothing.
struct SaveCase {
  const char* name;
  bool saveDirOption;
};
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveFolders : public WindowDesktop, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveFolders, HoldTheSavedGameForTheNextRun) {
  const bool option = GetParam().saveDirOption;
  const fs::path saves = option ? dir_.path / "saves" : saveFolder();
  std::vector<std::string> where;
  if (option) {
    fs::create_directories(saves);
    where = {"--save-dir", saves.string()};
  }
  // A walk, so that the saved place is not where a game starts, then S and Z.
  const std::string saving =
      "10 type AB\n20 tap Enter\n30 down Right\n60 up Right\n62 down Down\n80 up Down\n"
      "90 tap S\n96 tap Z\n";
  const std::string loading = "10 type AB\n20 tap Enter\n40 tap L\n46 tap Z\n";
  std::vector<std::string> args{"--input",   script("save.txt", saving).string(), "--frames", "110", "--dump-state",
                                "saved.json"};
  args.insert(args.end(), where.begin(), where.end());
  ASSERT_EQ(isles(args), 0) << errors();
  ASSERT_TRUE(fs::is_regular_file(saves / "SAVEFILE.DAT")) << "no saved game in " << saves;
  EXPECT_FALSE(fs::exists(run_ / "SAVEFILE.DAT"));
  if (option) {
    EXPECT_FALSE(fs::exists(saveFolder())) << "the data folder was made though --save-dir was given";
  }
  const std::string saved = readText(saves / "SAVEFILE.DAT");

  args = {"--input", script("load.txt", loading).string(), "--frames", "70", "--dump-state", "loaded.json"};
  args.insert(args.end(), where.begin(), where.end());
  ASSERT_EQ(isles(args), 0) << errors();
  EXPECT_EQ(readText(saves / "SAVEFILE.DAT"), saved) << "a load changed the saved game";

  // The same two runs headless, in the working directory, for what they should give.
  ASSERT_EQ(isles({"--headless", "--input", (dir_.path / "load.txt").string(), "--frames", "70", "--dump-state",
                   "unsaved.json"}),
            0);
  ASSERT_EQ(isles({"--headless", "--input", (dir_.path / "save.txt").string(), "--frames", "110"}), 0);
  EXPECT_EQ(readText(run_ / "SAVEFILE.DAT"), saved) << "the window saved another game than the headless run";

  const nlohmann::json before = dump("saved.json"), after = dump("loaded.json"), unsaved = dump("unsaved.json");
  for (const char* field : {"viewX", "viewY"}) {
    EXPECT_EQ(after[field], before[field]) << field << " of the loaded game";
  }
  EXPECT_NE(std::pair(unsaved["viewX"], unsaved["viewY"]), std::pair(before["viewX"], before["viewY"]))
      << "the walk before the save did not move the view, so the load proves nothing";
}

INSTANTIATE_TEST_SUITE_P(WindowDesktop, SaveFolders,
                         ::testing::Values(SaveCase{"InThePlayersDataFolder", false},
                                           SaveCase{"InTheSaveDirOption", true}),
                         [](const ::testing::TestParamInfo<SaveCase>& tc) { return std::string(tc.param.name); });

// The first run writes the player's settings file with every setting commented, and makes
// no data folder while nothing is saved; a later run keeps the player's edit of it.
TEST_F(WindowDesktop, AFirstRunWritesTheSettingsCommentedAndALaterOneKeepsThem) {
  ASSERT_EQ(isles({"--frames", "10"}), 0) << errors();
  ASSERT_TRUE(fs::is_regular_file(settingsFile()));
  std::istringstream lines(readText(settingsFile()));
  std::set<std::string> tables;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("[")) {
      tables.insert(line);
    } else {
      EXPECT_TRUE(line.empty() || line.starts_with("#")) << "a setting not commented: " << line;
    }
  }
  EXPECT_EQ(tables, (std::set<std::string>{"[window]", "[keyboard]", "[keys]", "[controller]"}));
  EXPECT_EQ(errors(), "") << "the settings written warn of themselves";
  EXPECT_FALSE(fs::exists(saveFolder())) << "a run that saved nothing made the data folder";

  std::string edited = readText(settingsFile());
  const size_t scale = edited.find("# scale = 3");
  ASSERT_NE(scale, std::string::npos);
  edited.replace(scale, 11, "scale = 2");
  writeText(settingsFile(), edited);
  ASSERT_EQ(isles({"--frames", "10"}), 0) << errors();
  EXPECT_EQ(readText(settingsFile()), edited);
  EXPECT_EQ(errors(), "");
}

// A settings file with good lines and bad ones: the scale and the key bindings take
// effect, and each bad line is named once on standard error with its line number. The
// player's own file or one given with --config; the player's file is never rewritten.
struct SettingsCase {
  const char* name;
  bool configOption;
};
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class SettingsFiles : public WindowDesktop, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFiles, TakeEffectAndWarnOfEachBadLine) {
  const std::string settings =
      "# A test's settings: good lines and bad ones.\n"  // 1
      "[window]\n"                                       // 2
      "scale = 2\n"                                      // 3
      "fullscreen = \"yes\"\n"                           // 4: not true or false
      "[keyboard]\n"                                     // 5
      "layout = \"sideways\"\n"                          // 6: no such layout
      "[keys]\n"                                         // 7
      "Tab = \"Enter\"\n"                                // 8
      "\"No Such Key\" = \"Space\"\n"                    // 9: no key of SDL's
      "\"F5\" = \"Jump\"\n"                              // 10: no PC key
      "this line is not TOML\n"                          // 11
      "\"Q\" = \"Z\"\n"                                  // 12
      "[controller]\n"                                   // 13
      "nosuchcontrol = \"Space\"\n";                     // 14: no control
  const std::set<int> badLines{4, 6, 9, 10, 11, 14};
  const bool option = GetParam().configOption;
  const fs::path file = option ? dir_.path / "my settings.toml" : settingsFile();
  writeText(file, settings);
  std::vector<std::string> args{"--record", "demo.txt", "--dump-state", "end.json"};
  if (option) args.insert(args.end(), {"--config", file.string()});

  const Child game = startIsles(args);
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  const std::optional<Rect> window = windowRect();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->width, 640) << "scale = 2 did not take effect: " << text(*window);
  EXPECT_EQ(window->height, 480) << text(*window);
  // The name ended with Tab (bound to Enter); the quit answered with Q (bound to Z).
  ASSERT_TRUE(keysTaken("a b Tab", 0x9C)) << "the name did not end";
  ASSERT_TRUE(settled());
  ASSERT_TRUE(keysTaken("Escape", 0x81)) << "no Esc";
  ASSERT_EQ(shell("xdotool key q"), 0);
  ASSERT_EQ(finish(game, KeyedRunTimeout), 0) << "the game did not quit on the bound keys";
  EXPECT_NE(output().find(ExitWords), std::string::npos) << output();
  const nlohmann::json end = dump("end.json");
  EXPECT_EQ(end["playerName"], "AB");
  EXPECT_EQ(end["exitCode"], 0);
  const std::vector<uint8_t> bytes = bytesOf(demoOnDisk(run_ / "demo.txt"));
  EXPECT_TRUE(inOrder(bytes, {0x1E, 0x9E, 0x30, 0xB0, 0x1C, 0x9C, 0x01, 0x81, 0x2C, 0xAC}))
      << "the bytes:" << hex(bytes);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x0F), 0) << "Tab reached the game as itself:" << hex(bytes);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x10), 0) << "Q reached the game as itself";

  // One warning a bad line, each with the file's name and the line's number, in the order
  // of the lines: the file's own and the window's about the keys and controls it names.
  std::vector<int> warned;
  std::istringstream lines(errors());
  std::string line;
  const std::string prefix = "isles: " + file.string() + ":";
  while (std::getline(lines, line)) {
    ASSERT_TRUE(line.starts_with(prefix)) << "not a warning of a line of the settings: " << line;
    warned.push_back(std::stoi(line.substr(prefix.size())));
  }
  EXPECT_EQ(warned, std::vector<int>(badLines.begin(), badLines.end())) << errors();

  EXPECT_EQ(readText(file), settings) << "the settings file was changed";
  if (option) {
    EXPECT_FALSE(fs::exists(settingsFile())) << "the player's file was written though --config was given";
  }
}

INSTANTIATE_TEST_SUITE_P(WindowDesktop, SettingsFiles,
                         ::testing::Values(SettingsCase{"ThePlayersOwn", false}, SettingsCase{"TheConfigOption", true}),
                         [](const ::testing::TestParamInfo<SettingsCase>& tc) { return std::string(tc.param.name); });

// A German layout on the X server, where Z and Y swap places. By label (the default) the
// key labelled Z answers yes; by position the key in the place of a US Z does. The other
// key of the two sends Y, which the question does not take.
struct LayoutCase {
  const char* name;
  const char* layout;  // null: the settings do not say
  const char* noKey;   // sends the PC's Y
  const char* yesKey;  // sends the PC's Z
};
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class GermanLayout : public WindowDesktop, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(GermanLayout, AnswersYesWithTheKeyOfItsLayout) {
  if (!onPath("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed (apt-get install x11-xkb-utils)";
  ASSERT_EQ(shell("setxkbmap -display \"$DISPLAY\" -layout de && setxkbmap -display \"$DISPLAY\" -query"), 0)
      << readText(run_ / "xdotool.txt");
  ASSERT_TRUE(std::regex_search(readText(run_ / "xdotool.txt"), std::regex("layout: +de\n")))
      << "the server did not take the German layout: " << readText(run_ / "xdotool.txt");
  const LayoutCase& c = GetParam();
  if (c.layout != nullptr) writeText(settingsFile(), std::string("[keyboard]\nlayout = \"") + c.layout + "\"\n");

  const Child game = startIsles({"--record", "demo.txt", "--dump-state", "end.json"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  ASSERT_TRUE(keysTaken("a b Return", 0x9C)) << "the name did not end";
  ASSERT_TRUE(settled());
  ASSERT_TRUE(keysTaken("Escape", 0x81)) << "no Esc";
  ASSERT_TRUE(keysTaken(c.noKey, 0x95)) << "no Y";
  ASSERT_EQ(shell(std::string("xdotool key ") + c.yesKey), 0);
  ASSERT_EQ(finish(game, KeyedRunTimeout), 0) << "the game did not quit";
  EXPECT_EQ(errors(), "");
  EXPECT_NE(output().find(ExitWords), std::string::npos) << output();
  EXPECT_EQ(dump("end.json")["exitCode"], 0);
  // Esc, then Y, which did not end the game, then Z.
  const std::vector<uint8_t> bytes = bytesOf(demoOnDisk(run_ / "demo.txt"));
  EXPECT_TRUE(inOrder(bytes, {0x01, 0x81, 0x15, 0x95, 0x2C, 0xAC})) << "the bytes:" << hex(bytes);
}

INSTANTIATE_TEST_SUITE_P(WindowDesktop, GermanLayout,
                         ::testing::Values(LayoutCase{"ByDefault", nullptr, "y", "z"},
                                           LayoutCase{"ByLabel", "label", "y", "z"},
                                           LayoutCase{"ByPosition", "position", "z", "y"}),
                         [](const ::testing::TestParamInfo<LayoutCase>& tc) { return std::string(tc.param.name); });

// SDL's virtual controller, played from a script: the name picked letter by letter, a walk
// on the pad and the stick, a save and the inventory. The demo the window records replays
// headless to the same game and the same saved file.
TEST_F(WindowDesktop, TheVirtualControllerPlaysTheNameAWalkASaveAndTheInventory) {
  const fs::path controls = script("controller.txt",
                                   "# B, then 9 (up from B goes by A and round to 9), taken back, then A: \"BA\".\n"
                                   "10 dpdown 1\n11 dpdown 0\n14 a 1\n15 a 0\n"
                                   "18 dpup 1\n19 dpup 0\n22 dpup 1\n23 dpup 0\n26 a 1\n27 a 0\n30 b 1\n31 b 0\n"
                                   "34 dpdown 1\n35 dpdown 0\n38 a 1\n39 a 0\n42 start 1\n43 start 0\n"
                                   "# Right on the pad, down on the left stick.\n"
                                   "60 dpright 1\n90 dpright 0\n95 lefty 32767\n115 lefty 0\n"
                                   "# S and Z: a save. Then the inventory.\n"
                                   "125 leftshoulder 1\n126 leftshoulder 0\n131 y 1\n132 y 0\n"
                                   "160 x 1\n161 x 0\n");
  const std::string frames = "200";
  ASSERT_EQ(isles({"--controller-script", controls.string(), "--frames", frames, "--record", "demo.txt", "--dump-state",
                   "window.json"}),
            0)
      << errors();
  EXPECT_EQ(errors(), "");
  ASSERT_TRUE(fs::is_regular_file(saveFolder() / "SAVEFILE.DAT")) << "the controller's save is not in the data folder";
  const nlohmann::json window = dump("window.json");
  EXPECT_EQ(window["playerName"], "BA");
  EXPECT_EQ(window["inventoryOpen"], 1);
  const std::vector<uint8_t> bytes = bytesOf(demoOnDisk(run_ / "demo.txt"));
  EXPECT_TRUE(inOrder(bytes, {0x30, 0xB0, 0x0A, 0x8A, 0x0E, 0x8E, 0x1E, 0x9E, 0x1C, 0x9C,  // B 9 Backspace A Enter
                              0xE0, 0x4D, 0xE0, 0xCD, 0xE0, 0x50, 0xE0, 0xD0,              // Right, Down
                              0x1F, 0x9F, 0x2C, 0xAC, 0x17, 0x97}))                        // S, Z, I
      << "the bytes:" << hex(bytes);

  ASSERT_EQ(isles({"--headless", "--input", "demo.txt", "--frames", frames, "--dump-state", "replay.json"}), 0);
  expectSameState(window, dump("replay.json"), "the controller's demo replayed headless");
  EXPECT_EQ(readText(run_ / "SAVEFILE.DAT"), readText(saveFolder() / "SAVEFILE.DAT"));
  ASSERT_EQ(isles({"--headless", "--input", script("name.txt", "10 type BA\n20 tap Enter\n").string(), "--frames",
                   frames, "--dump-state", "still.json"}),
            0);
  const nlohmann::json still = dump("still.json");
  EXPECT_NE(std::pair(window["viewX"], window["fineX"]), std::pair(still["viewX"], still["fineX"])) << "no walk right";
  EXPECT_NE(std::pair(window["viewY"], window["fineY"]), std::pair(still["viewY"], still["fineY"])) << "no walk down";
}

// F12 writes what the window shows as a 1600x1200 RGB PNG in the pictures folder, named by
// the time, says where on standard output, and keeps the key from the game.
TEST_F(WindowDesktop, F12WritesA4To3PngOfThePictureInThePicturesFolder) {
  const std::time_t started = std::time(nullptr);
  const Child game = startIsles({"--input", script("message.txt", NoSaveMessage).string(), "--record", "demo.txt"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  ASSERT_TRUE(demoReaches("demo.txt", MessageShown)) << "the game did not reach its message";
  ASSERT_EQ(shell("xdotool key F12"), 0);
  const std::string said = "isles: screenshot ";
  ASSERT_TRUE(waitUntil([&] { return output().find('\n', output().find(said)) != std::string::npos; }, 10s))
      << "no screenshot reported: " << output() << errors();
  ASSERT_EQ(closeWindow(game), 0);
  const std::time_t ended = std::time(nullptr);
  EXPECT_EQ(errors(), "");

  const std::string out = output();
  const size_t at = out.find(said) + said.size();
  const fs::path shot = out.substr(at, out.find('\n', at) - at);
  EXPECT_EQ(shot.parent_path(), shotFolder());
  std::set<std::string> names;
  for (std::time_t t = started; t <= ended; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    std::array<char, 64> name{};
    std::strftime(name.data(), name.size(), "isles-%Y-%m-%d-%H-%M-%S.png", &local);
    names.insert(name.data());
  }
  EXPECT_TRUE(names.contains(shot.filename().string())) << shot.filename() << " is not named by the time it was taken";
  EXPECT_EQ(std::distance(fs::directory_iterator(shotFolder()), fs::directory_iterator()), 1);

  const std::optional<Png> png = readPng(shot);
  ASSERT_TRUE(png) << "not a PNG: " << shot;
  EXPECT_EQ(png->format, png_uint_32{PNG_FORMAT_RGB}) << "not 8-bit RGB without alpha";
  ASSERT_EQ(png->image.width, 1600);
  ASSERT_EQ(png->image.height, 1200);
  const Image want = laidOut(headlessPicture(NoSaveMessage, MessageFrame), 1600, 1200, {0, 0, 1600, 1200});
  EXPECT_EQ(difference(png->image, want, {0, 0, 1600, 1200}), "");
  const std::vector<uint8_t> bytes = bytesOf(demoOnDisk(run_ / "demo.txt"));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x58) + std::count(bytes.begin(), bytes.end(), 0xD8), 0)
      << "F12 reached the game";
}

// The host's keys are bindings like any other: F11 bound to the screenshot takes it, and F12
// given to the game reaches it as F12; no warning, as the screenshot still has a key.
TEST_F(WindowDesktop, TheHostsKeysAreBoundInTheSettings) {
  writeText(settingsFile(), "[keys]\n\"F11\" = \"screenshot\"\n\"F12\" = \"F12\"\n");
  const Child game = startIsles({"--input", script("message.txt", NoSaveMessage).string(), "--record", "demo.txt"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  ASSERT_TRUE(demoReaches("demo.txt", MessageShown)) << "the game did not reach its message";
  ASSERT_EQ(shell("xdotool key F12; sleep 0.2; xdotool key F11"), 0);
  ASSERT_TRUE(waitUntil([&] { return output().find("isles: screenshot ") != std::string::npos; }, 10s))
      << "no screenshot reported: " << output() << errors();
  ASSERT_EQ(closeWindow(game), 0);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(shotFolder()), fs::directory_iterator()), 1);
  const std::vector<uint8_t> bytes = bytesOf(demoOnDisk(run_ / "demo.txt"));
  EXPECT_TRUE(inOrder(bytes, {0x58, 0xD8})) << "F12 did not reach the game:" << hex(bytes);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x57) + std::count(bytes.begin(), bytes.end(), 0xD7), 0)
      << "F11 reached the game";
}

// Without a window manager Alt+Enter makes the window a borderless one over the whole
// screen, which shows the whole picture 4:3 with black beside it; the place is remembered,
// so the next run opens over the screen again, and Alt+Enter takes it back to its window.
TEST_F(WindowDesktop, AltEnterOnABareXServerShowsTheWholePictureOverTheScreen) {
  if (!onPath("xwd")) GTEST_SKIP() << "xwd is not installed (apt-get install x11-apps)";
  constexpr int Width = 1280, Height = 720;
  startServer("1280x720x24");
  const Rect screen{0, 0, Width, Height};
  const Rect windowed{(Width - 960) / 2, 0, 960, 720};  // scale 3, centred

  // The nearest filter, whose picture a test can lay out pixel for pixel.
  const Child game = startIsles(
      {"--input", script("message.txt", NoSaveMessage).string(), "--record", "demo.txt", "--filter", "nearest"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  EXPECT_TRUE(windowBecomes(windowed)) << text(windowRect().value_or(Rect{}));
  ASSERT_TRUE(demoReaches("demo.txt", MessageShown)) << "the game did not reach its message";
  ASSERT_EQ(shell("xdotool key alt+Return"), 0);
  ASSERT_TRUE(windowBecomes(screen)) << "the window is " << text(windowRect().value_or(Rect{}));

  const Rect picture = pictureRect(Width, Height);
  const Image want = laidOut(headlessPicture(NoSaveMessage, MessageFrame), Width, Height, picture);
  std::string differs = "no capture";
  const bool shown = waitUntil(
      [&] {
        const fs::path capture = run_ / "screen.xwd";
        if (shell("xwd -root -silent -display \"$DISPLAY\" -out screen.xwd", 10s) != 0) return false;
        const std::optional<Image> got = readXwd(capture, differs);
        if (got) differs = difference(*got, want, picture);
        return got && differs.empty();
      },
      10s);
  EXPECT_TRUE(shown) << differs;
  ASSERT_EQ(closeWindow(game), 0);
  EXPECT_EQ(errors(), "");
  // The Enter of the name, and no other: Alt+Enter is the host's.
  const std::vector<uint8_t> bytes = bytesOf(demoOnDisk(run_ / "demo.txt"));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x1C), 1) << "Enter reached the game";
  EXPECT_EQ(rememberedPlace(), (WindowPlace{windowed.x, windowed.y, windowed.width, windowed.height, true}));

  const Child again = startIsles({});
  ASSERT_TRUE(focusWindow(again)) << "the window did not appear: " << errors();
  EXPECT_TRUE(windowBecomes(screen)) << "the remembered fullscreen: " << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(shell("xdotool key alt+Return"), 0);
  EXPECT_TRUE(windowBecomes(windowed)) << "back in its window: " << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(closeWindow(again), 0);
  EXPECT_EQ(rememberedPlace(), (WindowPlace{windowed.x, windowed.y, windowed.width, windowed.height, false}));
}

// A key pressed and let go between two retraces reaches the game as a press at one and
// the release at the next, so that a message waiting for Space closes: the hero can walk.
TEST_F(WindowDesktop, AnInstantTapClosesAMessage) {
  const Child game = startIsles(
      {"--input", script("message.txt", NoSaveMessage).string(), "--record", "demo.txt", "--dump-state", "end.json"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  ASSERT_TRUE(demoReaches("demo.txt", MessageShown)) << "the game did not reach its message";
  ASSERT_EQ(shell("xdotool keydown --delay 0 space keyup --delay 0 space"), 0);
  ASSERT_TRUE(waitUntil([&] { return countOf(0xB9) >= 1; }, 20s)) << "no Space";
  ASSERT_EQ(shell("xdotool keydown Right; sleep 0.5; xdotool keyup Right"), 0);
  ASSERT_TRUE(waitUntil([&] { return countOf(0xCD) >= 1; }, 20s)) << "no Right";
  ASSERT_TRUE(keysTaken("Escape", 0x81)) << "no Esc";
  ASSERT_EQ(shell("xdotool key z"), 0);
  ASSERT_EQ(finish(game, KeyedRunTimeout), 0) << "the game did not quit: the message stayed, or took the keys after it";
  EXPECT_NE(output().find(ExitWords), std::string::npos) << output();

  const std::vector<ScriptEvent> demo = demoOnDisk(run_ / "demo.txt");
  const auto press = std::find_if(demo.begin(), demo.end(), [](const ScriptEvent& e) { return e.byte == 0x39; });
  const auto release = std::find_if(demo.begin(), demo.end(), [](const ScriptEvent& e) { return e.byte == 0xB9; });
  ASSERT_TRUE(press != demo.end() && release != demo.end()) << "no Space in the demo";
  EXPECT_EQ(release->frame, press->frame + 1) << "the press at " << press->frame;

  ASSERT_EQ(isles({"--headless", "--input", script("still.txt", NoSaveMessage).string(), "--frames",
                   std::to_string(MessageFrame), "--dump-state", "still.json"}),
            0);
  const nlohmann::json end = dump("end.json"), still = dump("still.json");
  EXPECT_NE(std::pair(end["viewX"], end["fineX"]), std::pair(still["viewX"], still["fineX"]))
      << "the hero did not walk: the message stayed";
}

// The X server dies under a recording: the run ends as a closed window does, with the exit
// text, its dump, and exit code 3. The demo reached the disk at the save and while the
// game went on, and it replays headless frame by frame to the same game and save.
TEST_F(WindowDesktop, AKilledXServerLeavesADemoThatReplaysToTheSameGame) {
  const fs::path saves = dir_.path / "saves";
  fs::create_directories(saves);
  const fs::path input = script("lost.txt",
                                "10 type AB\n20 tap Enter\n30 down Right\n50 up Right\n"
                                "72 tap S\n78 tap Z\n100 tap I\n");
  const Child game = startIsles({"--input", input.string(), "--save-dir", saves.string(), "--record", "demo.txt",
                                 "--trace", "trace.txt", "--dump-state", "lost.json"});
  ASSERT_TRUE(waitUntil([&] { return fs::exists(saves / "SAVEFILE.DAT"); }, 20s)) << "no save: " << errors();
  // Flushed with the save, well before the next flush by time at frame 140.
  EXPECT_TRUE(demoReaches("demo.txt", {79, 0xAC}, 500ms)) << "the save's Z is not in the demo on the disk";
  // Flushed by time: the inventory's I has no save after it.
  ASSERT_TRUE(demoReaches("demo.txt", {101, 0x97})) << "the demo did not reach the disk as the game went on";
  server_->stop(SIGKILL);

  EXPECT_EQ(finish(game, 10s), 3) << "not the exit code of a lost display; errors: " << errors();
  EXPECT_NE(errors().find("isles: the display went away"), std::string::npos) << errors();
  EXPECT_NE(output().find(ExitWords), std::string::npos) << output();
  const nlohmann::json lost = dump("lost.json");
  EXPECT_EQ(lost["videoMode"], 3);
  EXPECT_EQ(lost["exitCode"], 0);

  // The window's trace has every retrace it played; the replay goes one further.
  const std::string trace = readText(run_ / "trace.txt");
  const auto played = static_cast<uint64_t>(std::count(trace.begin(), trace.end(), '\n'));
  ASSERT_GT(played, 101u);
  ASSERT_EQ(isles({"--headless", "--input", "demo.txt", "--frames", std::to_string(played), "--trace", "replay.txt"}),
            0);
  const std::string replay = readText(run_ / "replay.txt");
  EXPECT_EQ(replay.substr(0, trace.size()), trace) << "the replay went another way";
  EXPECT_EQ(readText(run_ / "SAVEFILE.DAT"), readText(saves / "SAVEFILE.DAT"));
}

// ---------------------------------------------------------------- odd player's files

// The player's folders as an unlucky or careless desktop leaves them. Each is one bounded
// warning on standard error (or none), and the game plays: the run ends at its frame with
// its dump written.
struct Folders {
  fs::path home, config, state, data;
};

struct PlayerFileCase {
  const char* name;
  std::function<void(const Folders&)> make;
  std::vector<std::string> env;                     // more entries for the environment
  std::function<std::string(const Folders&)> line;  // the warning, whole; empty: none
  bool asNobody = false;                            // run as a user that the folder shuts out (root is never shut out)
  bool userDirs = false;                            // without XDG_PICTURES_DIR, so that user-dirs.dirs is read
};
void PrintTo(const PlayerFileCase& c, std::ostream* out) { *out << c.name; }

std::string longFolder() {
  std::string folder;
  while (folder.size() < 5000) folder += "/" + std::string(200, 'c');
  return folder;
}

const std::string MappingsFile = "/isles/gamecontrollerdb.txt";

// clang-format off
std::vector<PlayerFileCase> playerFileCases() {
  return {
      {"AConfigFolderNobodyMayEnter",
       [](const Folders& f) { fs::create_directories(f.config / "isles"); fs::permissions(f.config / "isles", fs::perms::none); },
       {},
       [](const Folders& f) {
         return "isles: the config folder '" + (f.config / "isles").string() +
                "' cannot be read (Permission denied); the game plays without the files in it";
       },
       true},
      {"ControllerMappingsThatAreALinkToThemselves",
       [](const Folders& f) {
         fs::create_directories(f.config / "isles");
         fs::create_symlink(f.config / "isles/gamecontrollerdb.txt", f.config / "isles/gamecontrollerdb.txt");
       },
       {},
       [](const Folders& f) {
         return "isles: the controller mappings '" + f.config.string() + MappingsFile +
                "' are left out: Too many levels of symbolic links";
       }},
      {"ControllerMappingsOfTwoGigabytes",
       [](const Folders& f) {
         writeText(f.config / "isles/gamecontrollerdb.txt", "");
         fs::resize_file(f.config / "isles/gamecontrollerdb.txt", uintmax_t{2} << 30);
       },
       {},
       [](const Folders& f) {
         return "isles: the controller mappings '" + f.config.string() + MappingsFile +
                "' are left out: it is 2147483648 bytes, more than the 8388608 a file of controller mappings may have";
       }},
      {"AConfigHomeOf5000Characters", {}, {"XDG_CONFIG_HOME=" + longFolder()},
       [](const Folders&) {
         return "isles: XDG_CONFIG_HOME is too long to name a folder ('" + longFolder().substr(0, 160) + "...' (" +
                std::to_string(longFolder().size()) + " bytes)); the default stands for it";
       }},
      {"UserDirsThatIsAFifo",
       [](const Folders& f) { ASSERT_EQ(::mkfifo((f.config / "user-dirs.dirs").c_str(), 0600), 0); }, {},
       [](const Folders& f) {
         return "isles: '" + (f.config / "user-dirs.dirs").string() +
                "' is a FIFO, not a plain file; the pictures folder is the default one";
       },
       false, true},
      {"UserDirsThatIsALinkToDevZero",
       [](const Folders& f) { fs::create_symlink("/dev/zero", f.config / "user-dirs.dirs"); }, {},
       [](const Folders& f) {
         return "isles: '" + (f.config / "user-dirs.dirs").string() +
                "' is a character device, not a plain file; the pictures folder is the default one";
       },
       false, true},
      {"AWindowPlaceOfTheLowestNumbers",
       [](const Folders& f) {
         writeText(f.state / "isles/window.toml",
                   "x = -9223372036854775808\ny = -9223372036854775808\nwidth = -9223372036854775808\n"
                   "height = 9223372036854775807\nfullscreen = true\n");
       },
       {}, {}},
  };
}
// clang-format on

class OddPlayerFiles : public WindowDesktop, public ::testing::WithParamInterface<PlayerFileCase> {};

TEST_P(OddPlayerFiles, AreOneWarningAndTheGamePlays) {
  const PlayerFileCase& c = GetParam();
  const Folders folders{home_, config_, state_, data_};
  if (c.make) c.make(folders);
  if (HasFatalFailure()) return;
  for (const std::string& e : c.env) env_.push_back(e);
  if (c.userDirs) std::erase_if(env_, [](const std::string& e) { return e.starts_with("XDG_PICTURES_DIR="); });
  const std::vector<std::string> args{"--frames", "10", "--dump-state", "end.json"};
  std::optional<int> code;
  if (c.asNobody && ::geteuid() == 0) {
    const std::optional<fs::path> setpriv = onPath("setpriv");
    if (!setpriv) GTEST_SKIP() << "setpriv is not installed (apt-get install util-linux)";
    // The test's folders are root's: the user the run is made may use them, but for the
    // one shut out.
    for (const fs::path& p : {dir_.path, run_, home_, data_, state_, config_, pictures_, cache_}) {
      fs::permissions(p, fs::perms::all);
    }
    // As startIsles does, with the program run as nobody.
    std::vector<std::string> line{"-c",
                                  "exec 2>\"$1\"; shift; exec \"$@\"",
                                  "sh",
                                  (run_ / "errors.txt").string(),
                                  setpriv->string(),
                                  "--reuid=65534",
                                  "--regid=65534",
                                  "--clear-groups",
                                  ISLES_BINARY};
    line.insert(line.end(), args.begin(), args.end());
    code = waitChild(startChild("/bin/sh", line, run_, env_, run_ / "output.txt"), RunTimeout);
  } else {
    code = isles(args);
  }
  if (c.asNobody) fs::permissions(config_ / "isles", fs::perms::owner_all);
  EXPECT_EQ(code, 0) << errors();
  EXPECT_EQ(errors(), c.line ? c.line(folders) + "\n" : "");
  EXPECT_LE(errors().size(), 301u);
  EXPECT_EQ(dump("end.json").value("frame", 0), 10) << "the game did not play to its frame";
}

INSTANTIATE_TEST_SUITE_P(WindowDesktop, OddPlayerFiles, ::testing::ValuesIn(playerFileCases()),
                         [](const ::testing::TestParamInfo<PlayerFileCase>& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------- endings

// Ctrl+C, a closed terminal and SIGTERM end a run in the window as closing the window
// does: the exit text, the dump, the whole trace and the demo, exit code 0.
struct SignalCase {
  const char* name;
  int signal;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class WindowStopSignals : public WindowDesktop, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(WindowStopSignals, EndTheRunAsAClosedWindowDoes) {
  const Child game = startIsles({"--trace", "trace.txt", "--dump-state", "end.json", "--record", "demo.txt"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  ASSERT_TRUE(waitUntil([&] { return !readText(run_ / "demo.txt").empty() || !running(game); }, 30s));
  ASSERT_TRUE(running(game)) << errors();
  kill(game.pid, GetParam().signal);
  ASSERT_EQ(finish(game, KeyedRunTimeout), 0) << errors();
  EXPECT_EQ(errors(), "");
  EXPECT_NE(output().find(ExitWords), std::string::npos) << output();
  const nlohmann::json end = dump("end.json");
  EXPECT_EQ(end["exitCode"], 0);
  EXPECT_EQ(end["videoMode"], 3);
  // The trace reached its file whole, up to the end.
  const std::string trace = readText(run_ / "trace.txt");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  const size_t last = trace.rfind('\n', trace.size() - 2) + 1;
  EXPECT_GE(std::stoull(trace.substr(last)) + 2, end.value("frame", uint64_t{0})) << "the trace stops early";
  EXPECT_TRUE(demoOnDisk(run_ / "demo.txt").empty() || readText(run_ / "demo.txt").back() == '\n');
}

INSTANTIATE_TEST_SUITE_P(WindowDesktop, WindowStopSignals,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"HangUp", SIGHUP},
                                           SignalCase{"Terminate", SIGTERM}),
                         [](const ::testing::TestParamInfo<SignalCase>& tc) { return std::string(tc.param.name); });

// The X server killed at every moment of a run's start, from before the window is asked
// for to after the game has begun: each run ends by itself with exit code 2 (no display
// to play on) or 3 (the display went away under the game), in one line, and a run that
// played writes its dump. Which it is depends on how fast the machine is; either is right.
// Each server is on a display number of its own, far above the lowest free ones that other
// tests' servers take: a run still looking for its server after the kill finds none, not
// another test's server that took the number the moment it was free.
TEST_F(WindowDesktop, AnXServerKilledAsTheWindowIsSetUpEndsInOneLine) {
  std::set<int> seen;
  const int first = static_cast<int>(getpid() % 1000) * 32;
  for (int step = 0; step <= 30; ++step) {
    bool started = false;
    for (int tries = 0; tries < 8 && !started; ++tries) {
      started = tryServer(DefaultScreen, 3000 + (first + step + tries * 1000) % 47000);
    }
    ASSERT_TRUE(started) << "Xvfb did not start";
    fs::remove(run_ / "end.json");
    const Child game = startIsles({"--frames", "2000", "--dump-state", "end.json"});
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * step));
    server_->stop(SIGKILL);
    const std::optional<int> code = finish(game, KeyedRunTimeout);
    const std::string err = errors();
    SCOPED_TRACE("killed " + std::to_string(10 * step) + " ms after the start: " + err);
    ASSERT_TRUE(code == 2 || code == 3) << (code ? std::to_string(*code) : "no end");
    seen.insert(*code);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line";
    EXPECT_LE(err.size(), 301u);
    EXPECT_TRUE(err.starts_with("isles: ")) << err;
    if (*code == 3) {
      EXPECT_NE(output().find(ExitWords), std::string::npos) << output();
      EXPECT_EQ(dump("end.json").value("exitCode", -1), 0);
    } else {
      EXPECT_FALSE(fs::exists(run_ / "end.json")) << "a run refused wrote a dump";
    }
  }
  RecordProperty("endings", std::to_string(seen.size()));
}

// ---------------------------------------------------------------- the remembered window

// Under a window manager, which puts a frame around the window, the window opens where it
// was at every start, not a frame's height lower each time.
TEST_F(WindowDesktop, UnderAWindowManagerTheWindowComesBackWhereItWasAtEveryStart) {
  if (!onPath("openbox")) GTEST_SKIP() << "openbox is not installed (apt-get install openbox)";
  if (!onPath("xprop")) GTEST_SKIP() << "xprop is not installed (apt-get install x11-utils)";
  startServer("1280x1024x24");
  ASSERT_TRUE(startWindowManager()) << readText(run_ / "openbox.txt");

  const Child first = startIsles({});
  ASSERT_TRUE(focusWindow(first)) << "the window did not appear: " << errors();
  const std::optional<Rect> centred = windowRect();
  ASSERT_TRUE(centred);
  ASSERT_EQ(shell("xdotool windowmove \"$(xdotool search --onlyvisible --name '^Isles$' | head -1)\" 200 150"), 0);
  ASSERT_TRUE(waitUntil([&] { return windowRect() && windowRect() != centred; }, 10s)) << "the window did not move";
  std::optional<Rect> moved;
  // Settled: the same place twice in a row.
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::optional<Rect> now = windowRect();
        const bool same = now && now == moved;
        moved = now;
        return same;
      },
      10s));
  ASSERT_EQ(closeWindow(first), 0) << errors();
  const std::optional<WindowPlace> place = rememberedPlace();
  ASSERT_TRUE(place);

  for (int start = 2; start <= 5; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const Child again = startIsles({});
    ASSERT_TRUE(focusWindow(again)) << "the window did not appear: " << errors();
    EXPECT_TRUE(windowBecomes(*moved)) << text(windowRect().value_or(Rect{})) << ", not " << text(*moved);
    if (start == 3) {
      // Fullscreen and back puts it where it was too.
      ASSERT_EQ(shell("xdotool key alt+Return"), 0);
      ASSERT_TRUE(waitUntil([&] { return windowRect() && windowRect()->width == 1280; }, 10s)) << "not fullscreen";
      ASSERT_EQ(shell("xdotool key alt+Return"), 0);
      EXPECT_TRUE(windowBecomes(*moved)) << "back from fullscreen: " << text(windowRect().value_or(Rect{}));
    }
    ASSERT_EQ(closeWindow(again), 0) << errors();
    EXPECT_EQ(rememberedPlace(), place);
  }
  EXPECT_EQ(errors(), "");
}

// A place remembered where a frame would not fit above it (from a desktop without a window
// manager) opens with the frame on the screen.
TEST_F(WindowDesktop, UnderAWindowManagerTheFrameStaysOnTheScreen) {
  if (!onPath("openbox")) GTEST_SKIP() << "openbox is not installed (apt-get install openbox)";
  if (!onPath("xprop")) GTEST_SKIP() << "xprop is not installed (apt-get install x11-utils)";
  startServer("1280x1024x24");
  ASSERT_TRUE(startWindowManager()) << readText(run_ / "openbox.txt");
  rememberPlace({0, 0, 960, 720, false});
  const Child game = startIsles({});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  std::optional<std::array<int, 4>> frame;
  ASSERT_TRUE(waitUntil([&] { return (frame = frameExtents()) && (*frame)[2] > 0; }, 10s))
      << "openbox gave the window no frame";
  const int left = (*frame)[0], top = (*frame)[2];
  // Moved down and right by the frame once the game has seen how large it is, and that
  // place remembered once the window has settled there.
  const WindowPlace onScreen{left, top, 960, 720, false};
  EXPECT_TRUE(waitUntil([&] { return rememberedPlace() == onScreen; }, 20s))
      << "remembered: " << (rememberedPlace() ? std::to_string(rememberedPlace()->y) : "nothing");
  ASSERT_EQ(closeWindow(game), 0);
  EXPECT_EQ(rememberedPlace(), onScreen);
  EXPECT_EQ(errors(), "");
}

// What the settings say now wins over a remembered window that came from other settings:
// a scale set since, and fullscreen = false in a --config file after a remembered fullscreen.
TEST_F(WindowDesktop, ASettingChangedSinceTheWindowWasRememberedWins) {
  // Remembered from the defaults: 960x720, moved.
  rememberPlace({40, 30, 960, 720, false});
  const Child first = startIsles({});
  ASSERT_TRUE(focusWindow(first)) << "the window did not appear: " << errors();
  EXPECT_TRUE(windowBecomes({40, 30, 960, 720})) << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(closeWindow(first), 0);

  writeText(settingsFile(), "[window]\nscale = 2\n");
  const Child second = startIsles({});
  ASSERT_TRUE(focusWindow(second)) << "the window did not appear: " << errors();
  EXPECT_TRUE(windowBecomes({40, 30, 640, 480}))
      << "scale = 2 after a remembered window: " << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(closeWindow(second), 0);
  EXPECT_EQ(rememberedPlace(), (WindowPlace{40, 30, 640, 480, false}));

  // And from then on, the window as it was left.
  const Child third = startIsles({});
  ASSERT_TRUE(focusWindow(third)) << "the window did not appear: " << errors();
  EXPECT_TRUE(windowBecomes({40, 30, 640, 480})) << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(closeWindow(third), 0);

  rememberPlace({40, 30, 960, 720, true});
  const fs::path mine = dir_.path / "mine.toml";
  writeText(mine, "[window]\nfullscreen = false\n");
  const Child fourth = startIsles({"--config", mine.string()});
  ASSERT_TRUE(focusWindow(fourth)) << "the window did not appear: " << errors();
  EXPECT_TRUE(windowBecomes({40, 30, 960, 720}))
      << "fullscreen = false after a remembered fullscreen: " << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(closeWindow(fourth), 0);
  EXPECT_EQ(errors(), "");
}

// A remembered fullscreen on a screen now too small for the remembered window: fullscreen
// still, and Alt+Enter goes to a window that fits.
TEST_F(WindowDesktop, ARememberedFullscreenIsKeptOnASmallerScreen) {
  startServer("1024x768x24");
  rememberPlace({100, 100, 1280, 960, true});
  const Child game = startIsles({});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  EXPECT_TRUE(windowBecomes({0, 0, 1024, 768})) << "not fullscreen: " << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(shell("xdotool key alt+Return"), 0);
  EXPECT_TRUE(windowBecomes({(1024 - 960) / 2, (768 - 720) / 2, 960, 720}))
      << "the window: " << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(closeWindow(game), 0);
  EXPECT_EQ(rememberedPlace(), (WindowPlace{(1024 - 960) / 2, (768 - 720) / 2, 960, 720, false}));
}

// A window moved many times in a row is remembered at its last place when the game ends.
TEST_F(WindowDesktop, AWindowMovedManyTimesIsRememberedWhereItWasLeft) {
  const Child game = startIsles({});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  std::string moves = "w=\"$(xdotool search --onlyvisible --name '^Isles$' | head -1)\"; xdotool";
  for (int i = 1; i <= 40; ++i) moves += " windowmove \"$w\" " + std::to_string(i) + " " + std::to_string(2 * i);
  ASSERT_EQ(shell(moves), 0);
  EXPECT_TRUE(windowBecomes({40, 80, 960, 720})) << text(windowRect().value_or(Rect{}));
  ASSERT_EQ(closeWindow(game), 0);
  EXPECT_EQ(rememberedPlace(), (WindowPlace{40, 80, 960, 720, false}));
}

}  // namespace
}  // namespace isles::test
