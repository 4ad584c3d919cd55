// The game shell: start-up, the main loop and shutdown; the interrupt handlers;
// movement and passability; saving and loading.
#pragma once

#include <cstdint>

#include "game.h"

namespace isles {

// start-up, main loop, shutdown
[[noreturn]] void mainLoop(Game& g);
void startUp(Game& g);          // start values, initGame, cheat check, ship tile
void initGame(Game& g);
void enterPlayerName(Game& g);
// One pass of the main loop; returns false when the quit was confirmed.
bool mainLoopPass(Game& g);
void pauseGame(Game& g);
[[noreturn]] void shutdownGame(Game& g);
// The dedication shutdownGame prints, "$"-terminated.
extern const uint8_t ExitText[];

// interrupt handlers
void installKeyboardHandler(Game& g);
void installTimerHandler(Game& g);
void keyboardHandler(Game& g);
void timerHandler(Game& g);

// movement and passability
struct TilePos {
  uint16_t x = 0, y = 0;
};
TilePos playerTile(const Game& g);
bool tileBlocks(const Game& g, uint8_t tile);
void updateBlockedMask(Game& g, TilePos tile);
void stepWalkAnimation(Game& g);
void moveHorizontal(Game& g);  // the left or right step, with s = speed read once
void moveVertical(Game& g);
// Steps 1 to 6 of a pass: walkStepDone := 0, the ship following the hero, the blocked
// mask, the horizontal part, the mask again, the vertical part.
void movePlayer(Game& g);

// save and load
void saveGame(Game& g);
void loadGame(Game& g);

}  // namespace isles
