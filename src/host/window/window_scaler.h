// SPDX-License-Identifier: MIT
// The window's picture: where the 320x200 picture lands in a window of any size, and a
// nearest-neighbour scaler that draws it there as 32-bit pixels. No SDL in here, so all of
// it runs without a display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/common/screenshot.h"
#include "pc/pc.h"

namespace isles {

using Picture = std::array<uint8_t, size_t{ScreenWidth} * ScreenHeight>;
// One 32-bit pixel value for each of the 256 palette indices.
using Colours = std::array<uint32_t, 256>;

// The DAC's colours as 0xAARRGGBB (opaque), each 6-bit component expanded to 8 bits.
Colours argbColours(const std::array<uint8_t, 768>& dac);

struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// Where the picture goes in a window of that size: centred, 4:3 (320x200 shown as
// 320x240), as large as fits. With integer scaling, every VGA pixel becomes the same
// block of whole screen pixels (integerBlock); a window smaller than 320x200 still shows
// all of the picture, at 4:3.
PictureRect pictureRect(int windowWidth, int windowHeight, bool integerScaling);

// The screen pixels one VGA pixel covers with integer scaling.
struct PixelBlock {
  int columns = 1;
  int rows = 1;
  friend bool operator==(const PixelBlock&, const PixelBlock&) = default;
};
// The block for a window: as many rows as fit, and the whole number of columns that comes
// nearest to the 4:3 shape (exactly 4:3 at 5 x 6, a 1600x1200 picture); nullopt when not
// even one pixel a pixel fits.
std::optional<PixelBlock> integerBlock(int windowWidth, int windowHeight);

// Rows [first, end).
struct RowSpan {
  int first = 0;
  int end = 0;
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// From the first to the last row in which two pictures differ; nullopt when they are equal.
std::optional<RowSpan> changedRows(const Picture& before, const Picture& after);
// The same against what `pc` shows now (Pc::displayedPicture), read where it lies in video
// memory: a retrace whose picture has not changed costs no copy of it.
std::optional<RowSpan> changedRows(const Picture& before, const Pc& pc);

class PictureScaler {
 public:
  // Lays the picture out at `rect` (inside the image it will draw into). Allocates; call
  // it when the window's size changes, not for every frame.
  void layOut(PictureRect rect);
  const PictureRect& rect() const { return rect_; }

  // The image rows that source rows [rows.first, rows.end) cover: [first, end), in the
  // coordinates of the image (rect().y included).
  RowSpan outputRows(RowSpan rows) const;

  // Draws source rows [rows.first, rows.end) of `picture` through `colours` into a 32-bit
  // image whose rows are `pitch` bytes apart, touching nothing outside rect(). Each source
  // row is converted once; the image rows that repeat it are copies of the first. Throws
  // std::invalid_argument when rect() does not fit the image or its rows are not 4-byte
  // aligned.
  void draw(const Picture& picture, const Colours& colours, std::span<uint8_t> image, size_t pitch,
            RowSpan rows = {0, ScreenHeight}) const;

 private:
  PictureRect rect_;
  std::vector<uint16_t> sourceColumn_;            // for each output column of the rect
  int wholeFactor_ = 0;                           // output columns per source column, 0 if not whole
  std::array<int, ScreenHeight + 1> rowStart_{};  // first output row (in the rect) of each source row
};

}  // namespace isles
