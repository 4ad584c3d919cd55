// SPDX-License-Identifier: MIT
// The screenshot: the displayed picture from the start address, through the DAC, as an
// indexed PNG.
#include "host/common/screenshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/native/png_screenshot.h"
#include "support/fixture.h"
#include "support/indexed_png.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {
namespace {

using test::TempDir;

using test::readIndexedPng;

// Fills video memory with a known pattern, moves the CRTC start address, loads the DAC, and checks
// that captureScreen takes the bytes on display and the colours widened to 8 bits. The capture
// then goes through writePng and back through readIndexedPng, so the file is judged by what a
// reader gets from it. The host only lets the PC be built: it does nothing at a retrace.
struct NoInputHost : Host {
  void retrace(Pc&, uint64_t) override {}
};

TEST(Screenshot, ShowsThePictureFromTheStartAddressThroughTheDac) {
  TempDir dir;
  NoInputHost host;
  Pc pc(host, dir.path);
  pc.biosSetMode(0x13);
  auto vram = pc.videoMemory();
  // Adding the 256-byte page number makes neighbouring pages differ, so a picture taken from a
  // wrong start shows up: byte 0 holds 0, byte 256 holds 1.
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  // Start address 0x0150: the picture begins 4 * 0x150 bytes in.
  pc.out(0x3D4, 0x0C);
  pc.out(0x3D5, 0x01);
  pc.out(0x3D4, 0x0D);
  pc.out(0x3D5, 0x50);
  pc.out(0x3C8, 0);
  for (int i = 0; i < 768; ++i) pc.out(0x3C9, static_cast<uint8_t>(i % 64));

  const Screenshot shot = captureScreen(pc);
  const size_t start = 4 * 0x150;
  // Both sides of the first row's end, and the last of the 320 * 200 bytes.
  for (const size_t i : {size_t{0}, size_t{1}, size_t{319}, size_t{320}, size_t{63999}}) {
    EXPECT_EQ(shot.pixels[i], vram[start + i]) << i;
  }
  for (size_t i = 0; i < 768; ++i) {
    const auto c = static_cast<uint8_t>(i % 64);
    // The two top bits fill the two low ones: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
    EXPECT_EQ(shot.palette[i], static_cast<uint8_t>((c << 2) | (c >> 4))) << i;
  }
  EXPECT_EQ(expandComponent(63), 255);
  EXPECT_EQ(expandComponent(1), 4);
  EXPECT_EQ(expandComponent(32), 130);

  const auto file = dir.path / "shot.png";
  writePng(shot, file);
  std::vector<uint8_t> pixels, palette;
  ASSERT_TRUE(readIndexedPng(file.string(), pixels, palette)) << "not an 8-bit indexed 320x200 PNG";
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), shot.pixels.begin()));
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), shot.palette.begin()));

  EXPECT_THROW(writePng(shot, dir.path / "no" / "such" / "dir.png"), ScreenshotError);
}

}  // namespace
}  // namespace isles
