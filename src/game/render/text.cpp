// SPDX-License-Identifier: MIT
// The font, the message box, menu lines, and the message loop.
#include "game/loop_mark.h"
#include "game/render/render.h"

namespace isles {

namespace {
// Everything here writes palette indices into the back buffer, and nothing is visible until
// presentFrame runs. drawText and drawMenuLine walk a string up to its "$", advance a linear pixel
// offset by eight per character and pass each character to draw on to drawGlyph. showMessage
// repaints the whole scene on every pass, and its order matters: the box fills its inside with 0,
// so it has to come after the view and before the text.
constexpr uint32_t TextOrigin = 137 * ScreenWidth + 7;
// Eight glyph rows and a gap of three. From row 137 the lines start at 137, 148, 159 and 170; a
// fifth, at 181, would run over the box's lower edge at row 183.
constexpr uint32_t LineStep = 11 * ScreenWidth;
constexpr uint32_t GlyphWidth = 7, GlyphHeight = 8, CellAdvance = 8;
constexpr uint8_t FirstGlyph = 48, LastGlyph = 90;
constexpr uint8_t Highlight = 146;
constexpr uint8_t BoxOutline = 255;
constexpr uint8_t CarriageReturn = 13, Blank = 32, EndOfText = '$';
// No text of the game comes near this; it only stops a text that lost its "$".
constexpr uint32_t MaxTextLength = 4096;

void putPixel(Frame& frame, uint32_t at, uint8_t value) {
  if (at < FrameSize) frame[at] = value;
}
}  // namespace

void drawGlyph(Game& g, uint8_t code, uint32_t position, bool highlight) {
  const bool hasGlyph = code >= FirstGlyph && code <= LastGlyph;
  // The font starts at code 48 with 56 bytes a glyph, so "A" (65) is glyph 17, at byte 952.
  const uint8_t* glyph = g.data.font.data() + (hasGlyph ? (code - FirstGlyph) * GlyphWidth * GlyphHeight : 0);
  for (uint32_t r = 0; r < GlyphHeight; ++r) {
    for (uint32_t c = 0; c < GlyphWidth; ++c) {
      uint8_t pixel = hasGlyph ? glyph[r * GlyphWidth + c] : 0;
      if (highlight && pixel == 0) pixel = Highlight;
      putPixel(g.backBuffer, position + r * ScreenWidth + c, pixel);
    }
    if (highlight) putPixel(g.backBuffer, position + r * ScreenWidth + GlyphWidth, Highlight);
  }
}

void drawText(Game& g, const uint8_t* text) {
  uint32_t lineStart = TextOrigin;
  uint32_t position = lineStart;
  for (uint32_t i = 0; i < MaxTextLength && text[i] != EndOfText; ++i) {
    const uint8_t c = text[i];
    if (c == CarriageReturn) {
      lineStart += LineStep;
      position = lineStart;
    } else if (c == Blank) {
      position += CellAdvance;
    } else {
      drawGlyph(g, c, position, false);
      position += CellAdvance;
    }
  }
}

void drawMessageBox(Game& g) {
  Frame& f = g.backBuffer;
  for (uint32_t c = 4; c <= 317; ++c) {
    f[134 * ScreenWidth + c] = BoxOutline;
    f[183 * ScreenWidth + c] = BoxOutline;
  }
  for (uint32_t r = 135; r <= 182; ++r) {
    f[r * ScreenWidth + 4] = BoxOutline;
    for (uint32_t c = 5; c <= 316; ++c) f[r * ScreenWidth + c] = 0;
    f[r * ScreenWidth + 317] = BoxOutline;
  }
}

void drawMenuLine(Game& g, const uint8_t* text, uint16_t column, uint16_t row, bool highlighted) {
  // Nothing is clipped, and a line that runs on past the frame has nothing more to draw.
  uint32_t pen = static_cast<uint32_t>(row) * ScreenWidth + column;
  // The pen moves on even over blanks, so the loop ends at the frame's end if no "$" comes first.
  for (size_t i = 0; text[i] != EndOfText && pen < FrameSize; ++i) {
    if (text[i] != Blank) drawGlyph(g, text[i], pen, highlighted);
    pen += CellAdvance;
  }
}

void showMessage(Game& g, const uint8_t* text) {
  const LoopMark mark(g, Loop::Message);
  for (;;) {
    mark.passBegins();
    drawView(g);
    drawMessageBox(g);
    drawText(g, text);
    drawHearts(g);
    presentFrame(g);
    if (g.s.lastScancode == scan::Space) {
      // Uses the key press up; otherwise the main loop's next pass could still find Space and act
      // on the faced tile again.
      g.s.lastScancode = 0;
      return;
    }
  }
}

}  // namespace isles
