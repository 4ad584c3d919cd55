// isles in the browser. The page calls main with the arguments it made of its address:
//   (none)                        play, paced to the page's clock, saving in /save (the
//                                 browser's storage)
//   --script FILE [--frames N]    play an input script or demo as the headless host does,
//                                 as fast as it goes, then show the state dump; without
//                                 --frames the run ends 70 frames after the last event
//   --frames N                    the same without input
//   --timedemo FILE               play a demo as fast as it goes and show passes per second
// --script-name NAME is what messages call the script (the page's name for it).
#include <emscripten.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_blocks.h"
#include "data/quote.h"
#include "game/game.h"
#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/common/live_host.h"
#include "host/common/play.h"
#include "host/common/screenshot.h"
#include "host/common/state_dump.h"
#include "host/web/page.h"
#include "host/web/picture.h"
#include "host/web/web_host.h"

namespace isles {

namespace {

constexpr int BadInput = 2;
constexpr const char* SaveFolder = "/save";        // mounted on the browser's storage before main
constexpr const char* ScenarioFolder = "/scenario";  // a scenario saves in memory, as in a fresh folder
// A run as fast as it goes gives the browser a turn this often, so that the page stays
// alive and shows how far it has come.
constexpr double YieldEveryMs = 50.0;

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
};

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
      const std::string_view v = value();
      uint64_t n = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (v.empty() || ec != std::errc{} || end != v.data() + v.size()) {
        throw Refused("isles: --frames needs a whole number of frames, not " + quotedValue(v), BadInput);
      }
      a.frames = n;
    } else {
      throw Refused("isles: unknown option " + quotedValue(name), BadInput);
    }
  }
  if (a.mode == WebArgs::Mode::TimeDemo && a.frames) {
    throw Refused("isles: a timedemo plays its demo to the end; it takes no frame count", BadInput);
  }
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

void showPicture(const Screenshot& shot) {
  static Rgba rgba{};
  toRgba(shot, rgba);
  web_present(rgba.data(), 0);
}

std::string seconds(double ms) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.4g", ms / 1000.0);
  return text.data();
}

// A scripted run or a timedemo: the headless host, as fast as the game goes, with a turn
// for the browser now and then (which changes nothing in the run: virtual time does not
// move while the browser has its turn).
int runFast(const WebArgs& args, const DataBlocks& data, std::string& console) {
  std::vector<ScriptEvent> events;
  if (!args.script.empty()) {
    try {
      const InputScript script = parseInputScript(readScriptText(args.script), args.scriptName);
      checkDemoData(script, data.hash(), args.scriptName);
      events = script.events;
    } catch (const ScriptError& e) {
      throw Refused(std::string("isles: ") + e.what(), BadInput);
    }
  }
  const uint64_t limit = args.frames ? *args.frames : defaultFrameLimit(events);

  double lastTurnMs = emscripten_get_now();
  double turnsMs = 0;
  const RetraceObserver giveTurns = [&](const Pc& pc, uint64_t) {
    const double now = emscripten_get_now();
    if (now - lastTurnMs < YieldEveryMs) return;
    showPicture(captureScreen(pc));
    web_yield();
    lastTurnMs = emscripten_get_now();
    turnsMs += lastTurnMs - now;
  };
  HeadlessHost host(std::move(events), limit, giveTurns, [&](std::string_view text) { console += text; });
  std::filesystem::create_directories(ScenarioFolder);
  Pc pc(host, ScenarioFolder);
  const auto game = std::make_unique<Game>(pc, data);

  const double started = emscripten_get_now();
  const PlayEnd end = playGame(*game);
  const double elapsedMs = emscripten_get_now() - started - turnsMs;

  // The picture as --screenshot writes it.
  showPicture(captureScreen(pc));
  if (args.mode == WebArgs::Mode::TimeDemo) {
    const uint64_t frames = pc.frame().value_or(0);
    const double rate = elapsedMs > 0 ? static_cast<double>(frames) * 1000.0 / elapsedMs : 0.0;
    std::array<char, 32> rateText{};
    std::snprintf(rateText.data(), rateText.size(), "%.0f", rate);
    web_set_timedemo(("timedemo: " + std::to_string(frames) + " frames in " + seconds(elapsedMs) + " s: " +
                      rateText.data() + " passes per second (and " + seconds(turnsMs) +
                      " s given to the page between them)")
                         .c_str());
  } else {
    web_set_dump(stateDump(game->s, pc).dump(2).c_str());
  }
  return end.exitCode.value_or(0);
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
  WebHost host(std::move(setup));
  Pc pc(host, SaveFolder);
  const auto game = std::make_unique<Game>(pc, data);
  current = game.get();
  const PlayEnd end = playGame(*game);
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
    code = args.mode == WebArgs::Mode::Play ? play(data, console) : runFast(args, data, console);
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
