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

std::optional<RowSpan> rowsWithColours(const Pc& pc, const std::array<bool, 256>& marked) {
  if (pc.videoMode() != GraphicsMode) return std::nullopt;
  const std::span<const uint8_t, Pc::VideoMemorySize> memory = pc.videoMemory();
  const size_t start = size_t{pc.startAddress()} * 4;
  return spanOfRows([&](int y) {
    const size_t at = (start + static_cast<size_t>(y) * ScreenWidth) % Pc::VideoMemorySize;
    const size_t head = std::min<size_t>(ScreenWidth, Pc::VideoMemorySize - at);
    bool found = false;
    for (size_t x = 0; x < head; ++x) found |= marked[memory[at + x]];
    for (size_t x = 0; x < ScreenWidth - head; ++x) found |= marked[memory[x]];
    return found;
  });
}

std::optional<RowSpan> unite(std::optional<RowSpan> a, std::optional<RowSpan> b) {
  if (a && a->first >= a->end) a.reset();
  if (b && b->first >= b->end) b.reset();
  if (!a) return b;
  if (!b) return a;
  return RowSpan{std::min(a->first, b->first), std::max(a->end, b->end)};
}

namespace {

// Output pixel `i` of `outputs` where the picture is enlarged (outputs >= sources): the
// source pixel it starts in, and how much of it (of 256) lies in the next one.
struct AreaSample {
  uint16_t source = 0;
  uint16_t next = 0;
};
AreaSample areaSample(int i, int outputs, int sources) {
  const int64_t first = int64_t{i} * sources / outputs;
  // The part of the output pixel past the source pixel's end, in 1/(outputs*sources).
  const int64_t over = (int64_t{i} + 1) * sources - (first + 1) * outputs;
  const int64_t next = over <= 0 ? 0 : std::min<int64_t>(255, (over * 256 + sources / 2) / sources);
  return {static_cast<uint16_t>(first), static_cast<uint16_t>(next)};
}

// Each byte of `a` and `b` mixed, `next` of 256 of `b`: any byte order of pixel.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t next) {
  const uint32_t keep = 256 - next;
  const uint32_t rb = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * next) >> 8) & 0x00FF00FF;
  const uint32_t ag = (((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * next) & 0xFF00FF00;
  return rb | ag;
}

// Half as bright, every byte.
inline uint32_t darkened(uint32_t c) { return (c >> 1) & 0x7F7F7F7F; }

// Two rows mixed, `next` of 256 of the second: byte by byte, which the compiler does many
// bytes at a time (a sharp picture at 960x720 mixes 160 of its rows).
void mixRows(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t pixels, uint32_t next) {
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  auto* to = reinterpret_cast<uint8_t*>(out);
  const auto keep = static_cast<uint16_t>(256 - next), take = static_cast<uint16_t>(next);
  for (size_t i = 0; i < pixels * sizeof(uint32_t); ++i) {
    to[i] = static_cast<uint8_t>((x[i] * keep + y[i] * take) >> 8);
  }
}

}  // namespace

void PictureScaler::layOut(PictureRect rect, PictureFilter filter) {
  rect_ = rect;
  filter_ = filter;
  const int width = std::max(rect.width, 0);
  const int height = std::max(rect.height, 0);
  rect_.width = width;
  rect_.height = height;
  // Mixing is for a picture enlarged: one shown smaller takes the nearest pixels.
  const bool mixColumns = filter != PictureFilter::Nearest && width >= ScreenWidth;
  const bool mixRows = filter == PictureFilter::Sharp && height >= ScreenHeight;
  columns_.assign(static_cast<size_t>(width), {});
  blendedColumns_ = false;
  for (int x = 0; x < width; ++x) {
    Sample& c = columns_[static_cast<size_t>(x)];
    if (mixColumns) {
      const AreaSample a = areaSample(x, width, ScreenWidth);
      c = {a.source, a.next};
    } else {
      c.source = static_cast<uint16_t>(sourceOf(x, width, ScreenWidth));
    }
    blendedColumns_ = blendedColumns_ || c.next != 0;
  }
  wholeFactor_ = !blendedColumns_ && width % ScreenWidth == 0 ? width / ScreenWidth : 0;
  rows_.assign(static_cast<size_t>(height), {});
  for (int y = 0; y < height; ++y) {
    Sample& r = rows_[static_cast<size_t>(y)];
    if (mixRows) {
      const AreaSample a = areaSample(y, height, ScreenHeight);
      r = {a.source, a.next};
    } else {
      r.source = static_cast<uint16_t>(sourceOf(y, height, ScreenHeight));
    }
  }
  // The source row of output row y never decreases with y: each source row owns one run
  // of output rows, empty when the picture is shown smaller than 320x200.
  int y = 0;
  for (int s = 0; s < ScreenHeight; ++s) {
    while (y < height && rows_[static_cast<size_t>(y)].source < s) ++y;
    rowStart_[static_cast<size_t>(s)] = y;
  }
  rowStart_[ScreenHeight] = height;
  if (filter == PictureFilter::Crt) {
    for (int s = 0; s < ScreenHeight; ++s) {
      const int top = rowStart_[static_cast<size_t>(s)], bottom = rowStart_[static_cast<size_t>(s) + 1];
      const int run = bottom - top;
      if (run < 2) continue;
      const int dark = run >= 8 ? run / 4 : 1;
      for (int d = bottom - dark; d < bottom; ++d) rows_[static_cast<size_t>(d)].dark = true;
    }
  }
  mixes_ =
      blendedColumns_ || std::any_of(rows_.begin(), rows_.end(), [](const Sample& r) { return r.next != 0 || r.dark; });
  for (std::vector<uint32_t>& row : converted_) row.assign(mixes_ ? static_cast<size_t>(width) : 0, 0);
  convertedRow_ = {-1, -1};
}

RowSpan PictureScaler::outputRows(RowSpan rows) const {
  const int first = std::clamp(rows.first, 0, int{ScreenHeight});
  const int end = std::clamp(rows.end, first, int{ScreenHeight});
  int top = rowStart_[static_cast<size_t>(first)];
  const int bottom = rowStart_[static_cast<size_t>(end)];
  if (first == end) return {rect_.y + top, rect_.y + top};
  // The row above may mix the first source row into the one before it.
  if (top > 0 && rows_[static_cast<size_t>(top) - 1].next != 0) --top;
  return {rect_.y + top, rect_.y + bottom};
}

RowSpan PictureScaler::sourceRows(RowSpan imageRows) const {
  const int height = rect_.height;
  const int a = std::clamp(imageRows.first - rect_.y, 0, height);
  const int b = std::clamp(imageRows.end - rect_.y, a, height);
  if (a == b) return {};
  const Sample& last = rows_[static_cast<size_t>(b) - 1];
  const int end = last.source + 1 + (last.next != 0 ? 1 : 0);
  return {rows_[static_cast<size_t>(a)].source, std::min(end, int{ScreenHeight})};
}

void PictureScaler::draw(const Picture& picture, const Colours& colours, std::span<uint8_t> image, size_t pitch,
                         RowSpan rows) {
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
  const int first = std::clamp(rows.first, 0, int{ScreenHeight});
  const int end = std::clamp(rows.end, first, int{ScreenHeight});
  if (first == end) return;
  if (!mixes_) {
    drawNearest(picture, colours, image.data(), pitch, first, end);
  } else {
    drawFiltered(picture, colours, image.data(), pitch, outputRows({first, end}));
  }
}

void PictureScaler::convertColumns(const uint8_t* sourceRow, const Colours& colours, uint32_t* out) const {
  SourceRow source;
  std::memcpy(source.data(), sourceRow, ScreenWidth);
  if (!blendedColumns_) {
    switch (wholeFactor_) {
      case 1: convertRow<1>(source, colours, out); return;
      case 2: convertRow<2>(source, colours, out); return;
      case 3: convertRow<3>(source, colours, out); return;
      case 4: convertRow<4>(source, colours, out); return;
      case 5: convertRow<5>(source, colours, out); return;
      case 6: convertRow<6>(source, colours, out); return;
      default:
        for (size_t x = 0; x < columns_.size(); ++x) out[x] = colours[source[columns_[x].source]];
        return;
    }
  }
  for (size_t x = 0; x < columns_.size(); ++x) {
    const Sample& c = columns_[x];
    const uint32_t here = colours[source[c.source]];
    out[x] = c.next == 0 ? here : mix(here, colours[source[c.source + 1u]], c.next);
  }
}

void PictureScaler::drawNearest(const Picture& picture, const Colours& paletteColours, uint8_t* image, size_t pitch,
                                int first, int end) {
  // Row and colours are local copies, so the compiler knows the stores cannot change them.
  const Colours colours = paletteColours;
  const size_t rowBytes = static_cast<size_t>(rect_.width) * PixelBytes;
  const size_t left = static_cast<size_t>(rect_.x) * PixelBytes;
  for (int s = first; s < end; ++s) {
    const int top = rowStart_[static_cast<size_t>(s)];
    const int bottom = rowStart_[static_cast<size_t>(s) + 1];
    if (top == bottom) continue;
    uint8_t* const firstRow = image + static_cast<size_t>(rect_.y + top) * pitch + left;
    convertColumns(picture.data() + static_cast<size_t>(s) * ScreenWidth, colours,
                   reinterpret_cast<uint32_t*>(firstRow));
    for (int y = top + 1; y < bottom; ++y) {
      std::memcpy(image + static_cast<size_t>(rect_.y + y) * pitch + left, firstRow, rowBytes);
    }
  }
}

void PictureScaler::drawFiltered(const Picture& picture, const Colours& paletteColours, uint8_t* image, size_t pitch,
                                 RowSpan out) {
  const Colours colours = paletteColours;
  const size_t width = static_cast<size_t>(rect_.width);
  const size_t left = static_cast<size_t>(rect_.x) * PixelBytes;
  convertedRow_ = {-1, -1};
  // Going down, the row to give way is the one above.
  const auto converted = [&](int s) -> const uint32_t* {
    for (size_t k = 0; k < 2; ++k) {
      if (convertedRow_[k] == s) return converted_[k].data();
    }
    const size_t k = convertedRow_[0] < convertedRow_[1] ? 0 : 1;
    convertColumns(picture.data() + static_cast<size_t>(s) * ScreenWidth, colours, converted_[k].data());
    convertedRow_[k] = s;
    return converted_[k].data();
  };
  const auto rowAt = [&](int y) {
    return reinterpret_cast<uint32_t*>(image + static_cast<size_t>(rect_.y + y) * pitch + left);
  };
  const int top = out.first - rect_.y, bottom = out.end - rect_.y;
  for (int y = top; y < bottom; ++y) {
    const Sample& r = rows_[static_cast<size_t>(y)];
    uint32_t* const to = rowAt(y);
    if (r.next != 0) {
      const uint32_t* const a = converted(r.source);
      const uint32_t* const b = converted(r.source + 1);
      mixRows(a, b, to, width, r.next);
    } else if (r.dark) {
      const uint32_t* const a = converted(r.source);
      for (size_t x = 0; x < width; ++x) to[x] = darkened(a[x]);
    } else {
      const Sample* const above = y > top ? &rows_[static_cast<size_t>(y) - 1] : nullptr;
      const bool repeat = above != nullptr && above->source == r.source && above->next == 0 && !above->dark;
      std::memcpy(to, repeat ? rowAt(y - 1) : converted(r.source), width * PixelBytes);
    }
  }
}

}  // namespace isles
