// Video and rendering: frame buffers, presentation, palette and fades; the scrolling
// map and frame composition; the hero and the overlays; text, the box and the prompts.
#pragma once

#include <cstdint>

#include "game.h"

namespace isles {

// frame buffers, presentation and palette
void clearFrame(Frame& frame);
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

// the map view and the ordinary frame
void drawMap(Game& g);
void composeFrame(Game& g);

// the hero and the overlays
void drawPlayer(Game& g);
void drawDarkness(Game& g);
void drawHearts(Game& g);
void shakeScreen(Game& g);

// text, the message box and the prompts
void drawText(Game& g, const uint8_t* text);
void drawMessageBox(Game& g);
void showMessage(Game& g, const uint8_t* text);
// Returns 255 for yes (Z released), 0 for no (N released).
uint8_t askYesNo(Game& g, const uint8_t* question);
// One 7x8 glyph, opaque, at a byte offset of the back buffer; a code without a glyph
// draws a blank cell. With `highlight`, background pixels become colour 146 and a
// column of 146 follows the glyph.
void drawGlyph(Game& g, uint8_t code, uint32_t position, bool highlight);

// Texts of the game's own, "$"-terminated.
inline const uint8_t* gameText(const char* literal) { return reinterpret_cast<const uint8_t*>(literal); }

}  // namespace isles
