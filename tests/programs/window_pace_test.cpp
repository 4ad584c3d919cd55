// SPDX-License-Identifier: MIT
// The window's pace on a real X server (Xvfb), counted by what the program does rather than
// by how fast the machine keeps up, so that it holds on a slow, busy machine: every retrace
// up to the frame limit is a pass, and a picture that stands still is put on the window only
// when it changes. The rate (70.086 passes a second) and the wake-ups a pass are figures of
// make bench (scripts/window_bench.py), with their targets.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/xvfb.h"

namespace isles::test {
namespace {

TEST_F(WindowOnX, CountsEveryPassAndPutsAStillPictureOnlyWhenItChanges) {
  constexpr int Frames = 455;
  // The name prompt stands still without input. A loaded machine may skip a late
  // picture, never add one: the count can only fall.
  ASSERT_EQ(isles({"--frames", std::to_string(Frames), "--stats"}), 0) << errors();
  std::smatch m;
  const std::string stats = output();
  ASSERT_TRUE(std::regex_search(stats, m, std::regex(R"(isles: (\d+) passes in .* (\d+) frames presented)"))) << stats;
  EXPECT_EQ(std::stoi(m[1].str()), Frames + 1) << "retraces 0 to " << Frames;
  const int presented = std::stoi(m[2].str());
  EXPECT_GE(presented, 1);
  // The prompt drawn, the first run's line shown and gone: a few, not one a pass.
  EXPECT_LE(presented, 8) << stats;
}

}  // namespace
}  // namespace isles::test
