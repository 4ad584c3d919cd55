// SPDX-License-Identifier: MIT
#include "host/window/window_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace isles {

namespace {

constexpr size_t PixelBytes = sizeof(uint32_t);

// The largest 4:3 rectangle that fits, centred.
PictureRect fitted(int windowWidth, int windowHeight) {
  PictureRect r;
  if (int64_t{windowWidth} * 3 <= int64_t{windowHeight} * 4) {
    r.width = windowWidth;
    r.height = static_cast<int>(int64_t{windowWidth} * 3 / 4);
  } else {
    r.height = windowHeight;
    r.width = static_cast<int>(int64_t{windowHeight} * 4 / 3);
  }
  r.x = (windowWidth - r.width) / 2;
  r.y = (windowHeight - r.height) / 2;
  return r;
}

// The source pixel that output pixel `i` of `outputs` shows: the one under its centre.
int sourceOf(int i, int outputs, int sources) {
  return static_cast<int>((int64_t{2} * i + 1) * sources / (int64_t{2} * outputs));
}

using SourceRow = std::array<uint8_t, ScreenWidth>;

// One source row at a whole number of output pixels per source pixel: the common window
// sizes (--scale N, integer scaling) take this way, with no column table to read. Row and
// colours are local copies, so the compiler knows the stores cannot change them and
// writes several pixels at once.
template <size_t Factor>
void convertRow(const SourceRow& source, const Colours& colours, uint32_t* out) {
  for (size_t x = 0; x < ScreenWidth; ++x) {
    const uint32_t c = colours[source[x]];
    for (size_t k = 0; k < Factor; ++k) out[Factor * x + k] = c;
  }
}

}  // namespace

Colours argbColours(const std::array<uint8_t, 768>& dac) {
  Colours colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t r = expandComponent(static_cast<uint8_t>(dac[3 * i] & 0x3F));
    const uint32_t g = expandComponent(static_cast<uint8_t>(dac[3 * i + 1] & 0x3F));
    const uint32_t b = expandComponent(static_cast<uint8_t>(dac[3 * i + 2] & 0x3F));
    colours[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return colours;
}

PictureRect pictureRect(int windowWidth, int windowHeight, bool integerScaling) {
  if (windowWidth <= 0 || windowHeight <= 0) return {};
  if (integerScaling) {
    if (const std::optional<PixelBlock> block = integerBlock(windowWidth, windowHeight)) {
      const int width = ScreenWidth * block->columns, height = ScreenHeight * block->rows;
      return {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
    }
  }
  return fitted(windowWidth, windowHeight);
}

std::optional<PixelBlock> integerBlock(int windowWidth, int windowHeight) {
  // As tall as fits, then the whole number of columns that comes nearest to 4:3 (measured
  // as a ratio, so too wide and too narrow by the same factor weigh the same).
  const int rows = windowHeight / ScreenHeight;
  const int mostColumns = windowWidth / ScreenWidth;
  if (rows < 1 || mostColumns < 1) return std::nullopt;
  const double want = 4.0 / 3.0;
  int best = 1;
  double bestError = 0;
  for (int columns = 1; columns <= mostColumns; ++columns) {
    const double aspect = double(ScreenWidth * columns) / double(ScreenHeight * rows);
    const double error = std::abs(std::log(aspect / want));
    if (columns == 1 || error < bestError - 1e-12) {
      best = columns;
      bestError = error;
    }
  }
  return PixelBlock{best, rows};
}

namespace {

template <typename RowDiffers>
std::optional<RowSpan> spanOfRows(const RowDiffers& rowDiffers) {
  int first = 0;
  while (first < ScreenHeight && !rowDiffers(first)) ++first;
  if (first == ScreenHeight) return std::nullopt;
  int end = ScreenHeight;
  while (!rowDiffers(end - 1)) --end;
  return RowSpan{first, end};
}

}  // namespace

std::optional<RowSpan> changedRows(const Picture& before, const Picture& after) {
  return spanOfRows([&](int y) {
    const size_t at = static_cast<size_t>(y) * ScreenWidth;
    return std::memcmp(before.data() + at, after.data() + at, ScreenWidth) != 0;
  });
}

std::optional<RowSpan> changedRows(const Picture& before, const Pc& pc) {
  // Text mode shows black; mode 13h the 64000 bytes from four bytes a unit of the start
  // address on, wrapping at the end of video memory (as Pc::displayedPicture copies them).
  static constexpr std::array<uint8_t, ScreenWidth> Black{};
  const bool graphics = pc.videoMode() == GraphicsMode;
  const std::span<const uint8_t, Pc::VideoMemorySize> memory = pc.videoMemory();
  const size_t start = size_t{pc.startAddress()} * 4;
  return spanOfRows([&](int y) {
    const uint8_t* const old = before.data() + static_cast<size_t>(y) * ScreenWidth;
    if (!graphics) return std::memcmp(old, Black.data(), ScreenWidth) != 0;
    const size_t at = (start + static_cast<size_t>(y) * ScreenWidth) % Pc::VideoMemorySize;
    const size_t head = std::min<size_t>(ScreenWidth, Pc::VideoMemorySize - at);
    return std::memcmp(old, memory.data() + at, head) != 0 ||
           std::memcmp(old + head, memory.data(), ScreenWidth - head) != 0;
  });
}

void PictureScaler::layOut(PictureRect rect) {
  rect_ = rect;
  const int width = std::max(rect.width, 0);
  const int height = std::max(rect.height, 0);
  rect_.width = width;
  rect_.height = height;
  sourceColumn_.resize(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    sourceColumn_[static_cast<size_t>(x)] = static_cast<uint16_t>(sourceOf(x, width, ScreenWidth));
  }
  wholeFactor_ = width % ScreenWidth == 0 ? width / ScreenWidth : 0;
  // The source row of output row y never decreases with y: each source row owns one run
  // of output rows, empty when the picture is shown smaller than 320x200.
  int y = 0;
  for (int s = 0; s < ScreenHeight; ++s) {
    while (y < height && sourceOf(y, height, ScreenHeight) < s) ++y;
    rowStart_[static_cast<size_t>(s)] = y;
  }
  rowStart_[ScreenHeight] = height;
}

RowSpan PictureScaler::outputRows(RowSpan rows) const {
  const int first = std::clamp(rows.first, 0, int{ScreenHeight});
  const int end = std::clamp(rows.end, first, int{ScreenHeight});
  return {rect_.y + rowStart_[static_cast<size_t>(first)], rect_.y + rowStart_[static_cast<size_t>(end)]};
}

void PictureScaler::draw(const Picture& picture, const Colours& paletteColours, std::span<uint8_t> image, size_t pitch,
                         RowSpan rows) const {
  if (rect_.width == 0 || rect_.height == 0) return;
  const size_t rowBytes = static_cast<size_t>(rect_.width) * PixelBytes;
  const size_t left = static_cast<size_t>(rect_.x) * PixelBytes;
  const size_t lastRow = static_cast<size_t>(rect_.y + rect_.height - 1);
  if (rect_.x < 0 || rect_.y < 0 || pitch < left + rowBytes || image.size() < lastRow * pitch + left + rowBytes) {
    throw std::invalid_argument("the picture's rectangle lies outside the image");
  }
  if (reinterpret_cast<uintptr_t>(image.data()) % alignof(uint32_t) != 0 || pitch % alignof(uint32_t) != 0) {
    throw std::invalid_argument("the image's rows are not aligned for 32-bit pixels");
  }
  const Colours colours = paletteColours;
  const int first = std::clamp(rows.first, 0, int{ScreenHeight});
  const int end = std::clamp(rows.end, first, int{ScreenHeight});
  for (int s = first; s < end; ++s) {
    const int top = rowStart_[static_cast<size_t>(s)];
    const int bottom = rowStart_[static_cast<size_t>(s) + 1];
    if (top == bottom) continue;
    SourceRow source;
    std::memcpy(source.data(), picture.data() + static_cast<size_t>(s) * ScreenWidth, ScreenWidth);
    uint8_t* const firstRow = image.data() + static_cast<size_t>(rect_.y + top) * pitch + left;
    auto* const out = reinterpret_cast<uint32_t*>(firstRow);
    switch (wholeFactor_) {
      case 1: convertRow<1>(source, colours, out); break;
      case 2: convertRow<2>(source, colours, out); break;
      case 3: convertRow<3>(source, colours, out); break;
      case 4: convertRow<4>(source, colours, out); break;
      case 5: convertRow<5>(source, colours, out); break;
      case 6: convertRow<6>(source, colours, out); break;
      default:
        for (size_t x = 0; x < sourceColumn_.size(); ++x) out[x] = colours[source[sourceColumn_[x]]];
        break;
    }
    for (int y = top + 1; y < bottom; ++y) {
      std::memcpy(image.data() + static_cast<size_t>(rect_.y + y) * pitch + left, firstRow, rowBytes);
    }
  }
}

}  // namespace isles
