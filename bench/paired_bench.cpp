// SPDX-License-Identifier: MIT
// Each figure with a target timed in alternation with its floor (paired.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_world.h"
#include "game/render/render.h"
#include "game/screens/screens.h"
#include "paired.h"

namespace isles::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t PixelCount = size_t{ScreenWidth} * ScreenHeight;

void BM_PairComposeFrameWorld(benchmark::State& state) {
  Scene scene;
  scene.setFine(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
  FrameFloor floor;
  alternate<Clock>(
      state, [&] { composeFrame(scene.game()); }, floor);
}
BENCHMARK(BM_PairComposeFrameWorld)->Args({0, 0})->Args({7, 9})->Args({8, 0})->Args({15, 15});

void enterDarkDungeon(benchmark::State& state, Scene& scene) {
  scene.enterDungeon(FirstBlockArea, 10, 6);
  if (!scene.game().isDark()) state.SkipWithError("the first dungeon of this data is not dark");
}

void BM_PairComposeFrameDungeon(benchmark::State& state) {
  Scene scene;
  enterDarkDungeon(state, scene);
  scene.setFine(7, 9);
  FrameFloor floor;
  if (!state.error_occurred())
    alternate<Clock>(
        state, [&] { composeFrame(scene.game()); }, floor);
}
BENCHMARK(BM_PairComposeFrameDungeon);

// composeFrame at each of the 256 fine offsets in turn, each pass beside a floor. Per
// offset, the median of its passes against the median of all floors (the offsets take
// turns, so every offset's passes and the floors share the same moments, and the floor,
// the same at every offset, has the most samples this way); counters: ratio_max, the worst
// offset's ratio, at worst_fine_x and worst_fine_y; ratio, all passes against all floors.
void sweepFineOffsets(benchmark::State& state, Scene& scene) {
  constexpr unsigned Offsets = 256;
  std::array<std::vector<double>, Offsets> subject, floorTimes;
  FrameFloor floor;
  unsigned next = 0;
  for (auto _ : state) {
    const unsigned offset = next++ % Offsets;
    scene.setFine(static_cast<uint16_t>(offset % 16), static_cast<uint16_t>(offset / 16));
    const Clock::time_point t0 = Clock::now();
    floor();
    benchmark::ClobberMemory();
    const Clock::time_point t1 = Clock::now();
    composeFrame(scene.game());
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    floorTimes[offset].push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    subject[offset].push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> floors;
  double subjectSum = 0, floorSum = 0;
  for (unsigned i = 0; i < Offsets; ++i) {
    for (const double t : subject[i]) subjectSum += t;
    for (const double t : floorTimes[i]) floorSum += t;
    floors.insert(floors.end(), floorTimes[i].begin(), floorTimes[i].end());
  }
  const double floorMedian = floors.empty() ? 0.0 : median(floors);
  double worst = 0;
  unsigned worstOffset = 0;
  for (unsigned i = 0; i < Offsets; ++i) {
    if (subject[i].empty() || floorMedian <= 0) continue;
    const double ratio = median(subject[i]) / floorMedian;
    if (ratio > worst) {
      worst = ratio;
      worstOffset = i;
    }
  }
  state.counters["ratio_max"] = worst;
  state.counters["worst_fine_x"] = worstOffset % 16;
  state.counters["worst_fine_y"] = worstOffset / 16;
  state.counters["ratio"] = floorSum > 0 ? subjectSum / floorSum : 0.0;
}

void BM_PairComposeFrameWorldEveryFine(benchmark::State& state) {
  Scene scene;
  sweepFineOffsets(state, scene);
}
// Enough passes for every offset to have a hundred or more.
BENCHMARK(BM_PairComposeFrameWorldEveryFine)->MinTime(1.0);

void BM_PairComposeFrameDungeonEveryFine(benchmark::State& state) {
  Scene scene;
  enterDarkDungeon(state, scene);
  if (!state.error_occurred()) sweepFineOffsets(state, scene);
}
BENCHMARK(BM_PairComposeFrameDungeonEveryFine)->MinTime(1.0);

void BM_PairDrawMap(benchmark::State& state) {
  Scene scene;
  scene.setFine(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
  const auto view = std::make_unique<AlignedFrame>();
  alternate<Clock>(
      state, [&] { drawMap(scene.game()); },
      [&] {
        benchmark::DoNotOptimize(view->data());
        std::memset(view->data(), 1, FrameFloor::MapViewBytes);
      });
}
BENCHMARK(BM_PairDrawMap)->Args({0, 0})->Args({7, 9});

// drawMap with the processor's widest stores against 16 bytes a store (the floor here),
// over all 256 fine offsets in turn. Counters as alternate's; `widest`, 32 when the
// processor has wider stores, else 16 (the two the same code).
void BM_PairDrawMapWidestAgainstNarrow(benchmark::State& state) {
  Scene scene;
  unsigned next = 0;
  alternate<Clock>(
      state,
      [&] {
        const unsigned offset = next++ % 256;
        scene.setFine(static_cast<uint16_t>(offset % 16), static_cast<uint16_t>(offset / 16));
        drawMapWithin(scene.game(), MapView, widestMapStores());
      },
      [&] { drawMapWithin(scene.game(), MapView, MapStores::Narrow); });
  state.counters["widest"] = widestMapStores() == MapStores::Wide ? 32 : 16;
}
BENCHMARK(BM_PairDrawMapWidestAgainstNarrow);

void BM_PairWindowConvert(benchmark::State& state) {
  Scene scene;
  scene.setFine(7, 9);
  composeFrame(scene.game());
  WindowPicture picture;
  std::vector<uint32_t> written(PixelCount);
  alternate<Clock>(
      state, [&] { picture.convert(scene.pc()); },
      [&] {
        benchmark::DoNotOptimize(written.data());
        std::memset(written.data(), 0xFF, PixelCount * sizeof(uint32_t));
      });
}
BENCHMARK(BM_PairWindowConvert);

}  // namespace
}  // namespace isles::bench
