// SPDX-License-Identifier: MIT
#include "host/common/play.h"

#include "game/shell/shell.h"

namespace isles {

namespace {

// shutdownGame gives back only the vectors the game took over, so a window closed during
// the name entry leaves the BIOS handlers in place.
uint8_t quitAsConfirmed(Game& g) {
  try {
    shutdownGame(g);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace

PlayEnd playGame(Game& game) {
  try {
    mainLoop(game);
  } catch (const ProgramExit& exit) {
    return {exit.code, false};
  } catch (const RunEnded& ended) {
    if (ended.why == RunEnded::Why::WindowClosed) return {quitAsConfirmed(game), false};
    if (ended.why == RunEnded::Why::DisplayLost) return {quitAsConfirmed(game), true};
    return {};
  }
}

}  // namespace isles
