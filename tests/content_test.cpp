// The built-in world, checked by walking the game's own rules over the packed data: from
// the start with nothing, every item can be obtained and every area entered and left.
#include <gtest/gtest.h>

#include <bitset>
#include <deque>
#include <set>
#include <sstream>

#include "fixture.h"
#include "game/world/world.h"

namespace isles::test {
namespace {

constexpr uint8_t HomeSpell = 18;

// One area as the game sees it once loaded: blocks and characters in the map as the
// solid tiles they are.
struct AreaView {
  uint16_t area = 0, width = 0, height = 0;
  std::vector<uint8_t> tiles;
  std::vector<ExitRecord> exits;
  std::vector<LockRecord> locks;
  std::vector<BlockRecord> blocks;
  bool present = false;
  uint8_t at(int x, int y) const { return tiles[static_cast<size_t>(y) * width + x]; }
};

std::vector<uint16_t> playableAreas() {
  std::vector<uint16_t> areas;
  for (uint16_t a = 0; a <= 22; ++a) areas.push_back(a);
  areas.push_back(30);
  areas.push_back(31);
  return areas;
}

AreaView loadView(Game& g, uint16_t area) {
  g.s.arrivalX = 0;
  g.s.arrivalY = 0;
  BankRef record{Bank::MapBank, area == 0 ? g.data.worldMapOffset : g.data.areaTable[area]};
  if (area >= FirstBlockArea) record = buildBlockArea(g, record);
  g.s.currentArea = area;
  loadArea(g, record);
  AreaView v;
  v.area = area;
  v.width = g.s.mapWidth;
  v.height = g.s.mapHeight;
  v.present = true;
  for (uint16_t y = 0; y < v.height; ++y) {
    for (uint16_t x = 0; x < v.width; ++x) v.tiles.push_back(g.map(x, y));
  }
  v.exits.assign(g.s.exitList.begin(), g.s.exitList.begin() + g.s.exitCount);
  v.locks.assign(g.s.lockList.begin(), g.s.lockList.begin() + g.s.lockCount);
  v.blocks.assign(g.s.blockList.begin(), g.s.blockList.begin() + g.s.blockCount);
  return v;
}

// The walk over the rules, to a fixpoint: items and opened locks only ever grow.
class World {
 public:
  explicit World(GameFixture& f) {
    views_.resize(32);
    for (const uint16_t a : playableAreas()) views_[a] = loadView(*f.game, a);
    opened_.resize(32);
    for (const uint16_t a : playableAreas()) opened_[a].assign(views_[a].locks.size(), false);
    reached_.resize(32);
    entries_.resize(32);
    for (const uint16_t a : playableAreas()) reached_[a].assign(views_[a].tiles.size(), false);
    shipX_ = f.game->s.shipX;
    shipY_ = f.game->s.shipY;
    // The program moors the ship there at start-up: a tile the hero can step on.
    views_[0].tiles[static_cast<size_t>(shipY_) * views_[0].width + shipX_] = ShipTile;
  }

  // Locks that never opened, as "area a lock (x, y)".
  std::vector<std::string> closedLocks() const {
    std::vector<std::string> out;
    for (const uint16_t a : playableAreas()) {
      for (size_t i = 0; i < views_[a].locks.size(); ++i) {
        if (!opened_[a][i]) {
          out.push_back("area " + std::to_string(a) + " lock (" + std::to_string(views_[a].locks[i].x) + "," +
                        std::to_string(views_[a].locks[i].y) + ")");
        }
      }
    }
    return out;
  }

  void solve() {
    addEntry(0, 111, 112);
    bool changed = true;
    while (changed) {
      changed = false;
      for (const uint16_t a : playableAreas()) changed |= flood(a);
      for (const uint16_t a : playableAreas()) changed |= act(a);
    }
  }

  std::bitset<22> items;
  std::vector<std::string> problems;

  bool entered(uint16_t area) const { return !entries_[area].empty(); }
  bool leavable(uint16_t area) const {
    if (items[HomeSpell]) return true;
    const AreaView& v = views_[area];
    for (const ExitRecord& e : v.exits) {
      if (e.area != area && reached_[area][static_cast<size_t>(e.y) * v.width + e.x]) return true;
    }
    return false;
  }
  const std::vector<AreaView>& views() const { return views_; }

 private:
  // The tile as it stands now: an opened lock shows its open tile.
  uint8_t tile(uint16_t area, int x, int y) const {
    const AreaView& v = views_[area];
    for (size_t i = 0; i < v.locks.size(); ++i) {
      if (opened_[area][i] && v.locks[i].x == x && v.locks[i].y == y) return v.locks[i].openTile;
    }
    return v.at(x, y);
  }
  bool walkable(uint16_t area, int x, int y) const { return tile(area, x, y) < FirstSolidTile; }

  void addEntry(uint16_t area, uint16_t x, uint16_t y) { entries_[area].insert({x, y}); }

  // Flood fill on foot from every known entry, around the wrap seams.
  bool flood(uint16_t area) {
    const AreaView& v = views_[area];
    std::vector<bool>& seen = reached_[area];
    std::deque<std::pair<int, int>> queue;
    for (const auto& [x, y] : entries_[area]) {
      if (walkable(area, x, y) && !seen[static_cast<size_t>(y) * v.width + x]) {
        seen[static_cast<size_t>(y) * v.width + x] = true;
        queue.emplace_back(x, y);
      }
    }
    // Anything reached before may spread further once a lock has opened.
    for (size_t i = 0; i < seen.size(); ++i) {
      if (seen[i]) queue.emplace_back(static_cast<int>(i % v.width), static_cast<int>(i / v.width));
    }
    bool grew = false;
    while (!queue.empty()) {
      const auto [x, y] = queue.front();
      queue.pop_front();
      const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      // Stepping onto an exit takes it: the walk goes on from its arrival tile instead.
      if (isExit(area, x, y)) continue;
      for (const auto& d : steps) {
        const int nx = (x + d[0] + v.width) % v.width, ny = (y + d[1] + v.height) % v.height;
        const size_t i = static_cast<size_t>(ny) * v.width + nx;
        if (!seen[i] && walkable(area, nx, ny)) {
          seen[i] = true;
          grew = true;
          queue.emplace_back(nx, ny);
        }
      }
    }
    return grew;
  }

  bool isExit(uint16_t area, int x, int y) const {
    for (const ExitRecord& e : views_[area].exits) {
      if (e.x == x && e.y == y) return true;
    }
    return false;
  }

  bool reached(uint16_t area, int x, int y) const {
    const AreaView& v = views_[area];
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) return false;
    return reached_[area][static_cast<size_t>(y) * v.width + x];
  }

  // The hero faces (lx, ly) from these tiles, aligned along the facing axis: the tile
  // ahead and the one beside it towards +x or +y (plain sums, no wrap).
  bool canFace(uint16_t area, int lx, int ly) const {
    return reached(area, lx, ly + 1) || reached(area, lx - 1, ly + 1) ||  // facing up
           reached(area, lx, ly - 1) || reached(area, lx - 1, ly - 1) ||  // facing down
           reached(area, lx + 1, ly) || reached(area, lx + 1, ly - 1) ||  // facing left
           reached(area, lx - 1, ly) || reached(area, lx - 1, ly - 1);    // facing right
  }

  // Pushes a block up to three times in one direction, as far as the way beyond is free,
  // and keeps the pushes only if they let the hero reach more: blocks that must be pushed
  // out of the way are puzzles, not walls.
  bool push(uint16_t area) {
    AreaView& v = views_[area];
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (size_t i = 0; i < v.blocks.size(); ++i) {
      for (const auto& d : steps) {
        const AreaView before = v;
        const std::vector<bool> reachedBefore = reached_[area];
        bool grew = false;
        for (int k = 0; k < 3 && !grew; ++k) {
          BlockRecord& b = v.blocks[i];
          const int hx = b.x - d[0], hy = b.y - d[1];  // where the hero stands: not across a seam
          const int nx = (b.x + d[0] + v.width) % v.width, ny = (b.y + d[1] + v.height) % v.height;
          if (!reached(area, hx, hy) || !walkable(area, nx, ny)) break;
          v.tiles[static_cast<size_t>(b.y) * v.width + b.x] = b.underTile;
          b.underTile = v.at(nx, ny);
          v.tiles[static_cast<size_t>(ny) * v.width + nx] = b.tile;
          b.x = static_cast<uint16_t>(nx);
          b.y = static_cast<uint16_t>(ny);
          reached_[area][static_cast<size_t>(ny) * v.width + nx] = false;
          grew = flood(area);
        }
        if (grew) return true;
        v = before;
        reached_[area] = reachedBefore;
      }
    }
    return false;
  }

  bool act(uint16_t area) {
    bool changed = push(area);
    const AreaView& v = views_[area];
    for (size_t i = 0; i < v.locks.size(); ++i) {
      const LockRecord& l = v.locks[i];
      if (opened_[area][i] || !canFace(area, l.x, l.y)) continue;
      if (l.requiredItem != 0 && !items[l.requiredItem]) continue;
      opened_[area][i] = true;
      changed = true;
      if (l.rewardItem != 0 && l.rewardItem != HeartItem) items[l.rewardItem] = true;
      if (l.rewardItem == HeartItem) ++hearts;
    }
    for (const ExitRecord& e : v.exits) {
      if (!reached(area, e.x, e.y)) continue;
      if (e.area >= FirstBlockArea && !items[TorchItem]) continue;
      const size_t before = entries_[e.area].size();
      addEntry(e.area, e.arrivalX, e.arrivalY);
      changed |= entries_[e.area].size() != before;
    }
    if (items[HomeSpell]) {
      const size_t before = entries_[0].size();
      addEntry(0, 111, 112);
      changed |= entries_[0].size() != before;
    }
    // The ship: with the engine, from its mooring over connected water to every pier
    // beside that water on the left or right.
    if (area == 0 && items[EngineItem] && reached(0, shipX_, shipY_) && !sailed_) {
      sailed_ = true;
      changed = true;
      std::vector<bool> sea(v.tiles.size(), false);
      std::deque<std::pair<int, int>> queue{{shipX_, shipY_}};
      sea[static_cast<size_t>(shipY_) * v.width + shipX_] = true;
      while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (const int dx : {-1, 1}) {
          const int px = (x + dx + v.width) % v.width;
          if (tile(0, px, y) == PierTile) addEntry(0, static_cast<uint16_t>(px), static_cast<uint16_t>(y));
        }
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : steps) {
          const int nx = (x + d[0] + v.width) % v.width, ny = (y + d[1] + v.height) % v.height;
          const size_t i = static_cast<size_t>(ny) * v.width + nx;
          if (!sea[i] && tile(0, nx, ny) == WaterTile) {
            sea[i] = true;
            queue.emplace_back(nx, ny);
          }
        }
      }
    }
    return changed;
  }

 public:
  int hearts = 0;

 private:
  std::vector<AreaView> views_;
  std::vector<std::vector<bool>> opened_;
  std::vector<std::vector<bool>> reached_;
  std::vector<std::set<std::pair<uint16_t, uint16_t>>> entries_;
  bool sailed_ = false;
  uint16_t shipX_ = 0, shipY_ = 0;
};

class BuiltInWorld : public ::testing::Test {
 protected:
  BuiltInWorld() {
    fixture = std::make_unique<GameFixture>();
    fixture->data = builtInData();
    fixture->game = std::make_unique<Game>(*fixture->pc, fixture->data);
    fixture->game->s.shipX = 29;
    fixture->game->s.shipY = 102;
  }
  std::unique_ptr<GameFixture> fixture;
};

TEST_F(BuiltInWorld, EveryItemCanBeObtainedAndEveryAreaEnteredAndLeft) {
  World world(*fixture);
  world.solve();
  std::ostringstream missing;
  for (uint8_t k = 1; k <= 20; ++k) {
    if (!world.items[k]) missing << " item " << int(k);
  }
  if (world.hearts == 0) missing << " item 21 (no extra heart reachable)";
  for (const uint16_t a : playableAreas()) {
    if (!world.entered(a)) missing << " area " << a << " (never entered)";
    else if (!world.leavable(a)) missing << " area " << a << " (no way out)";
  }
  EXPECT_EQ(missing.str(), "") << "unreachable:" << missing.str();
  std::string closed;
  for (const std::string& l : world.closedLocks()) closed += " " + l;
  EXPECT_EQ(closed, "") << "locks that can never be opened:" << closed;
}

TEST_F(BuiltInWorld, ExitsArriveOnWalkableTilesThatAreNotExits) {
  World world(*fixture);
  std::ostringstream bad;
  for (const uint16_t a : playableAreas()) {
    for (const ExitRecord& e : world.views()[a].exits) {
      const AreaView& to = world.views()[e.area];
      if (!to.present || e.arrivalX >= to.width || e.arrivalY >= to.height) {
        bad << " area " << a << " exit at (" << e.x << "," << e.y << ") arrives outside area " << e.area;
        continue;
      }
      if (to.at(e.arrivalX, e.arrivalY) >= FirstSolidTile) {
        bad << " area " << a << " exit at (" << e.x << "," << e.y << ") arrives on solid tile "
            << int(to.at(e.arrivalX, e.arrivalY)) << " in area " << e.area;
      }
      for (const ExitRecord& other : to.exits) {
        if (other.x == e.arrivalX && other.y == e.arrivalY) {
          bad << " area " << a << " exit at (" << e.x << "," << e.y << ") arrives on an exit of area " << e.area;
        }
      }
      // A refused entry into a dark area steps the hero one tile down.
      if (e.area >= FirstBlockArea) {
        const AreaView& here = world.views()[a];
        const uint16_t below = static_cast<uint16_t>((e.y + 1) % here.height);
        if (here.at(e.x, below) >= FirstSolidTile) bad << " area " << a << " dungeon entrance (" << e.x << "," << e.y << ") has no free tile below";
      }
    }
  }
  EXPECT_EQ(bad.str(), "");
}

TEST_F(BuiltInWorld, TheStartAndTheShip) {
  World world(*fixture);
  const AreaView& w = world.views()[0];
  EXPECT_EQ(w.width, 230);
  EXPECT_EQ(w.height, 150);
  EXPECT_LT(w.at(111, 112), FirstSolidTile);
  const uint8_t* stored = fixture->data.mapBank.data() + fixture->data.worldMapOffset + 4;
  EXPECT_EQ(stored[102 * 230 + 29], WaterTile) << "the program moors the ship on water";
  EXPECT_TRUE(w.at(28, 102) == PierTile || w.at(30, 102) == PierTile);
}

}  // namespace
}  // namespace isles::test
