// SPDX-License-Identifier: MIT
// The frames that run a screen inside them: the ordinary frame and the yes/no question,
// both of which run the inventory nested in place while it is open.
#include "game/screens/screens.h"

#include "game/inventory/inventory.h"
#include "game/loop_mark.h"
#include "game/render/render.h"

namespace isles {

void composeFrame(Game& g) {
  drawView(g);
  if (g.s.inventoryOpen == 1) runInventory(g);
  drawHearts(g);
  presentFrame(g);
}

uint8_t askYesNo(Game& g, const uint8_t* question) {
  g.s.quitRequested = 0;
  const LoopMark mark(g, Loop::Question);
  for (;;) {
    mark.passBegins();
    drawView(g);
    if (g.s.inventoryOpen == 1) runInventory(g);
    drawMessageBox(g);
    drawText(g, question);
    drawHearts(g);
    presentFrame(g);
    if (g.s.lastScancode == scan::ZUp) return 255;
    if (g.s.lastScancode == scan::NUp) return 0;
  }
}

}  // namespace isles
