/*
 * Turns a set of options into one run of the game and reports how it went. The run goes in a fixed
 * order: data, input, trace file, host, PC, game, main loop, then the reports and output files.
 * Retraces and console text come back from the host through callbacks that refer to locals of the
 * run, so those locals are declared before the host and outlive it. Anything that stops a run is
 * thrown as a refusal and becomes a message and an exit code in one place, while the in-process
 * variant hands back its results in memory instead.
 */
#include "host/common/run.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "game/build_config.h"
#include "host/common/host_headless.h"
#include "host/common/state_dump.h"
#include "game/shell/shell.h"
#include "data/packer.h"

namespace isles {

namespace {

// A refusal before or after the run: the message goes to the user as it stands.
struct RunRefused {
  std::string message;
  int exitCode = 2;
};

// BadInput goes with everything refused before the game starts, even a trace or demo file that
// cannot be opened; OutputFailed is for results that could not be written after it ended.
constexpr int BadInput = 2;
constexpr int OutputFailed = 1;

// Empties a file that already exists. The caller picks the exit code because the same failure
// counts as bad input before the run and as failed output after it.
std::ofstream openForWriting(const std::filesystem::path& file, const std::string& what, int exitCode) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw RunRefused{"isles: cannot write the " + what + " '" + file.string() + "': " + std::strerror(errno),
                     exitCode};
  }
  return out;
}

// The text of DOS function 09h for a terminal: "\r\n" line ends become "\n".
void writeConsole(std::ostream& out, std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (const char c : text) {
    // A carriage return is dropped wherever it stands, with or without a line feed after it.
    if (c != '\r') plain += c;
  }
  out << plain << std::flush;
}

// shutdownGame gives back only the vectors the game took over, so a window closed during
// the name entry leaves the BIOS handlers in place.
uint8_t quitAsConfirmed(Game& g) {
  try {
    shutdownGame(g);
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

void writeOutputs(const RunOptions& options, const Game& game) {
  if (options.dumpState) {
    std::ofstream out = openForWriting(*options.dumpState, "state dump", OutputFailed);
    out << stateDump(game.s, game.pc).dump(2) << '\n';
    // Closing flushes the buffer, so a failure in the last bytes shows in the stream's state only
    // after this.
    out.close();
    if (!out) throw RunRefused{"isles: cannot write the state dump '" + options.dumpState->string() + "'", OutputFailed};
  }
  if (options.screenshot) {
    try {
      writePng(captureScreen(game.pc), *options.screenshot);
    } catch (const ScreenshotError& e) {
      throw RunRefused{std::string("isles: ") + e.what(), OutputFailed};
    }
  }
}

// Writes one line per retrace, the frame number and the hash of the game state. Without a file the
// stream stays closed and retrace and finish do nothing.
class TraceWriter {
 public:
  explicit TraceWriter(const std::optional<std::filesystem::path>& file) {
    if (file) out_ = openForWriting(*file, "trace", BadInput);
  }
  // The host needs its observer before the game can exist, so the game is handed over later;
  // retraces before that leave no line.
  void attach(const Game* game) { game_ = game; }
  void retrace(uint64_t frame) {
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
  std::ofstream out_;
  const Game* game_ = nullptr;
};

int run(const RunOptions& options, std::ostream& out, std::ostream& err, const LiveHostFactory& makeLive) {
  // The data.
  DataBlocks packed;
  // Points either at `packed`, which has to live as long as the game, or at the built-in data.
  const DataBlocks* data = nullptr;
  try {
    if (options.data) {
      packed = packDataFolder(*options.data);
      data = &packed;
    } else {
      data = &builtInData();
    }
  } catch (const DataError& e) {
    throw RunRefused{e.what(), BadInput};
  }

  // The input, refused before anything runs.
  std::vector<ScriptEvent> events;
  if (options.input) {
    try {
      const InputScript script = readInputScript(*options.input);
      // The demo is checked against the hash of the data chosen above, so the data has to be
      // settled first.
      checkDemoData(script, data->hash(), options.input->string());
      events = script.events;
    } catch (const ScriptError& e) {
      throw RunRefused{e.what(), BadInput};
    }
  }

  TraceWriter trace(options.trace);
  const RetraceObserver observer = [&trace](const Pc&, uint64_t frame) { trace.retrace(frame); };
  const ConsoleSink console = [&out](std::string_view text) { writeConsole(out, text); };

  std::unique_ptr<Host> host;
  // A second, non-owning pointer kept for the statistics at the end; `host` owns the object.
  LiveHost* window = nullptr;
  std::ofstream record;
  if (options.mode == RunOptions::Mode::Window) {
    if (!makeLive) throw RunRefused{"isles: this program has no window; run with --headless (see --help)", BadInput};
    LiveHostSetup setup;
    setup.window = options.window;
    setup.frameLimit = options.frames;
    setup.observer = observer;
    setup.console = console;
    // The host writes to the demo only at retraces; it is opened once a window exists, so
    // that a run refused for want of a display leaves no file behind.
    if (options.record) setup.record = &record;
    // The events are given away here, so nothing further down may read them in a window run.
    setup.scripted = std::move(events);
    try {
      std::unique_ptr<LiveHost> w = makeLive(std::move(setup));
      window = w.get();
      host = std::move(w);
    } catch (const NoDisplay& e) {
      throw RunRefused{e.what(), BadInput};
    }
    if (options.record) {
      record = openForWriting(*options.record, "demo", BadInput);
      record << demoHeaderLine(ProgramVersion, data->hash()) << '\n';
    }
  } else {
    // The default limit is worked out from the events, so this has to come before they are moved
    // into the host.
    const uint64_t limit = options.frames ? *options.frames : defaultFrameLimit(events);
    host = std::make_unique<HeadlessHost>(std::move(events), limit, observer, console);
  }

  Pc pc(*host, std::filesystem::current_path());
  const auto game = std::make_unique<Game>(pc, *data);
  trace.attach(game.get());

  // Only playGame is timed; packing the data and opening the window do not count.
  const auto started = std::chrono::steady_clock::now();
  const std::optional<uint8_t> exitCode = playGame(*game);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

  // Open only for a window run that records. An incomplete demo or trace is reported but leaves
  // the exit code alone, unlike a failed dump or screenshot, which throws.
  if (record.is_open()) {
    record.close();
    if (!record) err << "isles: the demo '" << options.record->string() << "' could not be written completely\n";
  }
  if (!trace.finish()) err << "isles: the trace '" << options.trace->string() << "' could not be written completely\n";
  writeOutputs(options, *game);

  const uint64_t frames = pc.frame().value_or(0);
  if (options.mode == RunOptions::Mode::TimeDemo) {
    const double seconds = elapsed.count();
    out << "timedemo: " << frames << " frames in " << seconds << " s: "
        << (seconds > 0 ? static_cast<double>(frames) / seconds : 0.0) << " passes per second\n";
  } else if (options.stats) {
    // The window measures its own time between retraces: 141 retraces in 2 seconds are 140
    // intervals, a rate of 70. Without a window the whole elapsed time is divided into the frame
    // count.
    if (window != nullptr) {
      const WindowStats s = window->stats();
      // The seconds run from the first retrace to the last: one interval fewer than retraces.
      const double rate = s.seconds > 0 && s.retraces > 1 ? static_cast<double>(s.retraces - 1) / s.seconds : 0.0;
      out << "isles: " << s.retraces << " passes in " << s.seconds << " s (" << rate << " passes per second), "
          << s.framesPresented << " frames presented\n";
    } else {
      const double seconds = elapsed.count();
      out << "isles: " << frames << " passes in " << seconds << " s ("
          << (seconds > 0 ? static_cast<double>(frames) / seconds : 0.0) << " passes per second)\n";
    }
  }
  out << std::flush;
  return exitCode.value_or(0);
}

}  // namespace

std::optional<uint8_t> playGame(Game& game) {
  try {
    mainLoop(game);
  } catch (const ProgramExit& exit) {
    return exit.code;
  } catch (const RunEnded& ended) {
    if (ended.why == RunEnded::Why::WindowClosed) return quitAsConfirmed(game);
    return std::nullopt;
  }
}

int runProgram(const RunOptions& options, std::ostream& out, std::ostream& err, const LiveHostFactory& makeLive) {
  // Only RunRefused becomes an exit code here; an exception of another type passes through to the
  // caller.
  try {
    return run(options, out, err, makeLive);
  } catch (const RunRefused& refused) {
    // Flushed first, so that console text comes before the refusal when both streams reach the
    // same terminal.
    out << std::flush;
    err << refused.message << '\n';
    return refused.exitCode;
  }
}

RunResult runHeadless(const std::vector<ScriptEvent>& events, uint64_t frames, const DataBlocks& data,
                      const std::filesystem::path& dir, const FrameObserver& observer) {
  const Game* current = nullptr;
  // Stays empty without an observer, so the state is not looked at during the run.
  RetraceObserver onRetrace;
  if (observer) {
    onRetrace = [&](const Pc&, uint64_t frame) {
      // `current` is captured by reference and is null until the game has been built below.
      if (current != nullptr) observer(*current, frame);
    };
  }
  HeadlessHost host(events, frames, onRetrace);
  Pc pc(host, dir);
  const auto game = std::make_unique<Game>(pc, data);
  current = game.get();

  RunResult result;
  result.exitCode = playGame(*game);
  // Copied, because the game is destroyed when this function returns.
  result.state = game->s;
  result.dump = stateDump(game->s, pc);
  result.picture = captureScreen(pc);
  return result;
}

}  // namespace isles
