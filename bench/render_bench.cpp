// SPDX-License-Identifier: MIT
// The frame composition against the memory traffic it cannot avoid: a frame cleared, the
// map's 61440 bytes written and the frame copied to video memory.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

#include "bench_world.h"
#include "game/render/render.h"
#include "game/screens/screens.h"
#include "paired.h"
#include "support/map_reference.h"

namespace isles::bench {
namespace {

constexpr size_t MapViewBytes = FrameFloor::MapViewBytes;

void setBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// ---- the floor ----

void BM_FloorClearFrame(benchmark::State& state) {
  const auto frame = std::make_unique<AlignedFrame>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame->data());
    std::memset(frame->data(), 0, FrameSize);
    benchmark::ClobberMemory();
  }
  setBytes(state, FrameSize);
}
BENCHMARK(BM_FloorClearFrame);

void BM_FloorWriteMapView(benchmark::State& state) {
  const auto frame = std::make_unique<AlignedFrame>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame->data());
    std::memset(frame->data(), 1, MapViewBytes);
    benchmark::ClobberMemory();
  }
  setBytes(state, MapViewBytes);
}
BENCHMARK(BM_FloorWriteMapView);

void BM_FloorCopyFrame(benchmark::State& state) {
  const auto source = std::make_unique<AlignedFrame>();
  const auto video = std::make_unique<AlignedVideo>();
  source->bytes.fill(3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(source->data());
    benchmark::DoNotOptimize(video->data());
    std::memcpy(video->data(), source->data(), FrameSize);
    benchmark::ClobberMemory();
  }
  setBytes(state, FrameSize);
}
BENCHMARK(BM_FloorCopyFrame);

// The three together, in the order a frame does them: what composeFrame is held to.
void BM_FloorFrame(benchmark::State& state) {
  const auto frame = std::make_unique<AlignedFrame>();
  const auto video = std::make_unique<AlignedVideo>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame->data());
    benchmark::DoNotOptimize(video->data());
    std::memset(frame->data(), 0, FrameSize);
    benchmark::ClobberMemory();
    std::memset(frame->data(), 1, MapViewBytes);
    benchmark::ClobberMemory();
    std::memcpy(video->data(), frame->data(), FrameSize);
    benchmark::ClobberMemory();
  }
  setBytes(state, 2 * FrameSize + MapViewBytes);
}
BENCHMARK(BM_FloorFrame);

// ---- the renderer ----

// composeFrame on the world map at fine offset (fineX, fineY): the strip below the map
// cleared, the map, hero, hearts and the present with its retrace wait in the PC model.
void BM_ComposeFrameWorld(benchmark::State& state) {
  Scene scene;
  scene.setFine(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
  Game& g = scene.game();
  for (auto _ : state) {
    composeFrame(g);
    benchmark::DoNotOptimize(scene.pc().videoMemory().data());
  }
  setBytes(state, 2 * FrameSize + MapViewBytes);
}
BENCHMARK(BM_ComposeFrameWorld)->Args({0, 0})->Args({7, 9});

// composeFrame in the first dungeon: only the lit window of the map drawn, and the
// darkness blacking out the rest in place.
void BM_ComposeFrameDungeon(benchmark::State& state) {
  Scene scene;
  scene.enterDungeon(FirstBlockArea, 10, 6);
  scene.setFine(7, 9);
  Game& g = scene.game();
  if (!g.isDark()) {
    state.SkipWithError("the first dungeon of this data is not dark");
    return;
  }
  for (auto _ : state) {
    composeFrame(g);
    benchmark::DoNotOptimize(scene.pc().videoMemory().data());
  }
  setBytes(state, 2 * FrameSize + MapViewBytes);
}
BENCHMARK(BM_ComposeFrameDungeon);

void BM_DrawMap(benchmark::State& state) {
  Scene scene;
  scene.setFine(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
  Game& g = scene.game();
  for (auto _ : state) {
    drawMap(g);
    benchmark::DoNotOptimize(g.backBuffer.data());
    benchmark::ClobberMemory();
  }
  setBytes(state, MapViewBytes);
}
BENCHMARK(BM_DrawMap)->Args({0, 0})->Args({7, 9});

// The darkness alone: the lit window masked and everything else blacked out, in place.
void BM_DrawDarkness(benchmark::State& state) {
  Scene scene;
  Game& g = scene.game();
  drawMap(g);
  for (auto _ : state) {
    drawDarkness(g);
    benchmark::DoNotOptimize(g.backBuffer.data());
    benchmark::ClobberMemory();
  }
  setBytes(state, FrameSize);
}
BENCHMARK(BM_DrawDarkness);

// The map inside the darkness's lit window only: what a dark frame draws of it.
void BM_DrawMapLit(benchmark::State& state) {
  Scene scene;
  scene.setFine(7, 9);
  Game& g = scene.game();
  for (auto _ : state) {
    drawMapWithin(g, LitWindow);
    benchmark::DoNotOptimize(g.backBuffer.data());
    benchmark::ClobberMemory();
  }
  setBytes(state, size_t{LitWindow.width} * LitWindow.height);
}
BENCHMARK(BM_DrawMapLit);

// Every pixel from the wrap formula: the renderer the tests hold drawMap to.
void BM_DrawMapReference(benchmark::State& state) {
  Scene scene;
  scene.setFine(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)));
  Game& g = scene.game();
  for (auto _ : state) {
    test::drawMapReference(g, g.backBuffer);
    benchmark::DoNotOptimize(g.backBuffer.data());
    benchmark::ClobberMemory();
  }
  setBytes(state, MapViewBytes);
}
BENCHMARK(BM_DrawMapReference)->Args({0, 0})->Args({7, 9});

}  // namespace
}  // namespace isles::bench
