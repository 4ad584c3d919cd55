// SPDX-License-Identifier: MIT
// Frame buffers, presentation after the retrace, the palette and its fades.
#include <algorithm>
#include <cstring>

#include "game/render/render.h"

namespace isles {

namespace {
// Carries finished frames and colours to the VGA hardware. Drawing goes into backBuffer, and
// presentFrame copies it to video memory once a retrace has begun. Fades change paletteWork a step
// at a time and load it whole after each retrace, so their length is counted in screen refreshes.
constexpr uint16_t InputStatus1 = 0x3DA;
constexpr uint8_t RetraceBit = 0x08;
constexpr uint16_t DacWriteIndex = 0x3C8;
constexpr uint16_t DacData = 0x3C9;
}  // namespace

void clearFrame(Frame& frame) { std::memset(frame.data(), 0, frame.size()); }

void clearBelowMap(Frame& frame) {
  constexpr size_t MapBytes = size_t{MapView.height} * ScreenWidth;
  std::memset(frame.data() + MapBytes, 0, frame.size() - MapBytes);
}

void copyFrame(Frame& destination, const Frame& source) {
  std::memcpy(destination.data(), source.data(), destination.size());
}

// Without the first wait, two calls close together could both return within one retrace, and a
// fade would run too fast.
void waitVerticalRetrace(Game& g) {
  // Let a retrace already under way end, then catch the start of the next one.
  while (g.pc.in(InputStatus1)&RetraceBit) {
  }
  while (!(g.pc.in(InputStatus1)&RetraceBit)) {
  }
}

void presentFrame(Game& g) {
  waitVerticalRetrace(g);
  std::memcpy(g.pc.videoMemory().data(), g.backBuffer.data(), FrameSize);
}

// The DAC moves on to the next entry after every three components, so one index write serves the
// whole palette.
void loadPalette(Game& g) {
  g.pc.out(DacWriteIndex, 0);
  for (const uint8_t component : g.s.paletteWork) g.pc.out(DacData, component);
}

void setPaletteEntry(Game& g, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  g.pc.out(DacWriteIndex, index);
  g.pc.out(DacData, red);
  g.pc.out(DacData, green);
  g.pc.out(DacData, blue);
}

void resetWorkPalette(Game& g) {
  const auto source = g.data.paletteSource();
  std::copy(source.begin(), source.end(), g.s.paletteWork.begin());
}

void setSeaColours(Game& g) {
  // Each single-entry write is held apart from the timer handler's own.
  constexpr struct { uint8_t index, red, green, blue; } sea[] = {{129, 0, 14, 57}, {128, 0, 28, 63}, {130, 0, 14, 57}};
  for (const auto& e : sea) {
    // An interrupt that wrote the index between these four writes would send the remaining
    // components to another entry.
    g.pc.cli();
    setPaletteEntry(g, e.index, e.red, e.green, e.blue);
    g.pc.sti();
  }
}

// DAC components have 6 bits, so 63 steps bring even the brightest to 0. fadeActive stays set
// until fadeIn ends.
void fadeOut(Game& g, uint16_t steps) {
  g.s.fadeActive = 1;
  for (uint16_t step = 0; step < steps; ++step) {
    for (uint8_t& component : g.s.paletteWork) {
      if (component > 0) --component;
    }
    waitVerticalRetrace(g);
    loadPalette(g);
  }
  g.s.fadedIn = 0;
}

void fadeIn(Game& g, uint16_t steps) {
  const auto source = g.data.paletteSource();
  for (uint16_t step = 0; step < steps; ++step) {
    for (size_t i = 0; i < g.s.paletteWork.size(); ++i) {
      // Counts upwards only, so a component must start at or below its source: from 0, a source of
      // 40 is reached after 40 steps and then holds.
      if (g.s.paletteWork[i] != source[i]) ++g.s.paletteWork[i];
    }
    waitVerticalRetrace(g);
    loadPalette(g);
  }
  g.s.fadedIn = 1;
  g.s.fadeActive = 0;
  setSeaColours(g);
}

}  // namespace isles
