// SPDX-License-Identifier: MIT
// The view under a screen's overlays, drawn without what the picture will not keep.
#include "game/render/render.h"

namespace isles {

void drawView(Game& g) {
  if (g.isDark()) {
    // The darkness blacks out all but its window, so the map there is all that shows;
    // the hero stands inside it.
    drawMapWithin(g, LitWindow);
    drawPlayer(g);
    drawDarkness(g);
    return;
  }
  // The map covers every row above the strip below it.
  clearBelowMap(g.backBuffer);
  drawMap(g);
  drawPlayer(g);
}

}  // namespace isles
