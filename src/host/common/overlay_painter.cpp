// SPDX-License-Identifier: MIT
#include "host/common/overlay_painter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/common/overlay_font.h"

namespace isles {

namespace {

// Works out an overlay as a list of fills, texts and pictures in the picture's coordinates, then
// blends that list into a 32-bit image. layOutOverlay has the messages, the controls and the slot
// laid out, joins their parts in painting order and records the bounds around them. paintOverlay
// later walks the list with a Painter, whose clip is the overlap of the caller's clip, those
// bounds and the image. Both halves measure text with the same glyph cell sizes, so a change to
// how text is painted has to be matched in textWidth, textHeight, charsIn and partRect.
constexpr uint32_t TextColour = 0xF2F2F2;
constexpr uint32_t TitleColour = 0xFFD54A;
constexpr uint32_t KeyColour = 0xFFE38A;
constexpr uint32_t ButtonColour = 0x9CCBFF;
constexpr uint32_t DimColour = 0xA0A0A0;
constexpr uint32_t FrameColour = 0x6A6A6A;
constexpr uint8_t MessageShade = 176;  // of 255: the picture shows a little through
// Heavier than the message shade: under the black fill a picture byte of 240 drops to 36, against
// 74 under a message.
constexpr uint8_t PanelShade = 216;

// The most lines one message takes; the rest of it is cut.
constexpr size_t MessageLines = 2;

// The last character has no space after it, so one font pixel comes off: 3 characters at scale 2
// take 3 * 6 * 2 - 2 = 34 pixels.
int textWidth(size_t chars, int scale) {
  return chars == 0 ? 0 : static_cast<int>(chars) * GlyphAdvance * scale - scale;
}
int textHeight(size_t lines, int scale) {
  // The two blank rows under the last line are not counted: 2 lines at scale 1 are 22 - 2 = 20
  // pixels high.
  return lines == 0 ? 0 : static_cast<int>(lines) * LineHeight * scale - (LineHeight - GlyphHeight) * scale;
}
// How many characters fit across `width` pixels.
size_t charsIn(int width, int scale) {
  // The inverse of textWidth, with the missing last space added back first: at scale 2, 34 pixels
  // give 36 / 12 = 3 characters, and 33 give 2.
  return width <= 0 ? 0 : static_cast<size_t>((width + scale) / (GlyphAdvance * scale));
}

std::string cut(std::string_view text, size_t chars) {
  if (text.size() <= chars) return std::string(text);
  // With three characters or fewer the dots would leave no room for text, so it is cut bare.
  // Otherwise the dots count toward the limit: "Fullscreen" cut to 8 becomes "Fulls...".
  if (chars <= 3) return std::string(text.substr(0, chars));
  return std::string(text.substr(0, chars - 3)) + "...";
}

// The text in lines of at most `chars`, broken between words where it can; the last of
// `most` lines cut if the text goes on.
std::vector<std::string> wrapped(std::string_view text, size_t chars, size_t most) {
  std::vector<std::string> lines;
  // A width of zero would take nothing off the text on each pass and the loop would not advance.
  // It also gives an unused controller column no lines.
  if (chars == 0) return lines;
  while (!text.empty() && lines.size() < most) {
    // The last line allowed takes all that is left, and cut puts the dots on it if that is too
    // long. With `most` at SIZE_MAX nothing is cut, only broken.
    if (lines.size() + 1 == most || text.size() <= chars) {
      lines.push_back(cut(text, chars));
      break;
    }
    // The search starts at index `chars`, one past a full line, so a word that ends exactly at the
    // edge stays whole: "save the game" at 8 gives "save the". With no space, or one only at the
    // very start, the word itself is broken at the edge.
    size_t end = text.rfind(' ', chars);
    if (end == std::string_view::npos || end == 0) end = chars;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

// The bounds of the layout and the early exit in Painter::text both rest on this, so it has to
// cover every pixel a part paints.
OverlayRect partRect(const OverlayPart& part) {
  if (const auto* f = std::get_if<OverlayFill>(&part)) return f->rect;
  if (const auto* p = std::get_if<OverlayPicture>(&part)) return p->rect;
  const auto& t = std::get<OverlayText>(part);
  return {t.x, t.y, textWidth(t.text.size(), t.scale), GlyphHeight * t.scale};
}

// The four bars lie inside `r` and overlap at the corners. That does not show because they are
// opaque; with a lower alpha the corners would be blended twice.
void frame(std::vector<OverlayPart>& parts, const OverlayRect& r, int thickness) {
  parts.push_back(OverlayFill{{r.x, r.y, r.width, thickness}, FrameColour});
  parts.push_back(OverlayFill{{r.x, r.y + r.height - thickness, r.width, thickness}, FrameColour});
  parts.push_back(OverlayFill{{r.x, r.y, thickness, r.height}, FrameColour});
  parts.push_back(OverlayFill{{r.x + r.width - thickness, r.y, thickness, r.height}, FrameColour});
}

// Messages at the bottom left, the newest lowest, as many as fit above each other.
void layOutMessages(const std::vector<std::string>& messages, const OverlayRect& area,
                    std::vector<OverlayPart>& parts) {
  const int s = messageScale(area.height);
  const int margin = 3 * s, padX = 3 * s, padY = 2 * s;
  const size_t chars = charsIn(area.width - 2 * margin - 2 * padX, s);
  if (chars == 0) return;
  int bottom = area.y + area.height - margin;
  // Newest first, upward from the bottom edge, so that when the room runs out it is the oldest
  // messages that are left out.
  for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
    const std::vector<std::string> lines = wrapped(*m, chars, MessageLines);
    if (lines.empty()) continue;
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const int height = textHeight(lines.size(), s) + 2 * padY;
    const int top = bottom - height;
    // Stops here rather than trying older, shorter messages, so the ones shown are an unbroken run
    // of the latest.
    if (top < area.y) break;
    const OverlayRect box{area.x + margin, top, textWidth(longest, s) + 2 * padX, height};
    parts.push_back(OverlayFill{box, 0, MessageShade});
    for (size_t i = 0; i < lines.size(); ++i) {
      parts.push_back(
          OverlayText{box.x + padX, top + padY + static_cast<int>(i) * LineHeight * s, s, lines[i], TextColour});
    }
    bottom = top - s;
  }
}

// The controls in a panel in the middle, in three columns (what, the keys, the
// controller's), at the largest scale that fits. Where even the smallest does not, the
// columns are narrowed and their texts broken into lines, and then the panel drops its
// title and its columns' heads.
// The scale it is laid out at; 0 when even so it does not fit.
int layOutControls(const ControlsPanel& panel, const OverlayRect& area, std::vector<OverlayPart>& parts) {
  constexpr size_t Gap = 2, Narrowest = 6;
  // Without any controller text the third column and the gap before it drop out of the width, the
  // heads and the narrowing.
  bool anyButton = false;
  for (const auto* rows : {&panel.game, &panel.host}) {
    for (const ControlsRow& r : *rows) anyButton = anyButton || !r.controller.empty();
  }
  struct Section {
    const char* heading;
    const std::vector<ControlsRow>* rows;
  };
  std::vector<Section> sections;
  if (!panel.game.empty()) sections.push_back({"In the game", &panel.game});
  if (!panel.host.empty()) sections.push_back({"The window", &panel.host});
  const std::string title = "Controls", footer = "F1 or Esc: back to the game";
  const ControlsRow heads{"", "Key", anyButton ? "Controller" : ""};

  // Column widths are counted in characters and start from the heads. `whole` is the widest line
  // that runs across the panel: title, footer or a section heading.
  std::array<size_t, 3> widths{heads.action.size(), heads.keys.size(), heads.controller.size()};
  size_t whole = std::max(title.size(), footer.size());
  for (const Section& sec : sections) {
    whole = std::max(whole, std::string_view(sec.heading).size());
    for (const ControlsRow& r : *sec.rows) {
      widths[0] = std::max(widths[0], r.action.size());
      widths[1] = std::max(widths[1], r.keys.size());
      widths[2] = std::max(widths[2], r.controller.size());
    }
  }
  const auto across = [&] { return widths[0] + Gap + widths[1] + (anyButton ? Gap + widths[2] : 0); };
  const auto cells = [&](const ControlsRow& r) {
    return std::array<std::vector<std::string>, 3>{wrapped(r.action, widths[0], SIZE_MAX),
                                                   wrapped(r.keys, widths[1], SIZE_MAX),
                                                   wrapped(r.controller, widths[2], SIZE_MAX)};
  };
  // In lines of text, and half lines between the parts.
  bool withTitle = true, withHeads = true;
  // Has to count what the drawing below advances by: the footer, the title and heads if shown, a
  // heading for each section, and for each row its tallest cell, at least one line. Two sections
  // of five one-line rows with everything shown make 3 + 2 + 10 = 15.
  const auto lines = [&] {
    size_t n = 1 + (withTitle ? 1 : 0) + (withHeads ? 1 : 0);
    for (const Section& sec : sections) {
      n += 1;
      for (const ControlsRow& r : *sec.rows) {
        const auto c = cells(r);
        n += std::max({c[0].size(), c[1].size(), c[2].size(), size_t{1}});
      }
    }
    return n;
  };
  // One half line goes above each section heading and one below the title.
  const auto halves = [&] { return static_cast<int>(sections.size()) + (withTitle ? 1 : 0); };
  // The padding is one character cell at each side and four font pixels above and below. The
  // drawing starts from the same offsets, so change them together.
  const auto size = [&](int p) {
    return OverlayRect{0, 0, textWidth(std::max(whole, across()), p) + 2 * GlyphAdvance * p,
                       textHeight(lines(), p) + halves() * (LineHeight / 2) * p + 2 * 4 * p};
  };
  const auto fits = [&](int p) {
    const OverlayRect r = size(p);
    return r.width <= area.width && r.height <= area.height;
  };

  const std::array<size_t, 3> natural = widths;
  const size_t naturalWhole = whole;
  // Narrowed a character at a time: the column that costs the fewest new lines, and of
  // those the one that can then go on narrowing longest for nothing.
  const auto narrow = [&](int p) {
    // Each scale starts again from the natural widths, or the narrowing done for a larger scale
    // would carry over to a smaller one that has more room.
    widths = natural;
    const size_t room = charsIn(area.width - 2 * GlyphAdvance * p, p);
    while (across() > room) {
      std::optional<size_t> best;
      size_t bestLines = SIZE_MAX, bestRun = 0;
      for (size_t c = 0; c < widths.size(); ++c) {
        // A column is not narrowed below six characters, and an unused controller column is passed
        // over.
        if (widths[c] <= Narrowest || (c == 2 && !anyButton)) continue;
        const size_t was = widths[c];
        --widths[c];
        const size_t now = lines();
        size_t run = 0;
        // After the trial step, counts how many more characters the column can lose before the
        // number of lines changes. The width is put back afterwards, since only the winning column
        // is really narrowed.
        while (widths[c] > Narrowest) {
          --widths[c];
          if (lines() != now) break;
          ++run;
        }
        widths[c] = was;
        if (now < bestLines || (now == bestLines && run > bestRun)) {
          best = c;
          bestLines = now;
          bestRun = run;
        }
      }
      // Every usable column is at its narrowest, so the panel stays too wide and the fits check
      // below reports it.
      if (!best) break;
      --widths[*best];
    }
    // Headings and footer must not hold the panel wider than the room, as they can be cut when
    // drawn. With a natural 27, room for 20 and columns taking 18, the panel is 20 characters
    // wide.
    whole = std::min(naturalWhole, std::max(room, across()));
    return fits(p);
  };
  // The largest scale that fits, with the title and the heads if it can, else without.
  const auto arrange = [&](int p) {
    // Both are switched on again for each scale, since a failed larger one leaves them off. The
    // widths need no second narrowing without them: they add the same number of lines whichever
    // column is tried.
    withTitle = withHeads = true;
    if (narrow(p)) return true;
    withTitle = false;
    if (fits(p)) return true;
    withHeads = false;
    return fits(p);
  };
  // One pixel of the font to a little more than one of the game's: large enough to read,
  // small enough to leave the picture around it.
  int p = std::max(1, area.height / 280);
  while (p > 1 && !arrange(p)) --p;
  // The loop above ends without trying scale 1, so its widths and flags are set here. The result
  // is not needed: the panel is laid out even if it does not fit, and the return value tells the
  // caller.
  if (p == 1) arrange(p);

  const OverlayRect laid = size(p);
  const OverlayRect box{area.x + (area.width - laid.width) / 2, area.y + (area.height - laid.height) / 2, laid.width,
                        laid.height};
  parts.push_back(OverlayFill{box, 0, PanelShade});
  frame(parts, box, p);

  const int left = box.x + GlyphAdvance * p;
  // Each column starts after the widths and gaps before it: with widths of 10 and 8 at scale 1,
  // the second is 72 pixels and the third 132 pixels from the first.
  const std::array<int, 3> column{left, left + static_cast<int>(widths[0] + Gap) * GlyphAdvance * p,
                                  left + static_cast<int>(widths[0] + Gap + widths[1] + Gap) * GlyphAdvance * p};
  const int line = LineHeight * p, half = (LineHeight / 2) * p;
  int y = box.y + 4 * p;
  // A cell's lines fit its column; a line across the panel (a heading, the footer) is cut
  // to the panel.
  const size_t panelChars = std::max(whole, across());
  // Draws at the current `y`, captured by reference, so `y` has to be moved before the call. An
  // empty cell adds no part.
  const auto text = [&](int x, const std::string& t, uint32_t rgb) {
    if (!t.empty()) parts.push_back(OverlayText{x, y, p, cut(t, panelChars), rgb});
  };
  if (withTitle) {
    parts.push_back(OverlayText{box.x + (box.width - textWidth(title.size(), p)) / 2, y, p, title, TitleColour});
    y += line + half;
  }
  if (withHeads) {
    text(column[1], heads.keys, DimColour);
    text(column[2], heads.controller, DimColour);
    y += line;
  }
  constexpr std::array<uint32_t, 3> Colours{TextColour, KeyColour, ButtonColour};
  for (const Section& sec : sections) {
    y += half;
    text(left, sec.heading, TitleColour);
    y += line;
    for (const ControlsRow& r : *sec.rows) {
      const auto c = cells(r);
      // Every cell of a row starts at the same top, and the next row goes below the tallest: cells
      // of 1, 3 and 1 lines at scale 2 move it down 3 * 22 = 66 pixels.
      const int top = y;
      size_t tallest = 1;
      for (size_t k = 0; k < c.size(); ++k) {
        y = top;
        for (const std::string& piece : c[k]) {
          text(column[k], piece, Colours[k]);
          y += line;
        }
        tallest = std::max(tallest, c[k].size());
      }
      y = top + static_cast<int>(tallest) * line;
    }
  }
  text(left, footer, DimColour);
  return laid.width <= area.width && laid.height <= area.height ? p : 0;
}

// The slot at the top right: its thumbnail, and beside it the slot, when, and the note.
void layOutSlot(const SlotView& slot, const OverlayRect& area, std::vector<OverlayPart>& parts) {
  const int s = messageScale(area.height);
  const int margin = 3 * s, pad = 3 * s;
  std::vector<std::string> lines{"Slot " + std::to_string(slot.slot)};
  lines.push_back(slot.filled ? slot.savedAt : "empty");
  if (!slot.note.empty()) lines.push_back(slot.note);
  const OverlayImage& thumb = slot.thumbnail;
  // The thumbnail is shown only if it holds a pixel for each place its size claims; otherwise the
  // slot is laid out as text alone.
  const bool picture = slot.filled && thumb.width > 0 && thumb.height > 0 &&
                       thumb.argb.size() >= static_cast<size_t>(thumb.width) * static_cast<size_t>(thumb.height);
  int thumbHeight = 0, thumbWidth = 0;
  if (picture) {
    // A fifth of the area's height, with the width following the thumbnail's proportions, unless
    // that passes a third of the area's width; then the width leads. A 320x200 thumbnail in a
    // 300x600 area starts as 192x120 and ends as 100x62.
    thumbHeight = std::max(1, area.height / 5);
    thumbWidth = std::max(1, static_cast<int>(int64_t{thumb.width} * thumbHeight / thumb.height));
    if (thumbWidth > area.width / 3) {
      thumbWidth = std::max(1, area.width / 3);
      thumbHeight = std::max(1, static_cast<int>(int64_t{thumb.height} * thumbWidth / thumb.width));
    }
  }
  const int textLeft = picture ? thumbWidth + pad : 0;
  const size_t chars = charsIn(area.width - 2 * margin - 2 * pad - textLeft, s);
  size_t longest = 0;
  for (std::string& line : lines) {
    // Cut in place, so the box is measured from the same strings that are drawn.
    line = cut(line, chars);
    longest = std::max(longest, line.size());
  }
  const int width = textLeft + textWidth(longest, s) + 2 * pad;
  const int height = std::max(thumbHeight, textHeight(lines.size(), s)) + 2 * pad;
  const OverlayRect box{area.x + area.width - margin - width, area.y + margin, width, height};
  parts.push_back(OverlayFill{box, 0, MessageShade});
  // `thumb` is a reference into the overlay, so the pointer kept here leads to the caller's image
  // and not to a local copy.
  if (picture) parts.push_back(OverlayPicture{{box.x + pad, box.y + pad, thumbWidth, thumbHeight}, &thumb});
  for (size_t i = 0; i < lines.size(); ++i) {
    parts.push_back(OverlayText{box.x + pad + textLeft, box.y + pad + static_cast<int>(i) * LineHeight * s, s, lines[i],
                                i == 0 ? TitleColour : TextColour});
  }
}

// Holds the image and the format by reference for one paintOverlay call. `at` checks no limits, so
// `clip` must lie inside the image, and each drawing method stays within it.
struct Painter {
  const PixelImage& image;
  const PixelFormat& format;
  OverlayRect clip;

  uint32_t pixel(uint32_t rgb) const {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // The byte no colour uses: alpha, where there is one, always full.
    const int alphaShift = 48 - format.redShift - format.greenShift - format.blueShift;
    // The four byte shifts 0, 8, 16 and 24 add up to 48, so taking off the three colour shifts
    // leaves the fourth: 48 - 16 - 8 - 0 = 24.
    return r << format.redShift | g << format.greenShift | b << format.blueShift | uint32_t{0xFF} << alphaShift;
  }
  // The pixel at (x, y) of the layout, inside the image.
  uint32_t* at(int x, int y) const {
    // The row is stepped in bytes, as the pitch is, and the column in whole pixels after the cast.
    return reinterpret_cast<uint32_t*>(image.pixels + static_cast<size_t>(y - image.y) * image.pitch) + (x - image.x);
  }

  // Every byte of `to` moved toward the byte of `from` by alpha / 255.
  static uint32_t blend(uint32_t to, uint32_t from, uint32_t alpha) {
    // Stretches 255 to 256, so that full alpha gives exactly `from` and zero leaves `to` unchanged
    // after the division by 256.
    const uint32_t w = alpha + (alpha >> 7);  // 0 to 256
    // Two bytes are blended in one multiplication. Each has eight free bits above it, and the
    // weighted sum is at most 255 * 256 = 65280, so nothing carries into its neighbour.
    const uint32_t rb = (((from & 0x00FF00FF) * w + (to & 0x00FF00FF) * (256 - w)) >> 8) & 0x00FF00FF;
    // The other two bytes were shifted down before the multiplication, so their results already
    // stand in the right place and need only the mask.
    const uint32_t ag = (((from >> 8) & 0x00FF00FF) * w + ((to >> 8) & 0x00FF00FF) * (256 - w)) & 0xFF00FF00;
    return rb | ag;
  }

  void fill(const OverlayRect& r, uint32_t rgb, uint8_t alpha) const {
    const OverlayRect c = intersection(r, clip);
    if (c.empty()) return;
    const uint32_t p = pixel(rgb);
    for (int y = c.y; y < c.y + c.height; ++y) {
      uint32_t* const out = at(c.x, y);
      // A plain write gives the same pixels as blending at 255 and does not read the image.
      if (alpha == 255) {
        std::fill(out, out + c.width, p);
      } else {
        for (int x = 0; x < c.width; ++x) out[x] = blend(out[x], p, alpha);
      }
    }
  }

  void text(const OverlayText& t) const {
    const int s = std::max(1, t.scale);
    if (intersection(partRect(t), clip).empty()) return;
    for (size_t i = 0; i < t.text.size(); ++i) {
      const int left = t.x + static_cast<int>(i) * GlyphAdvance * s;
      // Later characters lie further right, so the first one past the clip ends the line, while
      // one wholly to the left is only skipped. Glyphs partly inside are trimmed block by block in
      // fill.
      if (left >= clip.x + clip.width) break;
      if (left + GlyphWidth * s <= clip.x) continue;
      const Glyph& glyph = glyphOf(t.text[i]);
      for (int gy = 0; gy < GlyphHeight; ++gy) {
        const uint8_t bits = glyph[static_cast<size_t>(gy)];
        for (int gx = 0; gx < GlyphWidth; ++gx) {
          if ((bits >> (GlyphWidth - 1 - gx) & 1) != 0) fill({left + gx * s, t.y + gy * s, s, s}, t.rgb, 255);
        }
      }
    }
  }

  void picture(const OverlayPicture& p) const {
    const OverlayRect c = intersection(p.rect, clip);
    if (c.empty() || p.image == nullptr || p.image->width <= 0 || p.image->height <= 0) return;
    const OverlayImage& im = *p.image;
    if (im.argb.size() < static_cast<size_t>(im.width) * static_cast<size_t>(im.height)) return;
    for (int y = c.y; y < c.y + c.height; ++y) {
      // Samples at the middle of the screen row: 2 rows showing a 4-row image take its rows 1 and
      // 3. It is measured from the whole rectangle and not the clip, so a band picks the same rows
      // as a full painting.
      const int sy = static_cast<int>((int64_t{2} * (y - p.rect.y) + 1) * im.height / (int64_t{2} * p.rect.height));
      uint32_t* const out = at(c.x, y);
      for (int x = c.x; x < c.x + c.width; ++x) {
        const int sx = static_cast<int>((int64_t{2} * (x - p.rect.x) + 1) * im.width / (int64_t{2} * p.rect.width));
        const uint32_t argb =
            im.argb[static_cast<size_t>(sy) * static_cast<size_t>(im.width) + static_cast<size_t>(sx)];
        uint32_t& to = out[x - c.x];
        // The thumbnail's own top byte is the blend weight; pixel() then reorders the colour for
        // the target and sets the fourth byte to 255.
        to = blend(to, pixel(argb & 0xFFFFFF), argb >> 24);
      }
    }
  }
};

}  // namespace

OverlayRect intersection(const OverlayRect& a, const OverlayRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that only touch have no overlap: one ending at x 10 and one starting there give the
  // empty rectangle.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

OverlayRect boundingRect(const OverlayRect& a, const OverlayRect& b) {
  // An empty rectangle adds nothing, whatever its position. This lets the layout's bounds start
  // out empty without pulling the point (0, 0) into them.
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Whole steps of 360 rows: a height of 720 gives 2, 1080 gives 3, and anything below 720 gives 1.
int messageScale(int areaHeight) { return std::max(1, areaHeight / 360); }

OverlayLayout layOutOverlay(const Overlay& overlay, const OverlayRect& area) {
  OverlayLayout layout;
  if (area.empty()) return layout;
  // Laid out first, because the controls need to know where the topmost message begins, but added
  // last, so that messages are painted over the rest.
  std::vector<OverlayPart> messages;
  layOutMessages(overlay.messages, area, messages);
  if (overlay.controls) {
    // Above the messages where it fits there as large, else over the whole picture.
    int top = area.y + area.height;
    for (const OverlayPart& part : messages) top = std::min(top, partRect(part).y);
    const OverlayRect above{area.x, area.y, area.width, top - area.y};
    std::vector<OverlayPart> overAll, overAbove;
    const int all = layOutControls(*overlay.controls, area, overAll);
    const int clear = messages.empty() ? 0 : layOutControls(*overlay.controls, above, overAbove);
    // The place above the messages is taken only if the panel fits there at no smaller a scale.
    // Scale 2 over everything beats scale 1 above; with no messages, or when neither fits, the
    // panel is centred on the whole area.
    layout.parts = clear != 0 && clear >= all ? std::move(overAbove) : std::move(overAll);
  }
  if (overlay.slot) layOutSlot(*overlay.slot, area, layout.parts);
  for (OverlayPart& part : messages) layout.parts.push_back(std::move(part));
  for (const OverlayPart& part : layout.parts) layout.bounds = boundingRect(layout.bounds, partRect(part));
  // A panel too large for the area keeps its full-size parts; cutting the bounds here is what
  // stops the painter from drawing them outside it.
  layout.bounds = intersection(layout.bounds, area);
  return layout;
}

// Blends with whatever the image holds, so painting the same rows twice without drawing the
// picture again darkens the shaded boxes further.
void paintOverlay(const OverlayLayout& layout, const PixelImage& image, const PixelFormat& format,
                  const OverlayRect& clip) {
  if (image.pixels == nullptr || image.pitch % sizeof(uint32_t) != 0) return;
  const Painter painter{image, format,
                        intersection(intersection(clip, layout.bounds), {image.x, image.y, image.width, image.height})};
  if (painter.clip.empty()) return;
  for (const OverlayPart& part : layout.parts) {
    if (const auto* f = std::get_if<OverlayFill>(&part)) {
      painter.fill(f->rect, f->rgb, f->alpha);
    } else if (const auto* t = std::get_if<OverlayText>(&part)) {
      painter.text(*t);
    } else {
      painter.picture(std::get<OverlayPicture>(part));
    }
  }
}

}  // namespace isles
