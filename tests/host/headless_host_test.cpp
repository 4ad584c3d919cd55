// SPDX-License-Identifier: MIT
// The headless host: key bytes at their retraces, the frame limit, the observer and the
// console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/common/host_headless.h"
#include "pc/pc.h"

namespace isles {
namespace {

// Records which bytes arrive at port 0x60 in which frame.
struct KeyProbe {
  // Pairs of frame and byte in order of arrival, so one comparison checks both the timing and the
  // order.
  std::vector<std::pair<uint64_t, uint8_t>> seen;
};

TEST(HeadlessHost, PushesEachFramesBytesAtItsRetraceAndEndsAtTheLimit) {
  HeadlessHost host({{2, 0x1E}, {2, 0x9E}, {5, 0x39}}, 8);
  Pc pc(host, std::filesystem::temp_directory_path());
  KeyProbe probe;
  const FarPtr routine = pc.registerRoutine([&] {
    // 999 lies past the limit of 8, so a byte that came while no frame was known could not match.
    probe.seen.emplace_back(pc.frame().value_or(999), pc.in(0x60));
    // The end of interrupt; on a PC the controller holds back the next key until it gets this.
    pc.out(0x20, 0x20);
  });
  pc.dosSetVector(Pc::KeyboardVector, routine);

  bool ended = false;
  try {
    // Reading the status port is what moves time on here; the bound keeps a limit that fails from
    // hanging the test.
    for (int i = 0; i < 100000; ++i) pc.in(0x3DA);
  } catch (const RunEnded& e) {
    ended = e.why == RunEnded::Why::FrameLimit;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(pc.frame(), std::optional<uint64_t>(8));
  const std::vector<std::pair<uint64_t, uint8_t>> expected{{2, 0x1E}, {2, 0x9E}, {5, 0x39}};
  EXPECT_EQ(probe.seen, expected);
}

TEST(HeadlessHost, ReportsEveryRetraceToItsObserverAndForwardsConsoleText) {
  std::vector<uint64_t> frames;
  std::string console;
  HeadlessHost host(
      {}, 3, [&](const Pc&, uint64_t f) { frames.push_back(f); }, [&](std::string_view t) { console += t; });
  Pc pc(host, std::filesystem::temp_directory_path());
  static const uint8_t text[] = "HELLO$";
  pc.dosPrint(text);
  EXPECT_THROW(
      {
        for (;;) pc.in(0x3DA);
      },
      RunEnded);
  // A limit of 3 gives four reports, as frame 0 and the limit's own frame both count.
  EXPECT_EQ(frames, (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(console, "HELLO");
}

}  // namespace
}  // namespace isles
