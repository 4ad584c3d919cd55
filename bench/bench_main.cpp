// SPDX-License-Identifier: MIT
// isles_bench: the Google Benchmark runner, plus `--script FILE`, which adds a run of the
// whole game over that input script, as --timedemo plays it but inside this process, so
// its time per pass can be set against composeFrame's from the same run: alone, and in
// alternation with composeFrame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_world.h"
#include "game/screens/screens.h"
#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/common/play.h"
#include "paired.h"

namespace isles::bench {
namespace {

// Start-up, the name entry and every pass of the script on the headless host, as
// --timedemo runs it; the passes are the retraces the PC counted.
uint64_t playScript(const std::vector<ScriptEvent>& events, uint64_t limit) {
  HeadlessHost host(events, limit);
  Pc pc(host, std::filesystem::temp_directory_path());
  const auto game = std::make_unique<Game>(pc, benchData());
  // A demo may end with a confirmed quit: its passes count all the same.
  playGame(*game);
  return pc.frame().value_or(0);
}

void mainLoopOverScript(benchmark::State& state, const std::vector<ScriptEvent>& events) {
  const uint64_t limit = defaultFrameLimit(events);
  uint64_t frames = 0;
  for (auto _ : state) frames = playScript(events, limit);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["passes_per_second"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}

// A pass of the script against a composeFrame on the world map at fine offset (0, 0),
// the whole script and a batch of frames in alternation, in the thread's CPU time.
// Counters: pass_ns, compose_ns and ratio, a pass over a composeFrame.
void mainLoopPassPaired(benchmark::State& state, const std::vector<ScriptEvent>& events) {
  constexpr unsigned Batch = 4096;
  const uint64_t limit = defaultFrameLimit(events);
  Scene scene;
  uint64_t frames = 0;
  alternate<ThreadCpuClock>(
      state, [&] { frames = playScript(events, limit); },
      [&] {
        for (unsigned i = 0; i < Batch; ++i) composeFrame(scene.game());
      });
  const double passNs = state.counters["subject_ns"] / static_cast<double>(std::max<uint64_t>(frames, 1));
  const double composeNs = state.counters["floor_ns"] / Batch;
  state.counters.erase("subject_ns");
  state.counters.erase("floor_ns");
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["pass_ns"] = passNs;
  state.counters["compose_ns"] = composeNs;
  state.counters["ratio"] = composeNs > 0 ? passNs / composeNs : 0.0;
}

}  // namespace
}  // namespace isles::bench

int main(int argc, char** argv) {
  // Take --script FILE / --script=FILE out before the library sees the arguments.
  std::vector<char*> args;
  std::string script;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--script" && i + 1 < argc) {
      script = argv[++i];
    } else if (a.starts_with("--script=")) {
      script = std::string(a.substr(9));
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  std::vector<isles::ScriptEvent> events;
  if (!script.empty()) {
    try {
      events = isles::readInputScript(script).events;
    } catch (const isles::ScriptError& e) {
      std::cerr << "isles_bench: " << e.what() << '\n';
      return 2;
    }
    benchmark::RegisterBenchmark("BM_MainLoopOverScript", isles::bench::mainLoopOverScript, events)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PairMainLoopPass", isles::bench::mainLoopPassPaired, events)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  benchmark::AddCustomContext("data", isles::bench::benchDataName());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
