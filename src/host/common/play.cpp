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

PlayEnd playGame(Game& game, StateKeeper* keeper, const std::function<void(std::string_view)>& diverged) {
  for (;;) {
    try {
      mainLoop(game);
    } catch (const ResumeRequested&) {
      keeper->beginReplay(keeper->takeRequest());
    } catch (const StateDiverged& e) {
      if (keeper == nullptr || !keeper->fallback() || !keeper->replaying()) throw;
      if (diverged) diverged(e.what());
      SavedState back = *keeper->fallback();
      keeper->beginReplay(std::move(back));
      keeper->dropFallback();
    } catch (const ProgramExit& exit) {
      return {exit.code, false};
    } catch (const RunEnded& ended) {
      if (ended.why == RunEnded::Why::WindowClosed) return {quitAsConfirmed(game), false};
      if (ended.why == RunEnded::Why::DisplayLost) return {quitAsConfirmed(game), true};
      return {};
    }
  }
}

}  // namespace isles
