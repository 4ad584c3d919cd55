// SPDX-License-Identifier: MIT
// The window host's conversion of what the display shows into 32-bit pixels, against
// writing the 256000 bytes of those pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_world.h"
#include "game/render/render.h"
#include "game/screens/screens.h"
#include "host/common/screenshot.h"

namespace isles::bench {
namespace {

constexpr size_t PixelCount = size_t{ScreenWidth} * ScreenHeight;
constexpr size_t PixelBytes = PixelCount * sizeof(uint32_t);

void BM_FloorWritePixels(benchmark::State& state) {
  std::vector<uint32_t> pixels(PixelCount);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pixels.data());
    std::memset(pixels.data(), 0xFF, PixelBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PixelBytes));
}
BENCHMARK(BM_FloorWritePixels);

// The least a conversion does: one table look-up a pixel, from a picture already in
// place, with no mode test and no start address.
void BM_PlainLookUp(benchmark::State& state) {
  Scene scene;
  scene.setFine(7, 9);
  composeFrame(scene.game());
  const std::vector<uint8_t> picture(scene.game().backBuffer.begin(), scene.game().backBuffer.end());
  std::vector<uint32_t> colours(256);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010101u);
  std::vector<uint32_t> pixels(PixelCount);
  for (auto _ : state) {
    benchmark::DoNotOptimize(colours.data());
    for (size_t i = 0; i < PixelCount; ++i) pixels[i] = colours[picture[i]];
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PixelBytes));
}
BENCHMARK(BM_PlainLookUp);

// A frame of the world in video memory, as the window shows it at a retrace.
void BM_WindowConvert(benchmark::State& state) {
  Scene scene;
  scene.setFine(7, 9);
  composeFrame(scene.game());
  WindowPicture picture;
  for (auto _ : state) {
    picture.convert(scene.pc());
    benchmark::DoNotOptimize(picture.pixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PixelBytes));
}
BENCHMARK(BM_WindowConvert);

}  // namespace
}  // namespace isles::bench
