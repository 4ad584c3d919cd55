// SPDX-License-Identifier: MIT
// Area exits: into another area or another place of the same one, behind a fade; the
// dark block-built areas only with the torch.
#include "game/interact/interact.h"
#include "game/inventory/inventory.h"
#include "game/loop_mark.h"
#include "game/movement/movement.h"
#include "game/render/render.h"
#include "game/screens/screens.h"
#include "game/world/world.h"

namespace isles {

namespace {
constexpr uint16_t FadeSteps = 63;

void refuseDarkArea(Game& g) {
  GameState& s = g.s;
  // One tile back down, off the exit.
  s.viewY = s.viewY + 1 >= s.mapHeight ? 0 : static_cast<uint16_t>(s.viewY + 1);
  s.fineY = 0;
  const LoopMark mark(g, Loop::TooDark);
  for (;;) {
    mark.passBegins();
    clearBelowMap(g.backBuffer);
    drawMap(g);
    drawPlayer(g);
    drawMessageBox(g);
    drawText(g, gameText("IT IS TOO DARK; I NEED A TORCH<$"));
    if (s.inventoryOpen == 1) runInventory(g);
    drawHearts(g);
    presentFrame(g);
    // The first frame goes up while the palette is still black; then it comes back.
    if (s.fadedIn != 1) {
      fadeIn(g, FadeSteps);
      resetWorkPalette(g);
    }
    // The Space press stays, so the next pass of the main loop acts on it too.
    if (s.lastScancode == scan::Space) return;
  }
}
}  // namespace

void checkExits(Game& g) {
  GameState& s = g.s;
  const TilePos p = playerTile(g);
  size_t i = 0;
  while (i < s.exitCount && !(s.exitList[i].x == p.x && s.exitList[i].y == p.y)) ++i;
  if (i == s.exitCount) return;
  const ExitRecord exit = s.exitList[i];

  // A destination without an AreaTable entry, or a block-built area that cannot be built,
  // is not taken; the packer refuses both.
  if (exit.area >= AreaCount) return;
  const BankRef record{Bank::MapBank, g.data.areaTable[exit.area]};
  const bool blockBuilt = exit.area >= FirstBlockArea;
  const bool enter = !blockBuilt || g.owns(TorchItem);
  if (enter && blockBuilt && !blockAreaFits(g, record)) return;

  fadeOut(g, FadeSteps);
  if (!enter) {
    refuseDarkArea(g);
    return;
  }
  s.currentArea = exit.area;
  s.arrivalX = exit.arrivalX;
  s.arrivalY = exit.arrivalY;
  s.fineX = 0;
  s.fineY = 0;
  loadArea(g, blockBuilt ? buildBlockArea(g, record) : record);
  composeFrame(g);
  fadeIn(g, FadeSteps);
  resetWorkPalette(g);
}

}  // namespace isles
