// SPDX-License-Identifier: MIT
// The window's picture: where it lands in windows of any size, the nearest-neighbour
// scaler, and the comparison that lets an unchanged picture skip its present.
#include "host/window/window_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"

namespace isles {

void PrintTo(const PictureRect& r, std::ostream* os) { *os << r.width << "x" << r.height << "+" << r.x << "+" << r.y; }

namespace {

// A number in a test name, which holds no minus sign.
std::string number(int n) { return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n); }

// ---------------------------------------------------------------- where the picture goes

struct RectCase {
  int width, height;
  bool integer;
  PictureRect expected;
};

void PrintTo(const RectCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << (c.integer ? " integer" : "");
}

class PictureRects : public ::testing::TestWithParam<RectCase> {};

TEST_P(PictureRects, AreCentredAt4To3) {
  const RectCase& c = GetParam();
  EXPECT_EQ(pictureRect(c.width, c.height, c.integer), c.expected) << c.width << "x" << c.height;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PictureRects,
    ::testing::Values(RectCase{960, 720, false, {0, 0, 960, 720}},        // --scale 3: fills the window
                      RectCase{320, 240, false, {0, 0, 320, 240}},        // --scale 1
                      RectCase{1000, 600, false, {100, 0, 800, 600}},     // too wide: bars left and right
                      RectCase{500, 700, false, {0, 162, 500, 375}},      // too tall: bars above and below
                      RectCase{1920, 1080, false, {240, 0, 1440, 1080}},  // a desktop in fullscreen
                      RectCase{1921, 1081, false, {240, 0, 1441, 1081}},  // odd sizes round down, stay centred
                      // Integer scaling: whole blocks of screen pixels, as tall as fits, nearest to 4:3.
                      RectCase{1600, 1200, true, {0, 0, 1600, 1200}},     // 5 x 6: exactly 4:3
                      RectCase{1920, 1080, true, {320, 40, 1280, 1000}},  // 4 x 5
                      RectCase{1280, 960, true, {160, 80, 960, 800}},     // 3 x 4
                      RectCase{960, 720, true, {0, 60, 960, 600}},        // 3 x 3
                      RectCase{959, 719, true, {159, 59, 640, 600}},      // 2 x 3
                      RectCase{2000, 300, true, {840, 50, 320, 200}},     // 1 x 1
                      // Smaller than one pixel a pixel: still all of the picture, at 4:3.
                      RectCase{300, 200, true, {17, 0, 266, 200}}, RectCase{320, 199, true, {27, 0, 265, 199}},
                      RectCase{0, 0, false, {0, 0, 0, 0}}, RectCase{-5, 100, true, {0, 0, 0, 0}}),
    [](const auto& tc) {
      const RectCase& c = tc.param;
      return number(c.width) + "x" + number(c.height) + (c.integer ? "_integer" : "");
    });

// ---------------------------------------------------------------- the scaler

// A 32-bit image bigger than the picture's rectangle, pre-filled with a value the scaler
// never writes, so that a stray write shows.
struct Image {
  static constexpr uint32_t Untouched = 0xDEADBEEFu;
  int width, height;
  std::vector<uint32_t> pixels;
  Image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), Untouched) {}
  std::span<uint8_t> bytes() { return {reinterpret_cast<uint8_t*>(pixels.data()), pixels.size() * 4}; }
  size_t pitch() const { return size_t(width) * 4; }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Colour i is i + 1000, so every palette index gives a distinct pixel value.
Colours indexColours() {
  Colours c{};
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint32_t>(i + 1000);
  return c;
}

struct LandingCase {
  PictureRect rect;
  int sourceX, sourceY;
  PictureRect covered;  // the output pixels that show the source pixel, in image coordinates
};

void PrintTo(const LandingCase& c, std::ostream* os) {
  *os << "source (" << c.sourceX << ", " << c.sourceY << ") in ";
  PrintTo(c.rect, os);
}

class PixelLanding : public ::testing::TestWithParam<LandingCase> {};

// One marked source pixel shows as exactly one block of the window, where nearest-neighbour
// puts it, and nothing is written outside the picture's rectangle.
TEST_P(PixelLanding, CoversItsBlockAndNothingElse) {
  const LandingCase& c = GetParam();
  Picture picture{};
  picture[size_t(c.sourceY) * ScreenWidth + size_t(c.sourceX)] = 7;
  Image image(c.rect.x + c.rect.width + 3, c.rect.y + c.rect.height + 2);
  PictureScaler scaler;
  scaler.layOut(c.rect);
  const Colours colours = indexColours();
  scaler.draw(picture, colours, image.bytes(), image.pitch());

  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool inRect = x >= c.rect.x && x < c.rect.x + c.rect.width && y >= c.rect.y && y < c.rect.y + c.rect.height;
      const bool inBlock = x >= c.covered.x && x < c.covered.x + c.covered.width && y >= c.covered.y &&
                           y < c.covered.y + c.covered.height;
      const uint32_t expected = !inRect ? Image::Untouched : inBlock ? colours[7] : colours[0];
      ASSERT_EQ(image.at(x, y), expected) << "at " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PixelLanding,
    ::testing::Values(
        // 1:1 across, 1.2 down: every fifth source row (2, 7, ...) takes two output rows.
        LandingCase{{0, 0, 320, 240}, 10, 5, {10, 6, 1, 1}}, LandingCase{{0, 0, 320, 240}, 10, 7, {10, 8, 1, 2}},
        LandingCase{{0, 0, 320, 240}, 0, 0, {0, 0, 1, 1}}, LandingCase{{0, 0, 320, 240}, 319, 197, {319, 236, 1, 2}},
        LandingCase{{0, 0, 320, 240}, 319, 199, {319, 239, 1, 1}},
        // --scale 3: 3 columns; 3.6 rows, as runs of 4 and 3.
        LandingCase{{0, 0, 960, 720}, 10, 20, {30, 72, 3, 4}},
        LandingCase{{0, 0, 960, 720}, 319, 199, {957, 716, 3, 4}},
        // Integer scaling at 2 x 3 in a 959x719 window, offset by its bars.
        LandingCase{{159, 59, 640, 600}, 0, 0, {159, 59, 2, 3}},
        LandingCase{{159, 59, 640, 600}, 319, 199, {797, 656, 2, 3}},
        // Exactly 4:3: 5 x 6.
        LandingCase{{0, 0, 1600, 1200}, 10, 20, {50, 120, 5, 6}},
        // Smaller than the picture: the pixel under each output pixel's centre.
        LandingCase{{1, 1, 160, 120}, 1, 0, {1, 1, 1, 1}}, LandingCase{{1, 1, 160, 120}, 0, 0, {1, 1, 0, 0}}),
    [](const auto& tc) {
      const LandingCase& c = tc.param;
      return "source" + number(c.sourceX) + "_" + number(c.sourceY) + "_in" + number(c.rect.width) + "x" +
             number(c.rect.height) + "_at" + number(c.rect.x) + "_" + number(c.rect.y);
    });

// With integer scaling every source row takes the same number of rows and every column
// the same number of columns, at every window size.
TEST(PictureScaler, IntegerScalingGivesEveryPixelTheSameBlock) {
  for (const auto& [w, h] : {std::pair{960, 720},
                             {1280, 960},
                             {1600, 1200},
                             {1920, 1080},
                             {2560, 1440},
                             {3840, 2160},
                             {640, 480},
                             {321, 201}}) {
    const PictureRect rect = pictureRect(w, h, true);
    const std::optional<PixelBlock> block = integerBlock(w, h);
    ASSERT_TRUE(block) << w << "x" << h;
    EXPECT_EQ(rect.width, ScreenWidth * block->columns) << w << "x" << h;
    EXPECT_EQ(rect.height, ScreenHeight * block->rows) << w << "x" << h;
    PictureScaler scaler;
    scaler.layOut(rect);
    for (int s = 0; s < ScreenHeight; ++s) {
      const RowSpan rows = scaler.outputRows({s, s + 1});
      ASSERT_EQ(rows.end - rows.first, block->rows) << w << "x" << h << ", source row " << s;
    }
    // Columns: a picture whose columns alternate shows runs of exactly block->columns.
    Picture picture{};
    for (size_t x = 0; x < ScreenWidth; ++x) picture[x] = static_cast<uint8_t>(x & 1);
    Image image(rect.x + rect.width, rect.y + rect.height);
    scaler.draw(picture, indexColours(), image.bytes(), image.pitch(), {0, 1});
    int run = 0;
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      ++run;
      if (x + 1 == rect.x + rect.width || image.at(x + 1, rect.y) != image.at(x, rect.y)) {
        ASSERT_EQ(run, block->columns) << w << "x" << h << " at column " << x;
        run = 0;
      }
    }
  }
}

// Scaled up, every source row and column is shown, and the repeats differ by at most one
// from row to row: no row is dropped or doubled where it should not be.
TEST(PictureScaler, ShowsEverySourceRowEvenly) {
  for (const int height : {200, 240, 480, 720, 1080, 1087}) {
    PictureScaler scaler;
    scaler.layOut({0, 0, height * 4 / 3, height});
    int shortest = height, longest = 0, next = 0;
    for (int s = 0; s < ScreenHeight; ++s) {
      const RowSpan rows = scaler.outputRows({s, s + 1});
      ASSERT_EQ(rows.first, next) << "height " << height << ", source row " << s;
      shortest = std::min(shortest, rows.end - rows.first);
      longest = std::max(longest, rows.end - rows.first);
      next = rows.end;
    }
    EXPECT_EQ(next, height);
    EXPECT_GE(shortest, 1) << "height " << height;
    EXPECT_LE(longest - shortest, 1) << "height " << height;
  }
}

// Drawing only the rows that changed leaves the same image as drawing everything.
TEST(PictureScaler, DrawingTheChangedRowsGivesTheWholeNewPicture) {
  Picture before{}, after{};
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 13 + i / 320);
  after = before;
  for (size_t x = 0; x < ScreenWidth; ++x) {
    after[57 * ScreenWidth + x] ^= 0x55;
    after[58 * ScreenWidth + x] ^= 0x0F;
  }
  after[120 * ScreenWidth + 3] ^= 1;
  const std::optional<RowSpan> changed = changedRows(before, after);
  ASSERT_EQ(changed, (RowSpan{57, 121}));

  const PictureRect rect{7, 5, 933, 700};
  PictureScaler scaler;
  scaler.layOut(rect);
  const Colours colours = indexColours();
  Image partial(950, 710), whole(950, 710);
  scaler.draw(before, colours, partial.bytes(), partial.pitch());
  scaler.draw(after, colours, partial.bytes(), partial.pitch(), *changed);
  scaler.draw(after, colours, whole.bytes(), whole.pitch());
  EXPECT_EQ(partial.pixels, whole.pixels);

  // The band to put on the window covers the output rows of those source rows, no more.
  const RowSpan band = scaler.outputRows(*changed);
  EXPECT_EQ(band, (RowSpan{5 + 199, 5 + 423}));
  Image untouchedOutside(950, 710);
  scaler.draw(after, colours, untouchedOutside.bytes(), untouchedOutside.pitch(), *changed);
  for (int y = 0; y < 710; ++y) {
    const bool inBand = y >= band.first && y < band.end;
    EXPECT_EQ(untouchedOutside.at(rect.x, y) != Image::Untouched, inBand) << "row " << y;
  }
}

TEST(PictureScaler, RefusesAnImageTheRectangleDoesNotFit) {
  const Picture picture{};
  const Colours colours = indexColours();
  PictureScaler scaler;
  scaler.layOut({10, 10, 320, 240});
  Image exact(330, 250);
  EXPECT_NO_THROW(scaler.draw(picture, colours, exact.bytes(), exact.pitch()));
  Image narrow(329, 250), shallow(330, 249);
  EXPECT_THROW(scaler.draw(picture, colours, narrow.bytes(), narrow.pitch()), std::invalid_argument);
  EXPECT_THROW(scaler.draw(picture, colours, shallow.bytes(), shallow.pitch()), std::invalid_argument);
  // Big enough, but not on a 32-bit boundary.
  Image roomy(331, 251);
  EXPECT_THROW(scaler.draw(picture, colours, roomy.bytes().subspan(1), roomy.pitch()), std::invalid_argument);
}

// ---------------------------------------------------------------- the filters

// Colours of real pixels, each index its own, so that a mix of two shows as such.
Colours pixelColours() {
  Colours c{};
  for (size_t i = 0; i < c.size(); ++i) {
    c[i] = 0xFF000000u | static_cast<uint32_t>((i * 37) % 256) << 16 | static_cast<uint32_t>((i * 101) % 256) << 8 |
           static_cast<uint32_t>((i * 173) % 256);
  }
  return c;
}

Picture variedPicture() {
  Picture p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7) ^ (i / ScreenWidth * 13));
  return p;
}

// What output pixel i of n shows of m source pixels, by nearest: the one under its centre.
int centreOf(int i, int n, int m) { return static_cast<int>((2 * int64_t{i} + 1) * m / (2 * int64_t{n})); }
// Whether output pixel i of n lies across the edge between two of m source pixels.
bool acrossAnEdge(int i, int n, int m) { return int64_t{i} * m / n != ((int64_t{i} + 1) * m - 1) / n; }

uint32_t nearestAt(const Picture& picture, const Colours& colours, const PictureRect& r, int x, int y) {
  const int sx = centreOf(x - r.x, r.width, ScreenWidth), sy = centreOf(y - r.y, r.height, ScreenHeight);
  return colours[picture[size_t(sy) * ScreenWidth + size_t(sx)]];
}

Image drawn(const PictureRect& rect, PictureFilter filter, const Picture& picture, const Colours& colours) {
  PictureScaler scaler;
  scaler.layOut(rect, filter);
  Image image(rect.x + rect.width + 2, rect.y + rect.height + 1);
  scaler.draw(picture, colours, image.bytes(), image.pitch());
  return image;
}

struct FilterCase {
  PictureRect rect;
  PictureFilter filter;
};
const char* filterName(PictureFilter f) {
  return f == PictureFilter::Nearest ? "nearest" : f == PictureFilter::Sharp ? "sharp" : "crt";
}
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << filterName(c.filter) << " at ";
  PrintTo(c.rect, os);
}
std::string filterCaseName(const ::testing::TestParamInfo<FilterCase>& tc) {
  const PictureRect& r = tc.param.rect;
  return std::string(filterName(tc.param.filter)) + "_" + number(r.width) + "x" + number(r.height) + "_at" +
         number(r.x) + "_" + number(r.y);
}

const std::vector<PictureRect> FilterRects{{0, 0, 960, 720},  {0, 0, 1024, 768}, {7, 5, 933, 700},   {0, 0, 640, 480},
                                           {0, 0, 320, 240},  {0, 0, 640, 400},  {0, 0, 1600, 1200}, {3, 2, 160, 120},
                                           {0, 0, 320, 1800}, {0, 0, 2890, 200}};

std::vector<FilterCase> filterCases() {
  std::vector<FilterCase> cases;
  for (const PictureFilter f : {PictureFilter::Nearest, PictureFilter::Sharp, PictureFilter::Crt}) {
    for (const PictureRect& r : FilterRects) cases.push_back({r, f});
  }
  return cases;
}

class Filters : public ::testing::TestWithParam<FilterCase> {};

// Nearest: each output pixel the source pixel under its centre, exactly as before there
// were filters. Sharp: the same wherever an output pixel lies inside one source pixel, and
// where it lies across an edge a colour between those it lies across. Crt: nearest's rows,
// sharp's columns, and the last row of each source row (a quarter of them from eight rows
// on) at half the brightness. Nothing outside the picture's rectangle.
TEST_P(Filters, ShowEachPixelAsTheFilterSays) {
  const auto [rect, filter] = GetParam();
  const Picture picture = variedPicture();
  const Colours colours = pixelColours();
  const Image image = drawn(rect, filter, picture, colours);
  PictureScaler rows;
  rows.layOut(rect);
  size_t seams = 0, mixes = 0;  // pixels across an edge of two different colours, and those mixed
  const bool enlargedAcross = rect.width >= ScreenWidth, enlargedDown = rect.height >= ScreenHeight;
  for (int y = 0; y < image.height; ++y) {
    const int sy = centreOf(y - rect.y, rect.height, ScreenHeight);
    const RowSpan run = rows.outputRows({sy, sy + 1});
    const int length = run.end - run.first;
    const bool dark = filter == PictureFilter::Crt && length >= 2 && y >= run.end - (length >= 8 ? length / 4 : 1);
    const bool seamDown =
        filter == PictureFilter::Sharp && enlargedDown && acrossAnEdge(y - rect.y, rect.height, ScreenHeight);
    for (int x = 0; x < image.width; ++x) {
      const uint32_t got = image.at(x, y);
      if (x < rect.x || y < rect.y || x >= rect.x + rect.width || y >= rect.y + rect.height) {
        ASSERT_EQ(got, Image::Untouched) << x << "," << y;
        continue;
      }
      const bool seamAcross =
          filter != PictureFilter::Nearest && enlargedAcross && acrossAnEdge(x - rect.x, rect.width, ScreenWidth);
      const uint32_t nearest = nearestAt(picture, colours, rect, x, y);
      if (!seamAcross && !seamDown) {
        ASSERT_EQ(got, dark ? (nearest >> 1) & 0x7F7F7F7Fu : nearest) << x << "," << y;
        continue;
      }
      // Between the source pixels it lies across (before the crt's darkening).
      const int sx0 = int(int64_t{x - rect.x} * ScreenWidth / rect.width);
      const int sy0 = seamDown ? int(int64_t{y - rect.y} * ScreenHeight / rect.height) : sy;
      std::vector<uint32_t> around;
      for (const int dy : {0, seamDown ? 1 : 0}) {
        for (const int dx : {0, seamAcross ? 1 : 0}) {
          around.push_back(colours[picture[size_t(sy0 + dy) * ScreenWidth + size_t(sx0 + dx)]]);
        }
      }
      if (std::any_of(around.begin(), around.end(), [&](uint32_t c) { return c != around.front(); })) {
        ++seams;
        if (std::none_of(around.begin(), around.end(),
                         [&](uint32_t c) { return (dark ? (c >> 1) & 0x7F7F7F7Fu : c) == got; })) {
          ++mixes;
        }
      }
      for (const int shift : {0, 8, 16}) {
        int low = 255, high = 0;
        for (const uint32_t c : around) {
          const int v = int((dark ? (c >> 1) & 0x7F7F7F7Fu : c) >> shift & 0xFF);
          low = std::min(low, v);
          high = std::max(high, v);
        }
        const int v = int(got >> shift & 0xFF);
        ASSERT_TRUE(v >= low && v <= high) << x << "," << y << ": " << v << " not in " << low << " to " << high;
      }
    }
  }
  // Most pixels across an edge mix its two colours (a few lie almost wholly on one side).
  EXPECT_GE(mixes * 4, seams * 3) << mixes << " of " << seams << " mixed";
}

// Drawing only the rows that changed leaves the same image as drawing everything, the
// rows that mix a changed row with its neighbour included.
TEST_P(Filters, DrawTheChangedRowsAsTheWholePicture) {
  const auto [rect, filter] = GetParam();
  const Colours colours = pixelColours();
  const Picture before = variedPicture();
  for (const RowSpan changed : {RowSpan{0, 1}, RowSpan{57, 59}, RowSpan{120, 121}, RowSpan{199, 200}}) {
    Picture after = before;
    for (int y = changed.first; y < changed.end; ++y) {
      for (size_t x = 0; x < ScreenWidth; ++x) after[size_t(y) * ScreenWidth + x] ^= 0x5A;
    }
    PictureScaler scaler;
    scaler.layOut(rect, filter);
    Image partial(rect.x + rect.width, rect.y + rect.height), whole = partial;
    scaler.draw(before, colours, partial.bytes(), partial.pitch());
    scaler.draw(after, colours, partial.bytes(), partial.pitch(), changed);
    scaler.draw(after, colours, whole.bytes(), whole.pitch());
    ASSERT_EQ(partial.pixels, whole.pixels) << "rows " << changed.first << " to " << changed.end;
  }
}

// The source rows under a band of the window, drawn again, draw all of that band again:
// the overlay's painter relies on it.
TEST_P(Filters, RedrawABandFromTheSourceRowsUnderIt) {
  const auto [rect, filter] = GetParam();
  PictureScaler scaler;
  scaler.layOut(rect, filter);
  for (int first = rect.y; first < rect.y + rect.height; first += std::max(1, rect.height / 37)) {
    for (const int height : {1, 2, 7, 50}) {
      const RowSpan band{first, std::min(first + height, rect.y + rect.height)};
      const RowSpan source = scaler.sourceRows(band);
      const RowSpan redrawn = scaler.outputRows(source);
      ASSERT_LE(redrawn.first, band.first) << band.first << " to " << band.end;
      ASSERT_GE(redrawn.end, band.end) << band.first << " to " << band.end;
    }
  }
  EXPECT_EQ(scaler.sourceRows({0, 0}), (RowSpan{}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Filters, ::testing::ValuesIn(filterCases()), filterCaseName);

// Where the picture is a whole number of pixels a pixel, sharp has no edge to mix across:
// it is nearest, pixel for pixel.
TEST(Filters, SharpAtWholeMultiplesIsNearest) {
  const Picture picture = variedPicture();
  const Colours colours = pixelColours();
  for (const PictureRect& rect : {PictureRect{0, 0, 960, 600}, PictureRect{0, 60, 960, 600},
                                  PictureRect{0, 0, 1600, 1200}, PictureRect{0, 0, 320, 200}}) {
    EXPECT_EQ(drawn(rect, PictureFilter::Sharp, picture, colours).pixels,
              drawn(rect, PictureFilter::Nearest, picture, colours).pixels);
  }
}

// ---------------------------------------------------------------- change detection

struct ChangeCase {
  std::vector<size_t> changedBytes;
  std::optional<RowSpan> expected;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << "bytes changed " << ::testing::PrintToString(c.changedBytes) << ", rows ";
  if (c.expected) {
    *os << c.expected->first << " to " << c.expected->end;
  } else {
    *os << "none";
  }
}

class ChangedRows : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedRows, SpanFromFirstToLastDifferingRow) {
  Picture before{};
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i);
  Picture after = before;
  for (const size_t i : GetParam().changedBytes) after[i] ^= 0x80;
  EXPECT_EQ(changedRows(before, after), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ChangedRows,
                         ::testing::Values(ChangeCase{{}, std::nullopt}, ChangeCase{{0}, RowSpan{0, 1}},
                                           ChangeCase{{63999}, RowSpan{199, 200}},
                                           ChangeCase{{5 * 320 + 319}, RowSpan{5, 6}},
                                           ChangeCase{{3 * 320 + 1, 150 * 320}, RowSpan{3, 151}},
                                           ChangeCase{{0, 63999}, RowSpan{0, 200}}),
                         [](const auto& tc) {
                           const size_t count = tc.param.changedBytes.size();
                           std::string name = count == 0 ? "none" : count == 1 ? "byte" : "bytes";
                           for (const size_t i : tc.param.changedBytes) name += "_" + std::to_string(i);
                           return name + "_changed";
                         });

// ---------------------------------------------------------------- from video memory to the window

struct QuietHost : Host {
  void retrace(Pc&, uint64_t) override {}
};

// The picture starts 4 x the start address into video memory and wraps at 64 KiB; the
// scaled window shows what that picture holds.
TEST(WindowPicture, HonoursTheStartAddressThroughTheScaler) {
  QuietHost host;
  Pc pc(host, std::filesystem::temp_directory_path());
  pc.biosSetMode(0x13);
  const auto vram = pc.videoMemory();
  vram[4 * 0x3E80 + 320 + 2] = 9;  // (2, 1) of the picture at start address 0x3E80
  vram[1536 + 5] = 11;             // past the wrap: byte 65536 - 64000 + 1536 + 5 of the picture
  pc.out(0x3D4, 0x0C);
  pc.out(0x3D5, 0x3E);
  pc.out(0x3D4, 0x0D);
  pc.out(0x3D5, 0x80);
  pc.out(0x3C8, 9);
  for (const uint8_t c : {63, 0, 32}) pc.out(0x3C9, c);
  pc.out(0x3C8, 11);
  for (const uint8_t c : {1, 2, 3}) pc.out(0x3C9, c);

  Picture picture{};
  pc.displayedPicture(picture);
  const Colours colours = argbColours(pc.dac());
  EXPECT_EQ(colours[9], 0xFFFF0082u);
  EXPECT_EQ(colours[11], 0xFF04080Cu);
  PictureScaler scaler;
  scaler.layOut({0, 0, 960, 720});
  Image image(960, 720);
  scaler.draw(picture, colours, image.bytes(), image.pitch());
  // (2, 1) at scale 3: columns 6 to 8, rows 4 to 6 (row 1 covers output rows 4, 5, 6).
  EXPECT_EQ(image.at(6, 4), colours[9]);
  EXPECT_EQ(image.at(8, 6), colours[9]);
  EXPECT_EQ(image.at(5, 4), colours[0]);
  EXPECT_EQ(image.at(6, 7), colours[0]);
  // The picture's first 1536 bytes are the end of video memory; then it starts again at 0.
  const size_t index = (65536 - 4 * 0x3E80) + 1536 + 5;
  const int sx = static_cast<int>(index % 320), sy = static_cast<int>(index / 320);
  const RowSpan rows = scaler.outputRows({sy, sy + 1});
  EXPECT_EQ(image.at(3 * sx + 1, rows.first), colours[11]);
  EXPECT_EQ(image.at(3 * sx + 1, rows.end - 1), colours[11]);
}

}  // namespace
}  // namespace isles
