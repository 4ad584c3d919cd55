// SPDX-License-Identifier: MIT
// The one place that runs the game for a set of options: the data, the host, the PC, the
// game, and what is written when the run ends. main() and the tests both come here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <vector>

#include "game/game.h"
#include "host/common/input_script.h"
#include "host/common/live_host.h"
#include "host/common/screenshot.h"
#include "host/common/state_record.h"
#include "host/native/player_files.h"

namespace isles {

struct RunOptions {
  enum class Mode : uint8_t { Window, Headless, TimeDemo };
  Mode mode = Mode::Window;
  std::optional<std::filesystem::path> data;   // a source folder to pack instead of the built-in data
  std::optional<std::filesystem::path> input;  // script or demo (for TimeDemo: the demo)
  std::optional<uint64_t> frames;              // end when this retrace begins
  std::optional<std::filesystem::path> dumpState;
  std::optional<std::filesystem::path> screenshot;
  std::optional<std::filesystem::path> record;  // window only
  std::optional<std::filesystem::path> trace;
  std::optional<std::filesystem::path> saveDir;           // where the game saves (default: see below)
  std::optional<std::filesystem::path> controllerScript;  // window only: a virtual controller plays it
  std::optional<std::filesystem::path> saveState;         // the whole running game written here at the end
  std::optional<std::filesystem::path> loadState;         // the run starts from this state, not from power-on
  WindowChoices window;
  bool stats = false;
};

// The exit code of a run in the window whose display went away (the X server ended, or
// the window was destroyed by another program): the game ended as a closed window ends it.
inline constexpr int DisplayLostExit = 3;

// Runs the program. Console text (carriage returns dropped) and reports go to `out` as
// they come, refusals and warnings to `err`. Returns the process exit code: the program's
// own when it ended, 0 when the run stopped at its last frame, 2 for input that cannot be
// used, 1 when a file it writes (trace, demo, dump, screenshot, state) could not be written
// whole, DisplayLostExit when the window's display was lost. In the window the game saves
// in the player's data folder ($XDG_DATA_HOME/isles) and reads the player's settings; a
// headless run saves in the current directory. --save-dir names another folder for both.
// `environment` is where the player's folders are looked up.
// `makeLive` makes the host for a run in a window; a program built without one refuses
// such a run.
int runProgram(const RunOptions& options, std::ostream& out, std::ostream& err, const LiveHostFactory& makeLive = {},
               const Environment& environment = processEnvironment());

// Called at every retrace start with the game as it stands, before the frame's key bytes.
using FrameObserver = std::function<void(const Game& game, uint64_t frame)>;

struct RunResult {
  GameState state;
  nlohmann::ordered_json dump;
  Screenshot picture;
  std::optional<uint8_t> exitCode;  // set when the program ended through DOS
  std::optional<SavedState> saved;  // with StateRun::save: the state at the end
};

// A headless run's save states: where it starts from (power-on without one), and whether
// it keeps the state it ends in.
struct StateRun {
  const SavedState* from = nullptr;
  bool save = false;
};

// A headless run in process, for the tests: no standard output, nothing written but what
// the game itself saves in `dir` (its current directory). Ends at retrace `frames` unless
// the program ends first.
// A run from a state replays it first (the observer sees none of that), and events before
// its frame are passed over; StateDiverged leaves it if that replay diverges.
RunResult runHeadless(const std::vector<ScriptEvent>& events, uint64_t frames, const DataBlocks& data,
                      const std::filesystem::path& dir, const FrameObserver& observer = {},
                      const StateRun& states = {});

}  // namespace isles
