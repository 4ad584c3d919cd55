// SPDX-License-Identifier: MIT
// isles in the browser. The page calls main with the arguments it made of its address:
//   (none)                        play, paced to the page's clock, saving in /save (the
//                                 browser's storage)
//   --script FILE [--frames N]    play an input script or demo as the headless host does,
//                                 as fast as it goes, then show the state dump; without
//                                 --frames the run ends 70 frames after the last event
//   --frames N                    the same without input
//   --timedemo FILE [--repeat N]  play a demo as fast as it goes and show passes per second;
//                                 N times over, each run on its own line (the first one
//                                 includes the browser's compiling of the program)
// --script-name NAME is what messages call the script (the page's name for it).
#include <emscripten.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/quote.h"
#include "data/data_blocks.h"
#include "game/build_config.h"
#include "game/game.h"
#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/common/live_host.h"
#include "host/common/play.h"
#include "host/common/screenshot.h"
#include "host/common/state_dump.h"
#include "host/common/state_keeper.h"
#include "host/web/page.h"
#include "host/web/picture.h"
#include "host/web/web_host.h"

namespace isles {

namespace {

constexpr int BadInput = 2;
constexpr const char* SaveFolder = "/save";          // mounted on the browser's storage before main
constexpr const char* ScenarioFolder = "/scenario";  // a scenario saves in memory, as in a fresh folder
// A run as fast as it goes gives the browser a turn this often, so that the page stays
// alive and shows how far it has come.
constexpr double YieldEveryMs = 50.0;
constexpr uint64_t ClockEveryFrames = 32;
constexpr uint64_t MaxRepeats = 100;

struct Refused : std::runtime_error {
  Refused(const std::string& message, int code) : std::runtime_error(message), exitCode(code) {}
  int exitCode;
};

struct WebArgs {
  enum class Mode : uint8_t { Play, Scenario, TimeDemo };
  Mode mode = Mode::Play;
  std::string script;
  std::string scriptName;
  std::optional<uint64_t> frames;
  uint64_t repeat = 1;
};

uint64_t wholeNumber(std::string_view option, std::string_view v, std::string_view what) {
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size()) {
    throw Refused(
        "isles: " + std::string(option) + " needs a whole number of " + std::string(what) + ", not " + quotedValue(v),
        BadInput);
  }
  return n;
}

WebArgs parseArgs(const std::vector<std::string_view>& args) {
  WebArgs a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) throw Refused("isles: " + std::string(name) + " needs a value", BadInput);
      return args[++i];
    };
    if (name == "--script" || name == "--timedemo") {
      if (!a.script.empty()) throw Refused("isles: give one of --script and --timedemo, once", BadInput);
      a.script = value();
      a.mode = name == "--script" ? WebArgs::Mode::Scenario : WebArgs::Mode::TimeDemo;
    } else if (name == "--script-name") {
      a.scriptName = value();
    } else if (name == "--frames") {
      a.frames = wholeNumber(name, value(), "frames");
    } else if (name == "--repeat") {
      a.repeat = wholeNumber(name, value(), "runs");
      if (a.repeat < 1 || a.repeat > MaxRepeats) {
        throw Refused("isles: --repeat takes 1 to " + std::to_string(MaxRepeats) + " runs", BadInput);
      }
    } else {
      throw Refused("isles: unknown option " + quotedValue(name), BadInput);
    }
  }
  if (a.mode == WebArgs::Mode::TimeDemo && a.frames) {
    throw Refused("isles: a timedemo plays its demo to the end; it takes no frame count", BadInput);
  }
  if (a.mode != WebArgs::Mode::TimeDemo && a.repeat != 1) throw Refused("isles: only a timedemo repeats", BadInput);
  if (a.mode == WebArgs::Mode::Play && a.frames) a.mode = WebArgs::Mode::Scenario;
  if (a.scriptName.empty()) a.scriptName = a.script;
  return a;
}

// The text of DOS function 09h for the page: "\r\n" line ends become "\n".
std::string withoutCarriageReturns(std::string_view text) {
  std::string plain;
  for (const char c : text) {
    if (c != '\r') plain += c;
  }
  return plain;
}

// The picture as --screenshot writes it, as retrace `pass` begins.
void showPicture(const Pc& pc) {
  static Rgba rgba{};  // a quarter of a megabyte: not on the stack
  toRgba(captureScreen(pc), rgba);
  web_present(rgba.data(), static_cast<uint32_t>(pc.frame().value_or(0)));
}

std::string seconds(double ms) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.4g", ms / 1000.0);
  return text.data();
}

std::vector<ScriptEvent> scriptEvents(const WebArgs& args, const DataBlocks& data) {
  if (args.script.empty()) return {};
  try {
    const InputScript script = parseInputScript(readScriptText(args.script), args.scriptName);
    checkDemoData(script, data.hash(), args.scriptName);
    return script.events;
  } catch (const ScriptError& e) {
    throw Refused(std::string("isles: ") + e.what(), BadInput);
  }
}

struct FastRun {
  PlayEnd end;
  uint64_t frames = 0;
  double gameMs = 0;   // the run's time, less the browser's turns
  double turnsMs = 0;  // the browser's turns
};

// A scripted run or a timedemo: the headless host, as fast as the game goes, with a turn
// for the browser now and then (which changes nothing in the run: virtual time does not
// move while the browser has its turn). `finish` sees the game as it ended.
FastRun runFast(const std::vector<ScriptEvent>& events, uint64_t limit, const DataBlocks& data, std::string& console,
                const std::function<void(const Game&)>& finish) {
  double lastTurnMs = emscripten_get_now();
  FastRun run;
  const RetraceObserver giveTurns = [&](const Pc& pc, uint64_t frame) {
    // The page's clock is costly to read: a few hundred passes go by in a millisecond.
    if (frame % ClockEveryFrames != 0) return;
    const double now = emscripten_get_now();
    if (now - lastTurnMs < YieldEveryMs) return;
    showPicture(pc);
    web_yield();
    lastTurnMs = emscripten_get_now();
    run.turnsMs += lastTurnMs - now;
  };
  HeadlessHost host(events, limit, giveTurns, [&](std::string_view text) { console += text; });
  // Each run saves in a folder as empty as a headless run's would be.
  std::error_code ignored;  // a folder that cannot be made fails the game's save, as on the desktop
  std::filesystem::remove_all(ScenarioFolder, ignored);
  std::filesystem::create_directories(ScenarioFolder, ignored);
  Pc pc(host, ScenarioFolder);
  const auto game = std::make_unique<Game>(pc, data);

  const double started = emscripten_get_now();
  run.end = playGame(*game);
  run.gameMs = emscripten_get_now() - started - run.turnsMs;
  run.frames = pc.frame().value_or(0);
  showPicture(pc);
  finish(*game);
  return run;
}

int runScenario(const WebArgs& args, const DataBlocks& data, std::string& console) {
  const std::vector<ScriptEvent> events = scriptEvents(args, data);
  const uint64_t limit = args.frames ? *args.frames : defaultFrameLimit(events);
  const FastRun run = runFast(events, limit, data, console,
                              [](const Game& game) { web_set_dump(stateDump(game.s, game.pc).dump(2).c_str()); });
  return run.end.exitCode.value_or(0);
}

// The line of --timedemo, and the time the browser had between the passes.
std::string timedemoLine(const FastRun& run) {
  const double rate = run.gameMs > 0 ? static_cast<double>(run.frames) * 1000.0 / run.gameMs : 0.0;
  std::array<char, 32> rateText{};
  std::snprintf(rateText.data(), rateText.size(), "%.0f", rate);
  return "timedemo: " + std::to_string(run.frames) + " frames in " + seconds(run.gameMs) + " s: " + rateText.data() +
         " passes per second (and " + seconds(run.turnsMs) + " s given to the page between them)";
}

int runTimedemo(const WebArgs& args, const DataBlocks& data, std::string& console) {
  const std::vector<ScriptEvent> events = scriptEvents(args, data);
  const uint64_t limit = defaultFrameLimit(events);
  std::string lines;
  int code = 0;
  for (uint64_t i = 0; i < args.repeat; ++i) {
    console.clear();
    const FastRun run = runFast(events, limit, data, console, [](const Game&) {});
    lines += (lines.empty() ? "" : "\n") + timedemoLine(run);
    web_set_timedemo(lines.c_str());
    code = run.end.exitCode.value_or(0);
  }
  return code;
}

int play(const DataBlocks& data, std::string& console) {
  LiveHostSetup setup;
  setup.console = [&](std::string_view text) { console += text; };
  setup.report = [](std::string_view line) { web_report(0, std::string(line).c_str()); };
  setup.warn = [](std::string_view line) { web_report(1, std::string(line).c_str()); };
  const Game* current = nullptr;
  setup.observer = [&current](const Pc& pc, uint64_t) {
    if (current != nullptr && web_state_requested() != 0) web_set_state(stateDump(current->s, pc).dump().c_str());
  };
  // The keeper of the running game, for the save state slots and the rewind: between the
  // PC and the page's host.
  StateKeeper keeper;
  const uint64_t dataHash = data.hash();
  setup.states = &keeper;
  setup.stateOwner.emplace(StateOwner{ProgramVersion, data, dataHash});
  WebHost host(std::move(setup));
  keeper.connect(host);
  keeper.keepRewind(true);
  Pc pc(keeper, SaveFolder);
  const auto game = std::make_unique<Game>(pc, data);
  current = game.get();
  host.attach(*game);
  keeper.bind(pc, *game, true);
  const PlayEnd end = playGame(*game, &keeper, [](std::string_view why) {
    web_report(1, ("isles: " + std::string(why) + "; the game goes on as it was").c_str());
  });
  host.presentNow(pc);
  return end.exitCode.value_or(0);
}

}  // namespace

}  // namespace isles

int main(int argc, char** argv) {
  using namespace isles;
  std::string console;
  int code = 0;
  try {
    const WebArgs args = parseArgs(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
    const DataBlocks& data = builtInData();
    switch (args.mode) {
      case WebArgs::Mode::Play: code = play(data, console); break;
      case WebArgs::Mode::Scenario: code = runScenario(args, data, console); break;
      case WebArgs::Mode::TimeDemo: code = runTimedemo(args, data, console); break;
    }
    console = withoutCarriageReturns(console);
  } catch (const Refused& e) {
    console = e.what();
    code = e.exitCode;
  } catch (const std::exception& e) {
    console = std::string("isles: ") + e.what();
    code = 1;
  }
  web_ended(console.c_str(), code);
  return code;
}
