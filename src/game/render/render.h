// SPDX-License-Identifier: MIT
// Video and rendering: frame buffers, presentation, palette and fades; the scrolling
// map; the hero and the overlays; text, menu lines, the box and the message. Drawing
// only: nothing here runs another subsystem.
#pragma once

#include <cstdint>
#include <span>

#include "game/game.h"

namespace isles {

// A rectangle of the frame, in pixels.
struct ScreenRect {
  uint32_t left, top, width, height;
};
// The map's part of the frame: drawMap covers rows 0 to 191 at any fine offset.
inline constexpr ScreenRect MapView{0, 0, ScreenWidth, 192};
// The window drawDarkness leaves lit, where its mask goes; it blacks out all the rest.
inline constexpr ScreenRect LitWindow{132, 68, 73, 72};

// frame buffers, presentation and palette
void clearFrame(Frame& frame);
// The rows below the map view: what clearFrame leaves to clear when drawMap follows.
void clearBelowMap(Frame& frame);
void copyFrame(Frame& destination, const Frame& source);
void waitVerticalRetrace(Game& g);
void presentFrame(Game& g);
void loadPalette(Game& g);
// One DAC entry; the caller holds the timer handler off where it may be installed.
void setPaletteEntry(Game& g, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void resetWorkPalette(Game& g);
void fadeOut(Game& g, uint16_t steps);
void fadeIn(Game& g, uint16_t steps);
// The three fixed sea colours of entries 129, 128, 130, each write with interrupts off.
void setSeaColours(Game& g);

// the map view
void drawMap(Game& g);
// drawMap's pixels inside `rect` (within MapView) only; the rest of the frame is left.
void drawMapWithin(Game& g, ScreenRect rect);
// How wide the map's stores are: 16 bytes on every processor, 32 where it has them. Only
// the speed differs, never a pixel.
enum class MapStores : uint8_t { Narrow, Wide };
// The widest this processor runs (what drawMap uses), and every width it runs.
MapStores widestMapStores();
std::span<const MapStores> availableMapStores();
void drawMapWithin(Game& g, ScreenRect rect, MapStores stores);
// The view under a screen's overlays: clearFrame, drawMap, drawPlayer and, in a dark area,
// drawDarkness, drawn without the bytes a later step covers or blacks out.
void drawView(Game& g);

// the hero and the overlays
void drawPlayer(Game& g);
void drawDarkness(Game& g);
void drawHearts(Game& g);
void shakeScreen(Game& g);

// text, the message box and the prompts
void drawText(Game& g, const uint8_t* text);
void drawMessageBox(Game& g);
// Shows the text in the box until Space is pressed.
void showMessage(Game& g, const uint8_t* text);
// One 7x8 glyph, opaque, at a byte offset of the back buffer; a code without a glyph
// draws a blank cell. With `highlight`, background pixels become colour 146 and a
// column of 146 follows the glyph.
void drawGlyph(Game& g, uint8_t code, uint32_t position, bool highlight);
// A line of a menu or list at (column, row) of the frame, blanks left undrawn.
void drawMenuLine(Game& g, const uint8_t* text, uint16_t column, uint16_t row, bool highlighted);

// Texts of the game's own, "$"-terminated.
inline const uint8_t* gameText(const char* literal) { return reinterpret_cast<const uint8_t*>(literal); }

}  // namespace isles
