// SPDX-License-Identifier: MIT
// The game shell: start-up, the main loop and shutdown; the interrupt handlers; saving
// and loading. The movement has a header of its own (movement.h).
#pragma once

#include <cstdint>

#include "game/game.h"

namespace isles {

// start-up, main loop, shutdown
[[noreturn]] void mainLoop(Game& g);
void startUp(Game& g);  // start values, initGame, cheat check, ship tile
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

// save and load
void saveGame(Game& g);
void loadGame(Game& g);

}  // namespace isles
