// SPDX-License-Identifier: MIT
// The window's save state slots on an X server of the test's own (Xvfb), with a player's
// folders of the test's own: F5 keeps the running game in a slot of the data folder with
// a thumbnail beside it, F6 and F7 choose the slot, and F9 in a later run goes on from it
// exactly as a headless run from the same state does; a slot that holds no state of this
// game is refused in one line, and nothing else changes. None of these keys reaches the
// game. Skipped, naming the package, where a tool is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/png/png_file.h"
#include "host/common/input_script.h"
#include "host/common/state_file.h"
#include "support/xvfb.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

// The name, then a walk: the state is taken in the main loop, the hero somewhere new.
constexpr const char* Walk = "10 type AB\n20 tap Enter\n40 down Right\n100 up Right\n";
constexpr ScriptEvent WalkDone{100, 0xCD};

class WindowStates : public WindowOnX {
 protected:
  fs::path slots() const { return data_ / "isles" / "states"; }
  fs::path slot(int n, const char* kind) const { return slots() / ("slot" + std::to_string(n) + kind); }

  bool said(const std::string& line, std::chrono::milliseconds timeout = 20s) {
    return waitUntil([&] { return (output() + errors()).find(line) != std::string::npos; }, timeout);
  }
  uint64_t frameOf(const fs::path& state) const {
    const std::string text = readText(state);
    const std::optional<StateHeader> h =
        readStateHeader(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return h ? h->frame : 0;
  }
};

// The key bytes of the host's keys (F5 to F9, makes and breaks): none may be in a demo.
bool holdsHostKeys(const std::vector<ScriptEvent>& demo) {
  return std::any_of(demo.begin(), demo.end(), [](const ScriptEvent& e) {
    const uint8_t scan = e.byte & 0x7F;
    return scan >= 0x3F && scan <= 0x43;
  });
}

TEST_F(WindowStates, F5SavesInASlotThatF9GoesOnFromInTheNextRun) {
  const Child first = startIsles({"--input", script("walk.txt", Walk).string(), "--record", "demo.txt"});
  ASSERT_TRUE(focusWindow(first)) << "the window did not appear: " << errors();
  ASSERT_TRUE(waitUntil([&] { return holds(demoOnDisk(run_ / "demo.txt"), WalkDone); }, 20s)) << "no walk";
  ASSERT_EQ(shell("xdotool key F5"), 0);
  ASSERT_TRUE(said("isles: state saved in slot 1: " + slot(1, ".state").string())) << output() << errors();
  // F6 from slot 1 is slot 9.
  ASSERT_EQ(shell("xdotool key F6; sleep 0.2; xdotool key F5"), 0);
  ASSERT_TRUE(said("isles: state saved in slot 9: ")) << output() << errors();
  ASSERT_EQ(closeWindow(first), 0);
  EXPECT_EQ(errors(), "");
  EXPECT_FALSE(holdsHostKeys(demoOnDisk(run_ / "demo.txt"))) << "F5 or F6 reached the game";

  for (const int n : {1, 9}) {
    ASSERT_TRUE(fs::is_regular_file(slot(n, ".state"))) << n;
    ArgbPicture thumbnail;
    std::string why;
    EXPECT_TRUE(readPngFile(slot(n, ".png"), 1 << 20, 160, 100, thumbnail, why)) << why;
    EXPECT_EQ(thumbnail.width, 160u);
    EXPECT_EQ(thumbnail.height, 100u);
  }
  EXPECT_EQ(fs::status(slots()).permissions() & fs::perms::all, fs::perms::owner_all);
  const uint64_t frame = frameOf(slot(1, ".state"));
  ASSERT_GT(frame, WalkDone.frame);
  const std::string kept = readText(slot(1, ".state"));

  // The next run: F9 in slot 1, then the game plays on by itself until the window closes,
  // where its state is written; a headless run from the slot's state to that frame ends in
  // the same one, byte for byte.
  const Child second = startIsles({"--save-state", "window.state", "--dump-state", "window.json"});
  ASSERT_TRUE(focusWindow(second)) << "the window did not appear: " << errors();
  ASSERT_EQ(shell("xdotool key F9"), 0);
  ASSERT_TRUE(said("isles: slot 1 loaded (frame " + std::to_string(frame) + ")")) << output() << errors();
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(closeWindow(second), 0);
  EXPECT_EQ(errors(), "");
  const uint64_t end = frameOf(run_ / "window.state");
  ASSERT_GT(end, frame);
  ASSERT_EQ(isles({"--headless", "--load-state", slot(1, ".state").string(), "--frames", std::to_string(end),
                   "--save-state", "headless.state", "--dump-state", "headless.json"}),
            0);
  EXPECT_EQ(readText(run_ / "window.state"), readText(run_ / "headless.state"));
  nlohmann::json window = dump("window.json"), headless = dump("headless.json");
  // The window's ended as a closed window ends, in text mode with the exit text.
  for (const char* machine : {"videoMode", "dac", "startAddress", "console", "exitCode"}) {
    window.erase(machine);
    headless.erase(machine);
  }
  expectSameState(window, headless, "the window's game after the load");
  EXPECT_EQ(readText(slot(1, ".state")), kept) << "loading changed the slot";
}

TEST_F(WindowStates, ASlotOfAnythingElseIsRefusedInOneLineAndTheGameGoesOn) {
  fs::create_directories(slots());
  const std::string junk = "not a state\n";
  std::ofstream(slot(2, ".state"), std::ios::binary) << junk;
  const Child game = startIsles({"--input", script("walk.txt", Walk).string(), "--dump-state", "end.json"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  ASSERT_EQ(shell("xdotool key F7; sleep 0.2; xdotool key F9; sleep 0.2; xdotool key F7; sleep 0.2; xdotool key F9"),
            0);
  const std::string refused = "isles: slot 2 '" + slot(2, ".state").string() +
                              "' cannot be loaded: it is not a save state of Isles; the game goes on as it was\n";
  ASSERT_TRUE(said(refused)) << errors();
  ASSERT_TRUE(said("isles: slot 3 is empty")) << output();
  ASSERT_EQ(closeWindow(game), 0);
  EXPECT_EQ(errors(), refused);
  EXPECT_EQ(readText(slot(2, ".state")), junk);
  EXPECT_FALSE(fs::exists(slot(3, ".state")));
  EXPECT_EQ(dump("end.json")["playerName"], "AB") << "the game went on";
}

}  // namespace
}  // namespace isles::test
