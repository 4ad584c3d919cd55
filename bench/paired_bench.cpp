// Each figure with a target timed in alternation with its floor, iteration by iteration,
// so that both see the same machine: on a shared, noisy host two benchmarks run seconds
// apart can differ by a fifth, their ratio taken this way hardly at all.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_world.h"
#include "host/common/screenshot.h"
#include "game/render/render.h"
#include "game/screens/screens.h"

namespace isles::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t MapViewBytes = 320 * 192;
constexpr size_t PixelCount = size_t{ScreenWidth} * ScreenHeight;

// Counters: floor_ns and subject_ns, the mean time of each, and ratio, subject / floor.
template <class Subject, class Floor>
void alternate(benchmark::State& state, Subject&& subject, Floor&& floor) {
  Clock::duration subjectTime{}, floorTime{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    floor();
    benchmark::ClobberMemory();
    const Clock::time_point t1 = Clock::now();
    subject();
    benchmark::ClobberMemory();
    const Clock::time_point t2 = Clock::now();
    floorTime += t1 - t0;
    subjectTime += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  const double floorNs = std::chrono::duration<double, std::nano>(floorTime).count() / n;
  const double subjectNs = std::chrono::duration<double, std::nano>(subjectTime).count() / n;
  state.counters["floor_ns"] = floorNs;
  state.counters["subject_ns"] = subjectNs;
  state.counters["ratio"] = floorNs > 0 ? subjectNs / floorNs : 0.0;
}

// What a frame cannot avoid: the clear, the map's bytes, the copy to video memory.
class FrameFloor {
 public:
  void operator()() {
    benchmark::DoNotOptimize(frame_->data());
    benchmark::DoNotOptimize(video_->data());
    std::memset(frame_->data(), 0, FrameSize);
    benchmark::ClobberMemory();
    std::memset(frame_->data(), 1, MapViewBytes);
    benchmark::ClobberMemory();
    std::memcpy(video_->data(), frame_->data(), FrameSize);
  }

 private:
  std::unique_ptr<Frame> frame_ = std::make_unique<Frame>();
  std::unique_ptr<std::array<uint8_t, Pc::VideoMemorySize>> video_ =
      std::make_unique<std::array<uint8_t, Pc::VideoMemorySize>>();
};

void BM_PairComposeFrameWorld(benchmark::State& state) {
  Scene scene;
  scene.setFine(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
  FrameFloor floor;
  alternate(state, [&] { composeFrame(scene.game()); }, floor);
}
BENCHMARK(BM_PairComposeFrameWorld)->Args({0, 0})->Args({7, 9});

void BM_PairComposeFrameDungeon(benchmark::State& state) {
  Scene scene;
  scene.enterDungeon(FirstBlockArea, 10, 6);
  scene.setFine(7, 9);
  if (!scene.game().isDark()) {
    state.SkipWithError("the first dungeon of this data is not dark");
    return;
  }
  FrameFloor floor;
  alternate(state, [&] { composeFrame(scene.game()); }, floor);
}
BENCHMARK(BM_PairComposeFrameDungeon);

void BM_PairDrawMap(benchmark::State& state) {
  Scene scene;
  scene.setFine(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
  const auto view = std::make_unique<Frame>();
  alternate(
      state, [&] { drawMap(scene.game()); },
      [&] {
        benchmark::DoNotOptimize(view->data());
        std::memset(view->data(), 1, MapViewBytes);
      });
}
BENCHMARK(BM_PairDrawMap)->Args({0, 0})->Args({7, 9});

void BM_PairWindowConvert(benchmark::State& state) {
  Scene scene;
  scene.setFine(7, 9);
  composeFrame(scene.game());
  WindowPicture picture;
  std::vector<uint32_t> written(PixelCount);
  alternate(
      state, [&] { picture.convert(scene.pc()); },
      [&] {
        benchmark::DoNotOptimize(written.data());
        std::memset(written.data(), 0xFF, PixelCount * sizeof(uint32_t));
      });
}
BENCHMARK(BM_PairWindowConvert);

}  // namespace
}  // namespace isles::bench
