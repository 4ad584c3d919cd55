// SPDX-License-Identifier: MIT
// The data the benchmarks run on, and a game set up on it the way start-up leaves it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/window/window_scaler.h"
#include "pc/pc.h"

namespace isles::bench {

// The data built into the executable.
const DataBlocks& benchData();
// What benchData() is, for the report.
std::string benchDataName();

// A host that never ends the run and, once the name has been entered, does nothing at a
// retrace: what remains of a frame is the game's own work and the PC model's.
class IdleHost final : public Host {
 public:
  void retrace(Pc& pc, uint64_t frame) override;
};

// A game past the real start-up, the name answered with Enter: mode 13h, the palette with
// the sea colours, both handlers installed, the world map loaded with the hero on the
// start tile.
class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Makes block-built area `area` (a dungeon) current, hero on its tile (x, y).
  void enterDungeon(uint16_t area, uint16_t x, uint16_t y);
  void setFine(uint16_t fineX, uint16_t fineY);

  Game& game() { return *game_; }
  Pc& pc() { return *pc_; }

 private:
  IdleHost host_;
  std::unique_ptr<Pc> pc_;
  std::unique_ptr<Game> game_;
};

// The window's picture path at one enlargement (320x200 into an image of that size):
// what the display shows, through the DAC's colours, by the window's own scaler.
class WindowPicture {
 public:
  WindowPicture();
  void convert(const Pc& pc);
  const uint32_t* pixels() const { return pixels_.data(); }

 private:
  PictureScaler scaler_;
  Picture picture_{};
  std::vector<uint32_t> pixels_;
};

}  // namespace isles::bench
