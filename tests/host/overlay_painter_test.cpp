// SPDX-License-Identifier: MIT
// What a host paints over the picture: its font, the layout of the messages, the controls
// and the save state slot at every size from a thumbnail's to past 4K, and the painting
// itself: the glyphs' pixels where they belong, blending, the same result painted in bands
// or whole, on the picture or on a transparent image composited over it, and nothing
// outside the picture's area or the rows asked for.
#include "host/common/overlay_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/overlay_font.h"

namespace isles {
namespace {

// ---------------------------------------------------------------- the font

TEST(OverlayFont, GivesEveryPrintableCharacterAGlyphOfItsOwn) {
  // Holds the glyphs themselves, so two characters drawn alike collide. The space is checked
  // apart, as it has no ink.
  std::set<Glyph> seen;
  for (int c = 33; c <= 126; ++c) {
    const Glyph& g = glyphOf(static_cast<char>(c));
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](uint8_t row) { return row != 0; })) << "no ink in " << char(c);
    // A row keeps its pixels in the lowest GlyphWidth bits; a bit above them would belong to no
    // column.
    for (const uint8_t row : g) EXPECT_EQ(row >> GlyphWidth, 0) << char(c);
    // The second member of what insert returns is false when an equal glyph is already in the set.
    EXPECT_TRUE(seen.insert(g).second) << char(c) << " looks like another character";
  }
  const Glyph& space = glyphOf(' ');
  EXPECT_TRUE(std::all_of(space.begin(), space.end(), [](uint8_t row) { return row == 0; }));
  // Capitals and digits stand on the line: nothing in the two rows below it.
  for (const char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    EXPECT_EQ(glyphOf(c)[7] | glyphOf(c)[8], 0) << c;
  }
  for (const char c : std::string("gjpqy")) EXPECT_NE(glyphOf(c)[8], 0) << c << " has no descender";
  // Characters outside the printable range share the question mark's glyph. Where char is signed,
  // '\x80' and '\xFF' are negative, so the lookup has to cope with values below zero as well as
  // with 0x7F.
  for (const char c : {'\n', '\0', '\x7F', '\x80', '\xFF'}) EXPECT_EQ(glyphOf(c), glyphOf('?')) << int(c);
}

// ---------------------------------------------------------------- images to paint on

constexpr uint32_t Untouched = 0x5A5A5A5A;

// A piece of the overlay's plane to paint on. Its first pixel lies at (x, y) of that plane, so an
// image can cover just a corner of a large area.
struct Image {
  int x = 0, y = 0, width = 0, height = 0;
  // Row after row with no padding between them, which is why the row length in view() is the width
  // times 4 bytes.
  std::vector<uint32_t> pixels;
  Image(int w, int h, uint32_t fill = Untouched, int left = 0, int top = 0)
      : x(left), y(top), width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  // Points into the pixels without owning them: the view is good only while the image lives and
  // its vector is not resized.
  PixelImage view() { return {reinterpret_cast<uint8_t*>(pixels.data()), width, height, size_t(width) * 4, x, y}; }
  // Takes coordinates of the overlay's plane, not of the image, and does not check them: a point
  // outside the image reads a wrong pixel or past the vector's end.
  uint32_t at(int px, int py) const { return pixels[size_t(py - y) * size_t(width) + size_t(px - x)]; }
};

// A picture of varied colours, opaque, as a scaled game picture would be.
Image picture(int w, int h) {
  // The remainder keeps the colour within the low 24 bits, so the alpha above it stays 0xFF. The
  // pixel at (1, 0), for one, is 7919, or 0xFF001EEF with its alpha.
  Image image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      image.pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t(x * 7919 + y * 104729) % 0xFFFFFFu;
  }
  return image;
}

// The shifts of red, green and blue within a 32-bit pixel. Alpha takes the byte left over, here
// the top one, so opaque red is 0xFFFF0000.
constexpr PixelFormat Argb{16, 8, 0};

// The texts in the order of the layout's parts, which tests below rely on when they index them.
std::vector<OverlayText> textsOf(const OverlayLayout& layout) {
  std::vector<OverlayText> texts;
  for (const OverlayPart& p : layout.parts) {
    if (const auto* t = std::get_if<OverlayText>(&p)) texts.push_back(*t);
  }
  return texts;
}

std::vector<OverlayFill> fillsOf(const OverlayLayout& layout) {
  std::vector<OverlayFill> fills;
  for (const OverlayPart& p : layout.parts) {
    if (const auto* f = std::get_if<OverlayFill>(&p)) fills.push_back(*f);
  }
  return fills;
}

// A rectangle lies inside another when cutting it to the other leaves it unchanged. An empty one
// counts as inside wherever it is, which the areas without any pixels need.
bool inside(const OverlayRect& inner, const OverlayRect& outer) {
  return inner.empty() || intersection(inner, outer) == inner;
}

ControlsPanel somePanel() {
  ControlsPanel panel;
  panel.game = {{"walk, move in menus", "arrows, Keypad 8", "D-pad, left stick"},
                {"act, confirm, close", "Space", "A"},
                {"inventory", "I", "X"},
                {"save the game", "S", "left shoulder"},
                {"load the game", "L", "right shoulder"},
                {"pause", "P", "Start"},
                {"provoke a battle", "K", "right trigger"},
                {"quit", "Esc", "Back"},
                {"yes", "Z", "Y"},
                {"no", "N", "B"}};
  // The last two rows have no controller button, so the layout also meets empty cells.
  panel.host = {{"show or hide the controls", "F1", "Guide"},
                {"fullscreen on or off", "Alt+Enter", ""},
                {"take a screenshot", "F12", ""}};
  return panel;
}

SlotView someSlot() {
  SlotView slot;
  slot.slot = 3;
  slot.filled = true;
  slot.savedAt = "2026-12-21 18:04";
  slot.note = "saved";
  // One red pixel on the left and one blue on the right: however far the picture is enlarged, each
  // half must be of one colour.
  slot.thumbnail = {2, 1, {0xFFFF0000u, 0xFF0000FFu}};
  return slot;
}

// One of each thing an overlay can hold. The messages must stay short enough for a single line at
// 320 by 240, because the test of the sizes looks for each as one whole text.
Overlay everything() {
  Overlay o;
  o.messages = {"Screenshot isles-2026-12-21-18-04-00.png", "isles.toml:4: fullscreen must be true or false",
                "F1: keys"};
  o.controls = somePanel();
  o.slot = someSlot();
  return o;
}

// ---------------------------------------------------------------- painting

TEST(OverlayPainting, DrawsTheGlyphsEnlargedByWholePixels) {
  constexpr int Scale = 3, Left = 4, Top = 2;
  Image image(40, 34);
  // The layout is written by hand, so this checks the painting alone, whatever layOutOverlay does.
  const OverlayLayout layout{{OverlayText{Left, Top, Scale, "Hi", 0x123456}}, {0, 0, 40, 34}};
  paintOverlay(layout, image.view(), Argb, {0, 0, 40, 34});
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Works backwards from each pixel to the glyph's bit that should have coloured it, so gaps
      // and surroundings are checked along with the ink.
      bool ink = false;
      const int gx = (x - Left) / Scale, gy = (y - Top) / Scale;
      // Division rounds towards zero: at x = 3, (3 - 4) / 3 is 0, which looks like the first
      // column. The comparisons with Left and Top keep such pixels out.
      if (x >= Left && y >= Top && gy < GlyphHeight) {
        const int c = gx / GlyphAdvance, col = gx % GlyphAdvance;
        // The highest of a row's bits is its leftmost column. Columns from GlyphWidth up to
        // GlyphAdvance are the gap between letters.
        if (c < 2 && col < GlyphWidth) ink = (glyphOf("Hi"[c])[size_t(gy)] >> (GlyphWidth - 1 - col) & 1) != 0;
      }
      EXPECT_EQ(image.at(x, y), ink ? 0xFF123456u : Untouched) << x << "," << y;
    }
  }
}

TEST(OverlayPainting, BlendsAFillByItsAlphaInAnyByteOrder) {
  // In the first two orders alpha is the top byte, in the third the lowest, so the painter cannot
  // take its place for granted.
  for (const PixelFormat format : {PixelFormat{16, 8, 0}, PixelFormat{0, 8, 16}, PixelFormat{24, 16, 8}}) {
    for (const int alpha : {0, 1, 127, 128, 254, 255}) {
      // Starting from zero, each channel ends up as the fill's share alone: at alpha 128, green is
      // 128 * 128 / 255, about 64. The second pixel lies outside the fill and must stay zero.
      Image image(2, 1, 0);
      const OverlayLayout layout{{OverlayFill{{0, 0, 1, 1}, 0xFF8000, static_cast<uint8_t>(alpha)}}, {0, 0, 2, 1}};
      paintOverlay(layout, image.view(), format, {0, 0, 2, 1});
      const uint32_t p = image.at(0, 0);
      const auto channel = [&](int shift) { return int(p >> shift & 0xFF); };
      EXPECT_NEAR(channel(format.redShift), 255 * alpha / 255, 1) << alpha;
      EXPECT_NEAR(channel(format.greenShift), 128 * alpha / 255, 1) << alpha;
      EXPECT_EQ(channel(format.blueShift), 0);
      EXPECT_EQ(image.at(1, 0), 0u) << "painted outside the fill";
    }
  }
}

// The GPU composites a transparent image of the overlay over the picture ("one, one
// minus source alpha"): the result is what painting over the picture gives.
TEST(OverlayPainting, OnATransparentImageGivesWhatItPaintsOverThePicture) {
  const OverlayRect area{0, 0, 640, 480};
  const Overlay overlayed = everything();
  const OverlayLayout layout = layOutOverlay(overlayed, area);
  Image direct = picture(640, 480);
  // Copied before anything is painted, as the compositing below needs the bare picture.
  const Image under = direct;
  paintOverlay(layout, direct.view(), Argb, area);
  // All zero, alpha included: where nothing is painted, the picture shows through in full.
  Image overlay(640, 480, 0);
  paintOverlay(layout, overlay.view(), Argb, area);
  int worst = 0;
  for (size_t i = 0; i < direct.pixels.size(); ++i) {
    const uint32_t src = overlay.pixels[i], dst = under.pixels[i];
    const uint32_t a = src >> 24;
    for (const int shift : {0, 8, 16}) {
      // The source is added without being multiplied by its alpha, so the painter must leave
      // colours already multiplied. White at alpha 128 is stored as 128 per channel; over 100 it
      // gives 128 + 100 * 127 / 255 = 177.
      const int composited = int((src >> shift & 0xFF) + (dst >> shift & 0xFF) * (255 - a) / 255);
      worst = std::max(worst, std::abs(composited - int(direct.pixels[i] >> shift & 0xFF)));
    }
  }
  // The two ways round at different steps, and parts painted over one another round more than
  // once, so a small difference is allowed.
  EXPECT_LE(worst, 2);
}

// A band of rows painted alone gets what painting all of it gives there, and the rows
// outside the band are left as they were.
TEST(OverlayPainting, InBandsGivesWhatItGivesWhole) {
  // Set in from the image's edges on all sides, so the bands also run over rows and columns that
  // belong to no part of the area.
  const OverlayRect area{10, 20, 960, 720};
  const Overlay overlayed = everything();
  const OverlayLayout layout = layOutOverlay(overlayed, area);
  Image whole = picture(980, 760);
  Image banded = whole;
  const Image before = whole;
  paintOverlay(layout, whole.view(), Argb, area);
  // The bands meet without gap or overlap, since a row painted twice would be blended twice. One
  // is a single row high; the first begins above the area and the last ends below it.
  const std::vector<std::pair<int, int>> bands{{0, 100}, {100, 333}, {333, 334}, {334, 760}};
  for (size_t b = 0; b < bands.size(); ++b) {
    const auto [top, bottom] = bands[b];
    paintOverlay(layout, banded.view(), Argb, {0, top, 980, bottom - top});
    for (int y = 0; y < banded.height; ++y) {
      // Rows of earlier bands are checked again after each new one, which shows that a later band
      // leaves them alone.
      const bool done = y < bottom;
      for (int x = 0; x < banded.width; x += 7) {
        ASSERT_EQ(banded.at(x, y), done ? whole.at(x, y) : before.at(x, y)) << x << "," << y << " after band " << b;
      }
    }
  }
}

TEST(OverlayPainting, ShowsTheThumbnailsPixels) {
  Overlay o;
  o.slot = someSlot();
  const OverlayRect area{0, 0, 960, 720};
  const OverlayLayout layout = layOutOverlay(o, area);
  const auto at = std::find_if(layout.parts.begin(), layout.parts.end(),
                               [](const OverlayPart& p) { return std::holds_alternative<OverlayPicture>(p); });
  ASSERT_NE(at, layout.parts.end());
  const OverlayRect r = std::get<OverlayPicture>(*at).rect;
  EXPECT_TRUE(inside(r, area));
  Image image(960, 720, 0xFF000000u);
  paintOverlay(layout, image.view(), Argb, area);
  EXPECT_EQ(image.at(r.x, r.y), 0xFFFF0000u);
  // One pixel to each side of the middle, because an odd width has a pixel astride it: with a
  // width of 5 this reads column 1 and the next check column 3, and column 2 may be either colour.
  EXPECT_EQ(image.at(r.x + r.width / 2 - 1, r.y + r.height - 1), 0xFFFF0000u);
  EXPECT_EQ(image.at(r.x + r.width / 2 + 1, r.y), 0xFF0000FFu);
  EXPECT_EQ(image.at(r.x + r.width - 1, r.y + r.height - 1), 0xFF0000FFu);
  const std::vector<OverlayText> texts = textsOf(layout);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "Slot 3");
  EXPECT_EQ(texts[1].text, "2026-12-21 18:04");
  EXPECT_EQ(texts[2].text, "saved");

  // An unfilled slot has no picture, and a line saying so stands in place of the time.
  o.slot = SlotView{5, false, "", {}, ""};
  const OverlayLayout empty = layOutOverlay(o, area);
  EXPECT_TRUE(std::none_of(empty.parts.begin(), empty.parts.end(),
                           [](const OverlayPart& p) { return std::holds_alternative<OverlayPicture>(p); }));
  ASSERT_EQ(textsOf(empty).size(), 2u);
  EXPECT_EQ(textsOf(empty)[1].text, "empty");
}

// ---------------------------------------------------------------- the layout

TEST(OverlayLayout, StacksTheMessagesTheNewestLowest) {
  Overlay o;
  o.messages = {"one", "two", "three"};
  const OverlayLayout layout = layOutOverlay(o, {0, 0, 960, 720});
  const std::vector<OverlayText> texts = textsOf(layout);
  ASSERT_EQ(texts.size(), 3u);
  // The texts come newest first, the reverse of the order in which the messages were given.
  EXPECT_EQ(texts[0].text, "three");
  EXPECT_EQ(texts[1].text, "two");
  EXPECT_EQ(texts[2].text, "one");
  // Rows are counted downwards, so a larger y is lower on the picture.
  EXPECT_GT(texts[0].y, texts[1].y);
  EXPECT_GT(texts[1].y, texts[2].y);
  EXPECT_GT(texts[0].y, 600) << "not at the bottom";
  EXPECT_LT(texts[0].x, 50) << "not at the left";
}

TEST(OverlayLayout, BreaksALongMessageOnceAndCutsTheRest) {
  Overlay o;
  o.messages = {std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(60, 'c')};
  const OverlayLayout layout = layOutOverlay(o, {0, 0, 320, 240});
  const std::vector<OverlayText> texts = textsOf(layout);
  ASSERT_EQ(texts.size(), 2u);
  // 320 less 6 and 6, plus 1, leaves 309 pixels, and the division drops a letter that would fit
  // only in part. This holds for text at scale 1.
  const size_t fits = (320 - 2 * 3 - 2 * 3 + 1) / GlyphAdvance;
  EXPECT_EQ(texts[0].text, std::string(fits, 'a')) << "a word longer than a line is broken where the line ends";
  EXPECT_EQ(texts[1].text.size(), fits);
  // The dots count towards the line's length: they replace its last three letters instead of
  // running over the edge.
  EXPECT_TRUE(texts[1].text.ends_with("...")) << texts[1].text;
}

// At every size the overlay stays inside the picture's area and paints nothing outside it;
// where there is room, the controls fit whole, larger the larger the picture.
struct AreaCase {
  int width, height;
  bool roomy;  // the controls fit at this size
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class OverlayAreas : public ::testing::TestWithParam<AreaCase> {};

TEST_P(OverlayAreas, KeepInsideThePictureAndFitWhereThereIsRoom) {
  const AreaCase& c = GetParam();
  // Away from the origin, so that a layout or a painter that measures from (0, 0) is caught.
  const OverlayRect area{5, 3, c.width, c.height};
  const Overlay overlayed = everything();
  const OverlayLayout layout = layOutOverlay(overlayed, area);
  EXPECT_TRUE(inside(layout.bounds, area));
  // Painted into images over the bounds' corners reaching out past the area, nothing
  // outside the area is touched; up to 4K, into one image of all the bounds and around.
  constexpr int Margin = 4, Corner = 64;
  const OverlayRect& b = layout.bounds;
  std::vector<Image> images;
  // One image of the largest size could need 16384 * 12288 * 4 bytes, about 805 MB, so past this
  // limit only the corners are painted.
  if (int64_t{b.width} * b.height <= 2880 * 2160) {
    images.emplace_back(b.width + 2 * Margin, b.height + 2 * Margin, Untouched, b.x - Margin, b.y - Margin);
  } else {
    // Each corner image reaches 4 pixels out past the bounds and 60 pixels into them.
    for (const int x : {b.x - Margin, b.x + b.width + Margin - Corner}) {
      for (const int y : {b.y - Margin, b.y + b.height + Margin - Corner})
        images.emplace_back(Corner, Corner, Untouched, x, y);
    }
  }
  for (Image& image : images) {
    // The rows asked for are the whole area's even when the image is a small corner, so the
    // painter also has to clip to the image.
    paintOverlay(layout, image.view(), Argb, area);
    for (int y = image.y; y < image.y + image.height; ++y) {
      for (int x = image.x; x < image.x + image.width; ++x) {
        const bool in = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
        if (!in) {
          ASSERT_EQ(image.at(x, y), Untouched) << "painted outside the area at " << x << "," << y;
        }
      }
    }
  }
  if (!c.roomy) return;
  const std::vector<OverlayFill> fills = fillsOf(layout);
  ASSERT_FALSE(fills.empty());
  // Relies on the controls' panel being the first fill of the layout.
  EXPECT_TRUE(inside(fills.front().rect, area)) << "the controls' panel does not fit";
  // Every word of the controls is there, none cut; so is every message.
  std::vector<std::string> texts;
  // Compared word by word, because the layout may break a cell over several lines. A word that was
  // cut short would not be found.
  std::multiset<std::string> words;
  for (const OverlayText& t : textsOf(layout)) {
    texts.push_back(t.text);
    std::istringstream in(t.text);
    for (std::string w; in >> w;) words.insert(w);
  }
  const ControlsPanel panel = somePanel();
  for (const auto* rows : {&panel.game, &panel.host}) {
    for (const ControlsRow& r : *rows) {
      std::istringstream in(r.action + " " + r.keys + " " + r.controller);
      // An empty controller cell yields no words and so asks for nothing.
      for (std::string w; in >> w;) EXPECT_TRUE(words.contains(w)) << w << " of " << r.action;
    }
  }
  for (const std::string& m : everything().messages) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), m), texts.end()) << m;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OverlayAreas,
                         ::testing::Values(AreaCase{0, 0, false}, AreaCase{1, 1, false}, AreaCase{8, 6, false},
                                           AreaCase{100, 75, false}, AreaCase{320, 240, true}, AreaCase{640, 480, true},
                                           AreaCase{960, 720, true}, AreaCase{1440, 1080, true},
                                           AreaCase{2880, 2160, true}, AreaCase{16384, 12288, true}),
                         [](const auto& tc) {
                           return std::to_string(tc.param.width) + "x" + std::to_string(tc.param.height);
                         });

TEST(OverlayLayout, ShowsTheControlsLargerOnALargerPicture) {
  Overlay o;
  o.controls = somePanel();
  // With only the controls in the overlay, the first text is one of theirs, so its scale is the
  // panel's.
  const auto scale = [&](int w, int h) { return textsOf(layOutOverlay(o, {0, 0, w, h})).front().scale; };
  EXPECT_EQ(scale(320, 240), 1);
  EXPECT_LT(scale(960, 720), scale(2880, 2160));
  EXPECT_GE(scale(2880, 2160), 5) << "too small to read at 4K";
}

TEST(OverlayLayout, OfNothingIsEmpty) {
  const Overlay none, all = everything();
  EXPECT_TRUE(layOutOverlay(none, {0, 0, 960, 720}).parts.empty());
  EXPECT_TRUE(layOutOverlay(none, {0, 0, 960, 720}).bounds.empty());
  EXPECT_TRUE(layOutOverlay(all, {0, 0, 0, 0}).parts.empty());
  // A negative width counts as no room at all, like zero.
  EXPECT_TRUE(layOutOverlay(all, {0, 0, -5, 100}).parts.empty());
}

}  // namespace
}  // namespace isles
