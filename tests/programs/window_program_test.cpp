// SPDX-License-Identifier: MIT
// The window host on a real X server (Xvfb, started here on a free display): it plays an
// input script to the same state as the headless host, a demo it records replays headless
// to the same state, and key events sent through X (xdotool) reach the game as the right
// set-1 bytes. Skipped, saying why, where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/common/input_script.h"
#include "support/xvfb.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

const fs::path Source = ISLES_SOURCE_DIR;

TEST_F(WindowOnX, PlaysAScriptAndRecordsADemoThatReplaysHeadlessToTheSameState) {
  const std::string script = (Source / "tests/determinism/route.txt").string();
  const std::string frames = "500";
  // The window saves where the headless runs do, in the run folder, each run starting
  // without a saved game.
  ASSERT_EQ(isles({"--input", script, "--frames", frames, "--save-dir", run_.string(), "--record", "demo.txt",
                   "--dump-state", "window.json"}),
            0)
      << "the window run";
  fs::remove(run_ / "SAVEFILE.DAT");
  ASSERT_EQ(isles({"--headless", "--input", script, "--frames", frames, "--dump-state", "headless.json"}), 0);
  fs::remove(run_ / "SAVEFILE.DAT");
  ASSERT_EQ(isles({"--headless", "--input", "demo.txt", "--frames", frames, "--dump-state", "replay.json"}), 0);
  const nlohmann::json window = dump("window.json");
  expectSameState(window, dump("headless.json"), "the script, window and headless");
  expectSameState(window, dump("replay.json"), "the window's demo replayed headless");
  EXPECT_EQ(window["frame"], 500);
}

// Keys typed through the X server arrive as set-1 make and break bytes, the cursor block
// with its 0xE0 prefix, by position: the demo the window records holds them in order. The
// run is closed once the last of them is on the disk: neither a frame limit a loaded
// machine might reach first nor keys the game might take before it asks for them.
TEST_F(WindowOnX, XKeyEventsReachTheGameAsSet1Codes) {
  const Child game = startIsles({"--record", "demo.txt"});
  const std::string keys =
      "set -e; w=$(xdotool search --sync --onlyvisible --name '^Isles$' | head -1); "
      "xdotool windowfocus --sync $w; sleep 0.3; "
      "xdotool key --delay 80 a b Return; sleep 0.3; "
      "xdotool keydown Right; sleep 0.2; xdotool keyup Right; "
      "xdotool key --delay 80 Up KP_Up space i i; "
      "xdotool keydown Shift_L; xdotool key q; xdotool keyup Shift_L; "
      "xdotool key --delay 80 Escape n";
  const auto sent = shell(keys);
  const bool typed = waitUntil(
      [&] {
        const std::vector<ScriptEvent> events = demoOnDisk(run_ / "demo.txt");
        return std::any_of(events.begin(), events.end(), [](const ScriptEvent& e) { return e.byte == 0xB1; });
      },
      60s);
  kill(game.pid, SIGTERM);  // a window manager's close
  const auto code = finish(game);
  ASSERT_EQ(sent, 0) << "xdotool could not type into the window";
  ASSERT_TRUE(typed) << "the last key did not reach the game";
  ASSERT_EQ(code, 0) << "the window run";
  EXPECT_NE(output().find("Thank you for"), std::string::npos) << output();

  const InputScript demo = readInputScript(run_ / "demo.txt");
  ASSERT_TRUE(demo.header.has_value());
  // The bytes in order; a held key's repeated make codes count once.
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < demo.events.size(); ++i) {
    const uint8_t b = demo.events[i].byte;
    const bool repeat = (bytes.size() >= 1 && bytes.back() == b && b < 0x80) ||
                        (b != 0xE0 && bytes.size() >= 2 && bytes.back() == 0xE0 && bytes[bytes.size() - 2] == b);
    if (repeat) {
      if (bytes.back() == 0xE0) bytes.pop_back();
      continue;
    }
    bytes.push_back(b);
  }
  const std::vector<uint8_t> want = {
      0x1E, 0x9E, 0x30, 0xB0, 0x1C, 0x9C,  // a b Enter
      0xE0, 0x4D, 0xE0, 0xCD,              // the cursor block's Right
      0xE0, 0x48, 0xE0, 0xC8,              // Up
      0x48, 0xC8,                          // the keypad's 8, as Up without Num Lock
      0x39, 0xB9, 0x17, 0x97, 0x17, 0x97,  // Space, I, I
      0x2A, 0x10, 0x90, 0xAA,              // Shift held around Q
      0x01, 0x81, 0x31, 0xB1,              // Esc, N
  };
  std::string got;
  for (const uint8_t b : bytes) got += " " + hashText(b).substr(14);
  EXPECT_EQ(bytes, want) << "got" << got;
}

// Closing the window during the name prompt ends the program as a confirmed quit does:
// text mode, the exit text on standard output, exit code 0.
TEST_F(WindowOnX, ClosingTheWindowEndsLikeAConfirmedQuit) {
  const Child game = startIsles({"--dump-state", "closed.json"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear";
  kill(game.pid, SIGTERM);  // what a window manager's close leads to: SDL's quit event
  ASSERT_EQ(finish(game), 0);
  EXPECT_NE(output().find("Thank you for"), std::string::npos) << output();
  const nlohmann::json closed = dump("closed.json");
  EXPECT_EQ(closed["videoMode"], 3);
  EXPECT_EQ(closed["exitCode"], 0);
  EXPECT_EQ(closed["playerName"], "");
}

}  // namespace
}  // namespace isles::test
