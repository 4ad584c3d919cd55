// SPDX-License-Identifier: MIT
#include "host/native/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "base/quote.h"
#include "data/pack/packer.h"
#include "game/build_config.h"
#include "game/shell/shell.h"
#include "host/common/controller_script.h"
#include "host/common/host_headless.h"
#include "host/common/play.h"
#include "host/common/state_dump.h"
#include "host/common/state_file.h"
#include "host/common/state_keeper.h"
#include "host/native/png_screenshot.h"
#include "host/native/run_paths.h"

namespace isles {

namespace {

// A refusal before or after the run: the message goes to the user as it stands.
struct RunRefused {
  std::string message;
  int exitCode = 2;
};

constexpr int BadInput = 2;
// Any file the run writes (trace, demo, dump, screenshot) that cannot be written whole.
constexpr int OutputFailed = 1;

std::ofstream openForWriting(const std::filesystem::path& file, const std::string& what) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw RunRefused{"isles: cannot write the " + what + " " + quotedPath(file) + ": " + std::strerror(errno),
                     OutputFailed};
  }
  return out;
}

// The packer may report several problems, one a line: each names the program.
std::string eachLineNamed(std::string_view message) {
  std::string out;
  while (!message.empty()) {
    const size_t end = message.find('\n');
    if (!out.empty()) out += '\n';
    out += "isles: " + std::string(message.substr(0, end));
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
  return out;
}

std::string incomplete(const std::string& what, const std::filesystem::path& file) {
  return "isles: the " + what + " " + quotedPath(file) + " could not be written completely";
}

// The text of DOS function 09h for a terminal: "\r\n" line ends become "\n".
void writeConsole(std::ostream& out, std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (const char c : text) {
    if (c != '\r') plain += c;
  }
  out << plain << std::flush;
}

// Writes the dump and the screenshot; one that fails does not keep the other from being
// written. Returns the refusals, one line each.
std::vector<std::string> writeOutputs(const RunOptions& options, const Game& game) {
  std::vector<std::string> failures;
  if (options.dumpState) {
    try {
      std::ofstream out = openForWriting(*options.dumpState, "state dump");
      out << stateDump(game.s, game.pc).dump(2) << '\n';
      out.close();
      if (!out) failures.push_back(incomplete("state dump", *options.dumpState));
    } catch (const RunRefused& refused) {
      failures.push_back(refused.message);
    }
  }
  if (options.screenshot) {
    try {
      writePng(captureScreen(game.pc), *options.screenshot);
    } catch (const ScreenshotError& e) {
      failures.push_back(std::string("isles: ") + e.what());
    }
  }
  return failures;
}

// The trace is opened once the run has a host: a run refused for want of a display leaves
// no file behind.
class TraceWriter {
 public:
  explicit TraceWriter(const std::optional<std::filesystem::path>& file) : file_(file) {}
  void open() {
    if (file_) out_ = openForWriting(*file_, "trace");
  }
  // A run from a state opens it at its first retrace, the state's: one that does not play
  // back is refused before, and leaves no file behind.
  void openAtFirstRetrace() { later_ = true; }
  void attach(const Game* game) { game_ = game; }
  void retrace(uint64_t frame) {
    if (later_) {
      later_ = false;
      open();
    }
    if (!out_.is_open() || game_ == nullptr) return;
    out_ << frame << ' ' << hashText(stateHash(game_->s)) << '\n';
  }
  // False when some of the trace could not be written.
  bool finish() {
    if (!out_.is_open()) return true;
    out_.close();
    return static_cast<bool>(out_);
  }

 private:
  std::optional<std::filesystem::path> file_;
  bool later_ = false;
  std::ofstream out_;
  const Game* game_ = nullptr;
};

// The world to play: the built-in one, or the sources of --data packed into `packed`.
const DataBlocks& loadData(const RunOptions& options, DataBlocks& packed) {
  if (!options.data) return builtInData();
  try {
    packed = packDataFolder(*options.data);
    return packed;
  } catch (const DataError& e) {
    throw RunRefused{eachLineNamed(e.what()), BadInput};
  }
}

// The input script or demo, refused before anything runs. A run from a state goes on from
// its frame: what a script has for the frames before it has happened already (the state
// of a run of the same script holds it).
std::vector<ScriptEvent> readEvents(const RunOptions& options, uint64_t dataHash, uint64_t firstFrame) {
  if (!options.input) return {};
  try {
    const InputScript script = readInputScript(*options.input);
    checkDemoData(script, dataHash, options.input->native());
    std::vector<ScriptEvent> events = script.events;
    std::erase_if(events, [&](const ScriptEvent& e) { return e.frame < firstFrame; });
    return events;
  } catch (const ScriptError& e) {
    throw RunRefused{std::string("isles: ") + e.what(), BadInput};
  }
}

// The state to start from, refused before anything runs.
std::optional<SavedState> readState(const RunOptions& options, const StateOwner& owner) {
  if (!options.loadState) return std::nullopt;
  std::optional<SavedState> state;
  try {
    state = readStateFile(*options.loadState, owner);
  } catch (const StateRefused& e) {
    throw RunRefused{"isles: cannot load the state " + quotedPath(*options.loadState) + ": " + e.what(), BadInput};
  }
  if (options.frames && *options.frames < state->frame) {
    throw RunRefused{"isles: --frames " + std::to_string(*options.frames) + " is before the state's frame " +
                         std::to_string(state->frame),
                     BadInput};
  }
  return state;
}

// --save-state: the state the run ended in, if it ended while the game ran.
std::optional<std::string> writeState(const RunOptions& options, const StateKeeper& keeper, const StateOwner& owner) {
  const std::optional<SavedState> state = keeper.stateAtEnd();
  if (!state) {
    return "isles: no state is written to " + quotedPath(*options.saveState) +
           ": the game had ended before the run did";
  }
  if (const std::optional<std::string> why = replaceStateFile(*options.saveState, encodeState(*state, owner))) {
    return "isles: cannot write the state " + quotedPath(*options.saveState) + ": " + *why;
  }
  return std::nullopt;
}

// A run in the window: its host, and where the game saves.
struct WindowRun {
  std::unique_ptr<LiveHost> host;
  std::filesystem::path saveDirectory;
  bool makeSaveDirectory = false;
};

// What the window is given (the player's files, the script, the sinks) and the window
// itself; the demo is opened once a window exists, so that a run refused for want of a
// display leaves no file behind.
WindowRun openWindow(const RunOptions& options, LiveHostSetup setup, uint64_t dataHash, std::ofstream& record,
                     std::ostream& out, std::ostream& err, const LiveHostFactory& makeLive,
                     const Environment& environment) {
  if (!makeLive) throw RunRefused{"isles: this program has no window; run with --headless (see --help)", BadInput};
  if (options.controllerScript) {
    try {
      setup.controllerScript = readControllerScript(*options.controllerScript);
    } catch (const ScriptError& e) {
      throw RunRefused{std::string("isles: ") + e.what(), BadInput};
    }
  }
  PlayerFiles files = windowPlayerFiles(options.window, options.saveDir, environment);
  for (const std::string& w : files.warnings) err << w << '\n';
  setup.window = std::move(files.window);
  if (files.remember) {
    setup.remember = [remember = std::move(files.remember), &err](const WindowPlace& place) {
      if (const std::optional<std::string> warning = remember(place)) err << *warning << std::endl;
    };
  }
  setup.frameLimit = options.frames;
  setup.report = [&out](std::string_view line) { out << line << std::endl; };
  setup.warn = [&err](std::string_view line) { err << line << std::endl; };
  setup.startWarnings = files.warnings;
  setup.firstRun = files.firstTime;
  // The host writes to the demo only at retraces.
  if (options.record) setup.record = &record;
  WindowRun run{nullptr, files.saveDirectory, files.makeSaveDirectory};
  try {
    run.host = makeLive(std::move(setup));
  } catch (const NoDisplay& e) {
    throw RunRefused{e.what(), BadInput};
  }
  if (files.firstRun) {
    if (const std::optional<std::string> warning = files.firstRun()) err << *warning << '\n';
  }
  if (files.rememberStart) {
    if (const std::optional<std::string> warning = files.rememberStart()) err << *warning << '\n';
  }
  if (options.record) {
    record = openForWriting(*options.record, "demo");
    record << demoHeaderLine(ProgramVersion, dataHash) << '\n';
    record.flush();
  }
  return run;
}

// The figures of --timedemo and --stats: passes per second, and in the window the frames
// presented.
void printFigures(const RunOptions& options, const LiveHost* window, uint64_t frames, double seconds,
                  std::ostream& out) {
  const double perSecond = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
  if (options.mode == RunOptions::Mode::TimeDemo) {
    out << "timedemo: " << frames << " frames in " << seconds << " s: " << perSecond << " passes per second\n";
  } else if (options.stats && window != nullptr) {
    const WindowStats s = window->stats();
    // The seconds run from the first retrace to the last: one interval fewer than retraces.
    const double rate = s.seconds > 0 && s.retraces > 1 ? static_cast<double>(s.retraces - 1) / s.seconds : 0.0;
    out << "isles: " << s.retraces << " passes in " << s.seconds << " s (" << rate << " passes per second), "
        << s.framesPresented << " frames presented\n";
  } else if (options.stats) {
    out << "isles: " << frames << " passes in " << seconds << " s (" << perSecond << " passes per second)\n";
  }
}

int run(const RunOptions& options, std::ostream& out, std::ostream& err, const LiveHostFactory& makeLive,
        const Environment& environment) {
  if (const std::optional<std::string> refused = refusedPath(options)) throw RunRefused{*refused, BadInput};
  DataBlocks packed;
  const DataBlocks& data = loadData(options, packed);
  const uint64_t dataHash = data.hash();
  const StateOwner owner{ProgramVersion, data, dataHash};
  std::optional<SavedState> loaded = readState(options, owner);
  const uint64_t firstFrame = loaded ? loaded->frame : 0;
  std::vector<ScriptEvent> events = readEvents(options, dataHash, firstFrame);
  const bool window = options.mode == RunOptions::Mode::Window;
  const bool keepingStates = options.saveState || loaded || window;

  TraceWriter trace(options.trace);
  const RetraceObserver observer = [&trace](const Pc&, uint64_t frame) { trace.retrace(frame); };
  const ConsoleSink console = [&out](std::string_view text) { writeConsole(out, text); };

  std::unique_ptr<Host> host;
  LiveHost* live = nullptr;
  std::ofstream record;
  // A current folder that has been removed has no name: "." still names it for the saves.
  std::error_code noFolder;
  std::filesystem::path saveDirectory = options.saveDir.value_or(std::filesystem::current_path(noFolder));
  if (saveDirectory.empty()) saveDirectory = ".";
  bool makeSaveDirectory = false;
  // The keeper stands between the PC and the host when states are kept or loaded.
  StateKeeper keeper;
  if (window) {
    LiveHostSetup setup;
    setup.states = &keeper;
    setup.stateOwner.emplace(owner);
    setup.observer = observer;
    setup.console = console;
    setup.scripted = std::move(events);
    WindowRun opened = openWindow(options, std::move(setup), dataHash, record, out, err, makeLive, environment);
    live = opened.host.get();
    host = std::move(opened.host);
    saveDirectory = opened.saveDirectory;
    makeSaveDirectory = opened.makeSaveDirectory;
  } else {
    const uint64_t limit =
        options.frames ? *options.frames : std::max(defaultFrameLimit(events), firstFrame + defaultFrameLimit({}));
    host = std::make_unique<HeadlessHost>(std::move(events), limit, observer, console);
  }

  if (loaded) {
    trace.openAtFirstRetrace();
  } else {
    trace.open();
  }
  keeper.connect(*host);
  keeper.keepRewind(window);
  Pc pc(keepingStates ? static_cast<Host&>(keeper) : *host, saveDirectory);
  if (makeSaveDirectory) pc.makeDirectoryOnCreate();
  const auto game = std::make_unique<Game>(pc, data);
  trace.attach(game.get());
  if (keepingStates) keeper.bind(pc, *game, options.saveState || window);
  if (loaded) keeper.beginReplay(std::move(*loaded));

  const auto started = std::chrono::steady_clock::now();
  PlayEnd end;
  try {
    end = playGame(*game, keepingStates ? &keeper : nullptr,
                   [&err](std::string_view why) { err << "isles: " << why << "; the game goes on as it was\n"; });
  } catch (const StateDiverged& e) {
    throw RunRefused{"isles: cannot load the state " + quotedPath(*options.loadState) + ": " + e.what(), BadInput};
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

  std::vector<std::string> failures;
  if (record.is_open()) {
    record.close();
    if (!record) failures.push_back(incomplete("demo", *options.record));
  }
  if (!trace.finish()) failures.push_back(incomplete("trace", *options.trace));
  for (std::string& failure : writeOutputs(options, *game)) failures.push_back(std::move(failure));
  if (options.saveState) {
    if (std::optional<std::string> failure = writeState(options, keeper, owner))
      failures.push_back(std::move(*failure));
  }

  printFigures(options, live, pc.frame().value_or(0), elapsed.count(), out);
  out << std::flush;
  for (const std::string& failure : failures) err << failure << '\n';
  if (!failures.empty()) return OutputFailed;
  if (end.displayLost) {
    err << "isles: the display went away; the game ended as if its window had been closed\n";
    return DisplayLostExit;
  }
  return end.exitCode.value_or(0);
}

}  // namespace

int runProgram(const RunOptions& options, std::ostream& out, std::ostream& err, const LiveHostFactory& makeLive,
               const Environment& environment) {
  try {
    return run(options, out, err, makeLive, environment);
  } catch (const RunRefused& refused) {
    out << std::flush;
    err << refused.message << '\n';
    return refused.exitCode;
  }
}

RunResult runHeadless(const std::vector<ScriptEvent>& events, uint64_t frames, const DataBlocks& data,
                      const std::filesystem::path& dir, const FrameObserver& observer, const StateRun& states) {
  const Game* current = nullptr;
  RetraceObserver onRetrace;
  if (observer) {
    onRetrace = [&](const Pc&, uint64_t frame) {
      if (current != nullptr) observer(*current, frame);
    };
  }
  const bool keeping = states.from != nullptr || states.save;
  std::vector<ScriptEvent> due = events;
  if (states.from != nullptr) {
    std::erase_if(due, [&](const ScriptEvent& e) { return e.frame < states.from->frame; });
  }
  HeadlessHost host(std::move(due), frames, onRetrace);
  StateKeeper keeper;
  keeper.connect(host);
  Pc pc(keeping ? static_cast<Host&>(keeper) : host, dir);
  const auto game = std::make_unique<Game>(pc, data);
  current = game.get();
  if (keeping) keeper.bind(pc, *game, states.save);
  if (states.from != nullptr) keeper.beginReplay(*states.from);

  RunResult result;
  result.exitCode = playGame(*game, keeping ? &keeper : nullptr).exitCode;
  if (states.save) result.saved = keeper.stateAtEnd();
  result.state = game->s;
  result.dump = stateDump(game->s, pc);
  result.picture = captureScreen(pc);
  return result;
}

}  // namespace isles
