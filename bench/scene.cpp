// A game set up for the benchmarks without the name entry.
#include <stdexcept>

#include "bench_world.h"
#include "render/render.h"
#include "shell/shell.h"
#include "world/world.h"

namespace isles::bench {

Scene::Scene()
    : pc_(std::make_unique<Pc>(host_, std::filesystem::temp_directory_path())),
      game_(std::make_unique<Game>(*pc_, benchData())) {
  Game& g = *game_;
  GameState& s = g.s;
  s.health = 2;
  s.maxHealth = 4;
  s.arrivalX = 111;
  s.arrivalY = 112;
  loadArea(g, {Bank::MapBank, g.data.worldMapOffset});
  g.pc.biosSetMode(0x13);
  resetWorkPalette(g);
  loadPalette(g);
  setSeaColours(g);
  installKeyboardHandler(g);
  installTimerHandler(g);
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

}  // namespace isles::bench
