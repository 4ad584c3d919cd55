// SPDX-License-Identifier: MIT
// A game set up for the benchmarks by the real start-up.
#include <stdexcept>

#include "bench_world.h"
#include "game/render/render.h"
#include "game/shell/shell.h"
#include "game/world/world.h"

namespace isles::bench {

void IdleHost::retrace(Pc& pc, uint64_t frame) {
  // Enter, pressed and released, ends the name entry of the start-up.
  constexpr uint8_t EnterDown = 0x1C, EnterUp = 0x9C;
  if (frame == 1) pc.pushKeyByte(EnterDown);
  if (frame == 3) pc.pushKeyByte(EnterUp);
}

Scene::Scene()
    : pc_(std::make_unique<Pc>(host_, std::filesystem::temp_directory_path())),
      game_(std::make_unique<Game>(*pc_, benchData())) {
  startUp(*game_);
  // The Enter release reaches the game's own handler once it is installed.
  for (int i = 0; i < 4; ++i) waitVerticalRetrace(*game_);
}

Scene::~Scene() = default;

void Scene::enterDungeon(uint16_t area, uint16_t x, uint16_t y) {
  Game& g = *game_;
  const BankRef record{Bank::MapBank, g.data.areaTable.at(area)};
  if (!blockAreaFits(g, record)) throw std::runtime_error("area " + std::to_string(area) + " is not block-built");
  g.s.currentArea = area;
  g.s.arrivalX = x;
  g.s.arrivalY = y;
  loadArea(g, buildBlockArea(g, record));
}

void Scene::setFine(uint16_t fineX, uint16_t fineY) {
  game_->s.fineX = fineX;
  game_->s.fineY = fineY;
}

WindowPicture::WindowPicture() : pixels_(size_t{ScreenWidth} * ScreenHeight) {
  scaler_.layOut({0, 0, ScreenWidth, ScreenHeight});
}

void WindowPicture::convert(const Pc& pc) {
  // As the window does at every retrace: the colours follow the DAC, the picture the
  // start address.
  const Colours colours = argbColours(pc.dac());
  pc.displayedPicture(picture_);
  const std::span<uint8_t> image(reinterpret_cast<uint8_t*>(pixels_.data()), pixels_.size() * sizeof(uint32_t));
  scaler_.draw(picture_, colours, image, size_t{ScreenWidth} * sizeof(uint32_t));
}

}  // namespace isles::bench
