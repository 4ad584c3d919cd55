// SPDX-License-Identifier: MIT
// The window's comparison of the picture a retrace shows with the one it showed last,
// made where the picture lies in video memory: it finds what a comparison with the copied
// picture (Pc::displayedPicture) finds, wherever the picture starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/window/window_presenter.h"
#include "host/window/window_scaler.h"
#include "pc/pc.h"

namespace isles {
namespace {

struct QuietHost : Host {
  void retrace(Pc&, uint64_t) override {}
};

void setStartAddress(Pc& pc, uint16_t address) {
  pc.out(0x3D4, 0x0C);
  pc.out(0x3D5, static_cast<uint8_t>(address >> 8));
  pc.out(0x3D4, 0x0D);
  pc.out(0x3D5, static_cast<uint8_t>(address));
}

// The comparison made in video memory finds what a comparison with the copied picture
// finds, wherever the picture starts: rows that wrap at the end of video memory included.
struct InPlaceCase {
  uint16_t startAddress;
  std::vector<size_t> changedBytes;  // offsets in video memory
};

void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << "start " << c.startAddress; }

class ChangedRowsInVideoMemory : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(ChangedRowsInVideoMemory, MatchTheCopiedPicture) {
  QuietHost host;
  Pc pc(host, std::filesystem::temp_directory_path());
  pc.biosSetMode(0x13);
  const auto vram = pc.videoMemory();
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint8_t>(i * 7 + i / 251);
  setStartAddress(pc, GetParam().startAddress);
  Picture before{};
  pc.displayedPicture(before);
  EXPECT_EQ(changedRows(before, pc), std::nullopt);
  for (const size_t i : GetParam().changedBytes) vram[i] ^= 0x21;
  Picture after{};
  pc.displayedPicture(after);
  EXPECT_EQ(changedRows(before, pc), changedRows(before, after));
}

INSTANTIATE_TEST_SUITE_P(StartAddresses, ChangedRowsInVideoMemory,
                         ::testing::Values(InPlaceCase{0, {}}, InPlaceCase{0, {0}}, InPlaceCase{0, {63999}},
                                           InPlaceCase{0, {64000, 65535}},  // outside the picture: no change
                                           InPlaceCase{100, {400, 30000}},
                                           // 0x3E80: the picture wraps 1536 bytes in, inside row 4
                                           InPlaceCase{0x3E80, {65535}}, InPlaceCase{0x3E80, {0}},
                                           InPlaceCase{0x3E80, {62463}}, InPlaceCase{0x3FFF, {65532, 65535, 3, 63995}}),
                         [](const auto& tc) {
                           std::string name = "start_" + std::to_string(tc.param.startAddress);
                           if (tc.param.changedBytes.empty()) return name + "_unchanged";
                           for (const size_t i : tc.param.changedBytes) name += "_" + std::to_string(i);
                           return name;
                         });

// Text mode shows black: a picture that was black is unchanged, one that was not is not.
TEST(ChangedRowsInVideoMemory, TextModeShowsBlack) {
  QuietHost host;
  Pc pc(host, std::filesystem::temp_directory_path());
  pc.biosSetMode(0x03);
  pc.videoMemory()[0] = 5;
  Picture black{};
  EXPECT_EQ(changedRows(black, pc), std::nullopt);
  Picture shown{};
  shown[10 * ScreenWidth] = 1;
  EXPECT_EQ(changedRows(shown, pc), (RowSpan{10, 11}));
}

void setColour(Pc& pc, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  pc.out(0x3C8, index);
  for (const uint8_t c : {r, g, b}) pc.out(0x3C9, c);
}

// After a picture is shown, a retrace draws again only the rows that look different: where
// the picture changed, and where it holds a colour the DAC changed (the sea's, which turn
// several times a second); everything after a change of mode or before anything was shown.
TEST(PictureTracker, DrawsAgainOnlyTheRowsThatLookDifferent) {
  QuietHost host;
  Pc pc(host, std::filesystem::temp_directory_path());
  pc.biosSetMode(0x13);
  const auto vram = pc.videoMemory();
  for (size_t i = 0; i < 64000; ++i) vram[i] = 1;
  for (size_t y = 50; y < 60; ++y) vram[y * ScreenWidth + 7] = 42;  // the only pixels of colour 42
  vram[150 * ScreenWidth + 300] = 43;

  PictureTracker tracker;
  EXPECT_TRUE(tracker.recolour(pc));
  EXPECT_EQ(tracker.changes(pc), (RowSpan{0, ScreenHeight}));
  tracker.copy(pc);
  tracker.shown(pc);
  EXPECT_FALSE(tracker.recolour(pc));
  EXPECT_EQ(tracker.changes(pc), std::nullopt);

  setColour(pc, 42, 10, 20, 30);
  EXPECT_TRUE(tracker.recolour(pc));
  EXPECT_EQ(tracker.changes(pc), (RowSpan{50, 60}));
  setColour(pc, 43, 1, 1, 1);
  vram[10 * ScreenWidth] = 2;
  EXPECT_EQ(tracker.changes(pc), (RowSpan{10, 151}));
  tracker.copy(pc);
  tracker.shown(pc);
  // A colour no pixel shows changes nothing to draw, though the colours are worked out again.
  setColour(pc, 200, 63, 63, 63);
  EXPECT_TRUE(tracker.recolour(pc));
  EXPECT_EQ(tracker.changes(pc), std::nullopt);
  tracker.shown(pc);

  pc.biosSetMode(0x03);
  EXPECT_EQ(tracker.changes(pc), (RowSpan{0, ScreenHeight}));
  tracker.copy(pc);
  tracker.shown(pc);
  EXPECT_EQ(tracker.changes(pc), std::nullopt);
  tracker.forget();
  EXPECT_EQ(tracker.changes(pc), (RowSpan{0, ScreenHeight}));
}

}  // namespace
}  // namespace isles
