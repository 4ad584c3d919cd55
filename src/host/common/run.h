// The one place that runs the game for a set of options: the data, the host, the PC, the
// game, and what is written when the run ends. main() and the tests both come here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/game.h"
#include "host/common/live_host.h"
#include "host/common/input_script.h"
#include "host/common/screenshot.h"

namespace isles {

struct RunOptions {
  enum class Mode : uint8_t { Window, Headless, TimeDemo };
  Mode mode = Mode::Window;
  std::optional<std::filesystem::path> data;        // a source folder to pack instead of the built-in data
  std::optional<std::filesystem::path> input;       // script or demo (for TimeDemo: the demo)
  std::optional<uint64_t> frames;                   // end when this retrace begins
  std::optional<std::filesystem::path> dumpState;
  std::optional<std::filesystem::path> screenshot;
  std::optional<std::filesystem::path> record;      // window only
  std::optional<std::filesystem::path> trace;
  WindowOptions window;
  bool stats = false;
};

// Runs the program. Console text (carriage returns dropped) and reports go to `out` as
// they come, refusals to `err`. Returns the process exit code: the program's own when it
// ended, 0 when the run stopped at its last frame, 2 for input that cannot be used.
// `makeLive` makes the host for a run in a window; a program built without one refuses
// such a run.
int runProgram(const RunOptions& options, std::ostream& out, std::ostream& err, const LiveHostFactory& makeLive = {});

// Called at every retrace start with the game as it stands, before the frame's key bytes.
using FrameObserver = std::function<void(const Game& game, uint64_t frame)>;

struct RunResult {
  GameState state;
  nlohmann::ordered_json dump;
  Screenshot picture;
  std::optional<uint8_t> exitCode;  // set when the program ended through DOS
};

// A headless run in process, for the tests: no standard output, nothing written but what
// the game itself saves in `dir` (its current directory). Ends at retrace `frames` unless
// the program ends first.
RunResult runHeadless(const std::vector<ScriptEvent>& events, uint64_t frames, const DataBlocks& data,
                      const std::filesystem::path& dir, const FrameObserver& observer = {});

// Runs mainLoop to its end: the program's exit code, or nullopt when the run stopped at
// its frame limit. A closed window ends the game as a confirmed quit does.
std::optional<uint8_t> playGame(Game& game);

}  // namespace isles
