// SPDX-License-Identifier: MIT
#include "support/content_check.h"

#include <bitset>
#include <deque>
#include <memory>
#include <set>

#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

constexpr uint8_t HomeSpell = 18;
constexpr uint16_t ShipStartX = 29, ShipStartY = 102;  // where the program moors the ship at start-up

// A game over `data`, only to load its areas with the game's own loader.
struct LoadedGame {
  explicit LoadedGame(const DataBlocks& data) {
    fixture.data = data;
    fixture.game = std::make_unique<Game>(*fixture.pc, fixture.data);
  }
  GameFixture fixture;
};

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
  for (uint16_t y = 0; y < v.height; ++y) {
    for (uint16_t x = 0; x < v.width; ++x) v.tiles.push_back(g.map(x, y));
  }
  v.exits.assign(g.s.exitList.begin(), g.s.exitList.begin() + g.s.exitCount);
  v.locks.assign(g.s.lockList.begin(), g.s.lockList.begin() + g.s.lockCount);
  v.blocks.assign(g.s.blockList.begin(), g.s.blockList.begin() + g.s.blockCount);
  v.characters.assign(g.s.characterList.begin(), g.s.characterList.begin() + g.s.characterCount);
  return v;
}

std::string twoDigits(uint16_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The walk over the rules, to a fixpoint: items and opened locks only ever grow.
class World {
 public:
  explicit World(const DataBlocks& data) : data_(data), views_(loadAreaViews(data)) {
    opened_.resize(AreaCount);
    reached_.resize(AreaCount);
    entries_.resize(AreaCount);
    for (const uint16_t a : playableAreas()) {
      opened_[a].assign(views_[a].locks.size(), false);
      reached_[a].assign(views_[a].tiles.size(), false);
    }
    // The program moors the ship there at start-up: a tile the hero can step on.
    AreaView& w = views_[0];
    if (ShipStartX < w.width && ShipStartY < w.height)
      w.tiles[static_cast<size_t>(ShipStartY) * w.width + ShipStartX] = ShipTile;
  }

  // Solves from the start with nothing, or, with `everything`, with every item and a heart
  // in hand: what even that cannot reach is shut off by the maps themselves.
  void solve(bool everything = false) {
    if (everything) {
      for (uint8_t k = 1; k < HeartItem; ++k) items_[k] = true;
      hearts_ = 1;
    }
    if (StartX < views_[0].width && StartY < views_[0].height) addEntry(0, StartX, StartY);
    bool changed = true;
    while (changed) {
      changed = false;
      for (const uint16_t a : playableAreas()) changed |= flood(a);
      for (const uint16_t a : playableAreas()) changed |= act(a);
    }
  }
  bool solvedWell() const { return problems(nullptr).empty(); }

  // The findings once solved. `withEverything`, this world solved with every item, tells
  // the causes (what the maps shut off) from their consequences (what waits behind an item
  // that cannot be had); causes come first. Without it every finding is a cause.
  std::vector<std::string> problems(const World* withEverything) const {
    std::vector<std::string> causes, consequences;
    const auto say = [&](bool cause, std::string finding) {
      (cause ? causes : consequences).push_back(std::move(finding));
    };
    const auto shutOff = [&](uint16_t a, int x, int y) { return !withEverything || !withEverything->canFace(a, x, y); };
    for (uint8_t k = 1; k <= HeartItem; ++k) {
      if (obtained(k)) continue;
      std::string why;
      bool cause = false;
      for (const uint16_t a : playableAreas()) {
        for (const LockRecord& l : views_[a].locks) {
          if (l.rewardItem != k) continue;
          why += (why.empty() ? "" : "; ") + ("its chest at " + place(a, l.x, l.y) + " ") +
                 whyShut(a, l, shutOff(a, l.x, l.y));
          cause = cause || (!canFace(a, l.x, l.y) && shutOff(a, l.x, l.y));
        }
      }
      if (why.empty()) {
        why = "no chest holds it";
        cause = true;
      }
      say(cause, itemName(data_, k) + " cannot be obtained: " + why);
    }
    for (const uint16_t a : playableAreas()) {
      const AreaView& v = views_[a];
      if (entries_[a].empty()) {
        say(!withEverything || withEverything->entries_[a].empty(),
            "area " + std::to_string(a) + " (" + mapFile(a) + ") is never entered");
        continue;
      }
      if (!leavable(a)) {
        say(!withEverything || !withEverything->leavableOnFoot(a),
            "area " + std::to_string(a) + " (" + mapFile(a) + ") has no way out once entered");
      }
      for (const LockRecord& l : v.locks) {
        if (isOpen(a, l) || !obtained(l.rewardItem)) continue;  // a missing item says it
        const bool cause = !canFace(a, l.x, l.y) && shutOff(a, l.x, l.y);
        if (l.rewardItem == 0) {
          say(cause, "the lock at " + place(a, l.x, l.y) + " never opens: it " + whyShut(a, l, cause));
        } else {
          say(cause, "the chest at " + place(a, l.x, l.y) + " with " + itemName(data_, l.rewardItem) +
                         " never opens: it " + whyShut(a, l, cause));
        }
      }
      for (const CharacterRecord& c : v.characters) {
        if (canFace(a, c.x, c.y)) continue;
        const bool cause = shutOff(a, c.x, c.y);
        say(cause, "nobody can speak to the character at " + place(a, c.x, c.y) + " (text " +
                       std::to_string(c.textIndex) + "): it " + unreached(a, c.x, c.y, cause));
      }
    }
    causes.insert(causes.end(), consequences.begin(), consequences.end());
    return causes;
  }

 private:
  // Nothing, or an item the player gets.
  bool obtained(uint8_t item) const {
    return item == 0 || (item == HeartItem ? hearts_ > 0 : item < HeartItem && items_[item]);
  }

  bool isOpen(uint16_t area, const LockRecord& l) const {
    const AreaView& v = views_[area];
    for (size_t i = 0; i < v.locks.size(); ++i) {
      if (v.locks[i].x == l.x && v.locks[i].y == l.y) return opened_[area][i];
    }
    return false;
  }

  // Why a lock stays shut; `shutOff`: even every item would not bring the hero to it.
  std::string whyShut(uint16_t area, const LockRecord& l, bool shutOff) const {
    if (entries_[area].empty()) return "lies in area " + std::to_string(area) + ", which is never entered";
    if (!canFace(area, l.x, l.y)) return unreached(area, l.x, l.y, shutOff);
    if (l.requiredItem == 0) return "needs no item, yet stays shut";
    return "needs " + itemName(data_, l.requiredItem) + (obtained(l.requiredItem) ? "" : ", which cannot be obtained");
  }

  // Why the hero never stands next to (x, y).
  std::string unreached(uint16_t area, int x, int y, bool shutOff) const {
    const AreaView& v = views_[area];
    bool open = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if ((dx != 0 || dy != 0) && nx >= 0 && ny >= 0 && nx < v.width && ny < v.height)
          open = open || walkable(area, nx, ny);
      }
    }
    if (!open) return "is walled in: no tile next to it can be walked on";
    if (shutOff) return "cannot be reached from the start, not even with every item";
    return "cannot be reached without the items that cannot be obtained";
  }

  // A way out on foot, without the home spell.
  bool leavableOnFoot(uint16_t area) const {
    const AreaView& v = views_[area];
    for (const ExitRecord& e : v.exits) {
      if (e.area != area && reached_[area][static_cast<size_t>(e.y) * v.width + e.x]) return true;
    }
    return false;
  }

  bool leavable(uint16_t area) const { return items_[HomeSpell] || leavableOnFoot(area); }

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
      if (x < v.width && y < v.height && walkable(area, x, y) && !seen[static_cast<size_t>(y) * v.width + x]) {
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
      if (l.requiredItem != 0 && (l.requiredItem > ItemCount || !items_[l.requiredItem])) continue;
      opened_[area][i] = true;
      changed = true;
      if (l.rewardItem == HeartItem)
        ++hearts_;
      else if (l.rewardItem != 0 && l.rewardItem < HeartItem)
        items_[l.rewardItem] = true;
    }
    for (const ExitRecord& e : v.exits) {
      if (!reached(area, e.x, e.y) || e.area >= AreaCount || views_[e.area].tiles.empty()) continue;
      if (e.area >= FirstBlockArea && !items_[TorchItem]) continue;
      const size_t before = entries_[e.area].size();
      addEntry(e.area, e.arrivalX, e.arrivalY);
      changed |= entries_[e.area].size() != before;
    }
    if (items_[HomeSpell]) {
      const size_t before = entries_[0].size();
      addEntry(0, StartX, StartY);
      changed |= entries_[0].size() != before;
    }
    // The ship: with the engine, from its mooring over connected water to every pier
    // beside that water on the left or right.
    if (area == 0 && items_[EngineItem] && reached(0, ShipStartX, ShipStartY) && !sailed_) {
      sailed_ = true;
      changed = true;
      std::vector<bool> sea(v.tiles.size(), false);
      std::deque<std::pair<int, int>> queue{{ShipStartX, ShipStartY}};
      sea[static_cast<size_t>(ShipStartY) * v.width + ShipStartX] = true;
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

  const DataBlocks& data_;
  std::vector<AreaView> views_;
  std::vector<std::vector<bool>> opened_;
  std::vector<std::vector<bool>> reached_;
  std::vector<std::set<std::pair<uint16_t, uint16_t>>> entries_;
  std::bitset<HeartItem + 1> items_;
  int hearts_ = 0;
  bool sailed_ = false;
};

}  // namespace

std::vector<uint16_t> playableAreas() {
  std::vector<uint16_t> areas;
  for (uint16_t a = 0; a <= 22; ++a) areas.push_back(a);
  areas.push_back(30);
  areas.push_back(31);
  return areas;
}

std::vector<AreaView> loadAreaViews(const DataBlocks& data) {
  LoadedGame loaded(data);
  std::vector<AreaView> views(AreaCount);
  for (const uint16_t a : playableAreas()) views[a] = loadView(*loaded.fixture.game, a);
  return views;
}

std::string mapFile(uint16_t area) { return "maps/area" + twoDigits(area) + ".tmx"; }

std::string place(uint16_t area, int x, int y) {
  return "tile " + std::to_string(x) + "," + std::to_string(y) + " of " + mapFile(area);
}

std::string itemName(const DataBlocks& data, uint8_t item) {
  std::string name;
  if (item >= 1 && item <= ItemCount) {
    const uint8_t* stored = data.itemNames.data() + static_cast<size_t>(item - 1) * ItemNameSize;
    for (size_t i = 0; i + 1 < ItemNameSize && stored[i] != '$'; ++i) name += static_cast<char>(stored[i]);
  }
  // The filling, and a number some names carry at their end after it, are not the name.
  name = name.substr(0, name.find("@@"));
  while (!name.empty() && name.back() == '@') name.pop_back();
  for (char& c : name) c = c == '@' ? ' ' : c;
  return "item " + std::to_string(item) + (name.empty() ? "" : " (" + name + ")");
}

std::vector<std::string> reachProblems(const DataBlocks& data) {
  World world(data);
  world.solve();
  if (world.solvedWell()) return {};
  World withEverything(data);
  withEverything.solve(true);
  return world.problems(&withEverything);
}

std::vector<std::string> exitProblems(const DataBlocks& data) {
  const std::vector<AreaView> views = loadAreaViews(data);
  std::vector<std::string> bad;
  for (const uint16_t a : playableAreas()) {
    const AreaView& here = views[a];
    for (const ExitRecord& e : here.exits) {
      const std::string exit = "the exit at " + place(a, e.x, e.y);
      if (e.area >= AreaCount || views[e.area].tiles.empty()) {
        bad.push_back(exit + " leads to area " + std::to_string(e.area) + ", which has no map");
        continue;
      }
      const AreaView& to = views[e.area];
      if (e.arrivalX >= to.width || e.arrivalY >= to.height) {
        bad.push_back(exit + " arrives outside " + mapFile(e.area));
        continue;
      }
      if (to.at(e.arrivalX, e.arrivalY) >= FirstSolidTile) {
        bad.push_back(exit + " arrives on solid tile " + std::to_string(to.at(e.arrivalX, e.arrivalY)) + " at " +
                      place(e.area, e.arrivalX, e.arrivalY));
      }
      for (const ExitRecord& other : to.exits) {
        if (other.x == e.arrivalX && other.y == e.arrivalY) {
          bad.push_back(exit + " arrives on another exit, at " + place(e.area, e.arrivalX, e.arrivalY));
        }
      }
      // A refused entry into a dark area steps the hero one tile down.
      if (e.area >= FirstBlockArea && a < FirstBlockArea) {
        const uint16_t below = static_cast<uint16_t>((e.y + 1) % here.height);
        if (here.at(e.x, below) >= FirstSolidTile) {
          bad.push_back("the dungeon entrance at " + place(a, e.x, e.y) +
                        " has no free tile below it for a hero without the torch");
        }
      }
    }
  }
  return bad;
}

std::vector<std::string> startProblems(const DataBlocks& data) {
  const std::vector<AreaView> views = loadAreaViews(data);
  const AreaView& w = views[0];
  std::vector<std::string> bad;
  if (StartX >= w.width || StartY >= w.height || ShipStartX + 1 >= w.width || ShipStartY >= w.height) {
    bad.push_back(mapFile(0) + " is " + std::to_string(w.width) + "x" + std::to_string(w.height) +
                  ": too small for the start at 111,112 and the ship at 29,102");
    return bad;
  }
  if (w.at(StartX, StartY) >= FirstSolidTile) bad.push_back("the start, " + place(0, StartX, StartY) + ", is solid");
  // Read from the record: the loaded view has the ship's tile composed in.
  const uint8_t* stored = data.mapBank.data() + data.worldMapOffset + 4;
  if (stored[static_cast<size_t>(ShipStartY) * w.width + ShipStartX] != WaterTile) {
    bad.push_back("the ship's mooring, " + place(0, ShipStartX, ShipStartY) + ", is not water (tile 206)");
  }
  if (w.at(ShipStartX - 1, ShipStartY) != PierTile && w.at(ShipStartX + 1, ShipStartY) != PierTile) {
    bad.push_back("the ship's mooring, " + place(0, ShipStartX, ShipStartY) +
                  ", has no pier (tile 64) left or right of it");
  }
  return bad;
}

std::vector<std::string> contentProblems(const DataBlocks& data) {
  // What is wrong with the places themselves first: it is often why something cannot be reached.
  std::vector<std::string> all = startProblems(data);
  const std::vector<std::string> exits = exitProblems(data), reach = reachProblems(data);
  all.insert(all.end(), exits.begin(), exits.end());
  all.insert(all.end(), reach.begin(), reach.end());
  return all;
}

}  // namespace isles::test
