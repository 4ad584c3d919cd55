// SPDX-License-Identifier: MIT
// The inventory screen and the effects of items and spells.
#include "game/inventory/inventory.h"

#include "game/loop_mark.h"
#include "game/render/render.h"
#include "game/world/world.h"

namespace isles {

namespace {
// Runs the inventory list in a loop of its own and applies the chosen item. The owned items are
// gathered once into inventoryList; each pass then draws a frame and handles at most one key,
// until Space uses the selected item or the list is closed. The selected item is at listPage +
// selectedRow, where listPage is the index of the first row shown, not a page number.
constexpr uint8_t RowsPerPage = 4;
constexpr uint16_t ListColumn = 8;
constexpr uint16_t FirstListRow = 139;
constexpr uint16_t ListRowStep = 10;
constexpr uint16_t FadeSteps = 63;
constexpr uint8_t ShakeCount = 20;
constexpr uint16_t HomeViewX = 101, HomeViewY = 106;

constexpr uint8_t FirstUsableItem = 8;
constexpr uint8_t HealthSpell = 10, SpeedUpSpell = 13, EarthquakeSpell = 16, FirstAid = 17, HomeSpell = 18;

// Item numbers start at 1, so item 0 must not come here. An owned item's slot holds its own
// number, an empty one 0.
uint8_t& slot(GameState& s, uint8_t item) { return s.inventory[item - 1]; }
// Health is held in one byte, so only the low byte of the maximum counts.
uint8_t fullHealth(const GameState& s) { return static_cast<uint8_t>(s.maxHealth & 0xFF); }

// The frame that follows a change of scene: no darkness, no box.
void composePlainFrame(Game& g) {
  clearBelowMap(g.backBuffer);
  drawMap(g);
  drawPlayer(g);
  drawHearts(g);
  presentFrame(g);
}

// The area is changed while the palette is dark, and its first frame is presented before the fade
// in, so the switch is not seen. The hero stands at the view plus (10, 6), which is cell (111,
// 112).
void goHome(Game& g) {
  GameState& s = g.s;
  fadeOut(g, FadeSteps);
  s.currentArea = 0;
  loadArea(g, {Bank::MapBank, g.data.worldMapOffset});
  s.viewX = HomeViewX;
  s.viewY = HomeViewY;
  composePlainFrame(g);
  fadeIn(g, FadeSteps);
  resetWorkPalette(g);
}

void earthquake(Game& g) {
  slot(g.s, EarthquakeSpell) = 0;
  // Takes the inventory box off the screen before the shaking starts.
  composePlainFrame(g);
  for (uint8_t i = 0; i < ShakeCount; ++i) shakeScreen(g);
}

void openList(GameState& s) {
  s.listCount = 0;
  s.selectedRow = 0;
  s.listPage = 0;
  for (uint8_t k = 1; k <= ItemCount; ++k) {
    if (slot(s, k) != 0) s.inventoryList[s.listCount++] = slot(s, k);
  }
}

// From the top row the selection goes to the last row of the page before: listPage 4, row 0
// becomes listPage 0, row 3.
void selectUp(GameState& s) {
  if (s.selectedRow != 0) {
    --s.selectedRow;
  } else if (s.listPage != 0) {
    s.selectedRow = RowsPerPage - 1;
    s.listPage = static_cast<uint8_t>(s.listPage - RowsPerPage);
  }
}

void selectDown(GameState& s) {
  // Stops at the last item, and at once on an empty list. With 5 items, row 3 of the first page
  // leads to listPage 4, row 0, where 4 + 0 + 1 >= 5 ends it.
  if (s.listPage + s.selectedRow + 1 >= s.listCount) return;
  if (++s.selectedRow == RowsPerPage) {
    s.selectedRow = 0;
    s.listPage = static_cast<uint8_t>(s.listPage + RowsPerPage);
  }
}
}  // namespace

void runInventory(Game& g) {
  GameState& s = g.s;
  openList(s);
  const LoopMark mark(g, Loop::Inventory);
  for (;;) {
    mark.passBegins();
    drawView(g);
    drawInventory(g);
    drawHearts(g);
    presentFrame(g);

    if (s.lastScancode == scan::Up) {
      s.lastScancode = 0;
      selectUp(s);
    } else if (s.lastScancode == scan::Down) {
      s.lastScancode = 0;
      selectDown(s);
    } else if (s.inventoryOpen != 1) {
      break;
    } else if (s.lastScancode == scan::Space) {
      // The press is used up here, so a message the item shows waits for a new one.
      s.lastScancode = 0;
      useSelectedItem(g);
      break;
    }
  }
  // An Esc released while the screen was open is not a quit request.
  s.quitRequested = 0;
}

void drawInventory(Game& g) {
  const GameState& s = g.s;
  drawMessageBox(g);
  if (s.listCount == 0) return;
  const int left = s.listCount - s.listPage;
  // With 6 items and listPage 4, two rows are left, drawn at 139 and 149.
  const int rows = left <= 3 ? left : RowsPerPage;
  for (int r = 0; r < rows; ++r) {
    const uint8_t item = s.inventoryList[s.listPage + r];
    const uint8_t* const name = g.data.itemNames.data() + static_cast<size_t>(item - 1) * ItemNameSize;
    drawMenuLine(g, name, ListColumn, static_cast<uint16_t>(FirstListRow + ListRowStep * r), r == s.selectedRow);
  }
}

// An item with no branch here, such as 9, has no effect but still closes the list, as an empty
// list does.
void useSelectedItem(Game& g) {
  GameState& s = g.s;
  if (s.listCount != 0) {
    const uint8_t item = s.inventoryList[s.listPage + s.selectedRow];
    if (item < FirstUsableItem) {
      showMessage(g, gameText("     YOU CAN NOT USE THIS ITEM<$"));
    } else if (item == SpeedUpSpell) {
      // The timer handler's count goes on: a second spell does not lengthen the first.
      s.speed = 2;
      slot(s, SpeedUpSpell) = 0;
    } else if (item == EarthquakeSpell) {
      if (s.battleMode == 1) {
        earthquake(g);
      } else {
        showMessage(g, gameText(" YOU CAN USE THIS SPELL IN BATTLE MODE\rONLY$"));
      }
    } else if (item == HealthSpell) {
      slot(s, HealthSpell) = 0;
      s.health = fullHealth(s);
    } else if (item == HomeSpell) {
      if (s.onShip != 1) goHome(g);
    } else if (item == FirstAid) {
      slot(s, FirstAid) = 0;
      // One point more, held at the maximum: with a maximum of 3, health 3 becomes 4 and is set
      // back to 3.
      s.health = static_cast<uint8_t>(s.health + 1);
      if (s.health > fullHealth(s)) s.health = fullHealth(s);
    }
  }
  s.lastScancode = 0;
  s.inventoryOpen = 0;
}

}  // namespace isles
