// SPDX-License-Identifier: MIT
// The window's picture: where the 320x200 picture lands in a window of any size, and a
// scaler that draws it there as 32-bit pixels through one of the filters (live_host.h):
// nearest, sharp or crt. No SDL in here, so all of it runs without a display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/common/live_host.h"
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
// From the first to the last row of what `pc` shows now that holds one of the palette
// indices marked; nullopt when none does (or in text mode, which shows black).
std::optional<RowSpan> rowsWithColours(const Pc& pc, const std::array<bool, 256>& marked);
// The smallest span that holds both (an empty one holds nothing).
std::optional<RowSpan> unite(std::optional<RowSpan> a, std::optional<RowSpan> b);

class PictureScaler {
 public:
  // Lays the picture out at `rect` (inside the image it will draw into), through `filter`:
  //  - nearest: each screen pixel the game's pixel under its centre, exactly;
  //  - sharp: each screen pixel the game's pixel it lies in, and where it lies across the
  //    edge between two of them, the two mixed by how much of it each covers (a picture
  //    shown at least 320x200; smaller, it is nearest);
  //  - crt: the columns as sharp, the rows as nearest, with the last screen row of each
  //    game row darkened (a quarter of them where a game row covers eight or more).
  // Allocates; call it when the window's size changes, not for every frame.
  void layOut(PictureRect rect, PictureFilter filter = PictureFilter::Nearest);
  const PictureRect& rect() const { return rect_; }
  PictureFilter filter() const { return filter_; }

  // The image rows that source rows [rows.first, rows.end) show in: [first, end), in the
  // coordinates of the image (rect().y included).
  RowSpan outputRows(RowSpan rows) const;
  // The source rows that image rows [rows.first, rows.end) show (the inverse): drawing
  // them draws those image rows again, and perhaps a few around them.
  RowSpan sourceRows(RowSpan imageRows) const;

  // Draws source rows [rows.first, rows.end) of `picture` through `colours` into a 32-bit
  // image whose rows are `pitch` bytes apart: outputRows(rows) of it, touching nothing
  // outside rect(). Each source row is converted once; the image rows that repeat it are
  // copies of the first. Throws std::invalid_argument when rect() does not fit the image
  // or its rows are not 4-byte aligned.
  void draw(const Picture& picture, const Colours& colours, std::span<uint8_t> image, size_t pitch,
            RowSpan rows = {0, ScreenHeight});

 private:
  // An output pixel's column or row: the source one it starts in, and how much of the next
  // one it takes (of 256; 0 for all the others but sharp's seams).
  struct Sample {
    uint16_t source = 0;
    uint16_t next = 0;
    bool dark = false;  // a crt line
  };

  void drawNearest(const Picture& picture, const Colours& colours, uint8_t* image, size_t pitch, int first, int end);
  void drawFiltered(const Picture& picture, const Colours& colours, uint8_t* image, size_t pitch, RowSpan out);
  void convertColumns(const uint8_t* source, const Colours& colours, uint32_t* out) const;

  PictureRect rect_;
  PictureFilter filter_ = PictureFilter::Nearest;
  std::vector<Sample> columns_;                   // for each output column of the rect
  std::vector<Sample> rows_;                      // for each output row of the rect
  bool blendedColumns_ = false;                   // some column mixes two source columns
  bool mixes_ = false;                            // some pixel is not simply the nearest one
  int wholeFactor_ = 0;                           // output columns per source column, 0 if not whole
  std::array<int, ScreenHeight + 1> rowStart_{};  // first output row (in the rect) of each source row
  // Two source rows converted for the filters that mix rows: the row each holds, or -1.
  std::array<std::vector<uint32_t>, 2> converted_;
  std::array<int, 2> convertedRow_{-1, -1};
};

}  // namespace isles
