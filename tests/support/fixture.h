// SPDX-License-Identifier: MIT
// Small worlds built in code, and a game running on them, for the unit tests.
//
// Tile t of the fixture's TileBank has every pixel = t, so a picture tells which tile a
// screen cell shows. Sprites and glyphs carry recognisable values (see fixture.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/data_blocks.h"
#include "game/game.h"
#include "pc/pc.h"
#include "support/temp_dir.h"

namespace isles {
// A facing in a test's message: its name, or the number of one that is none of the four.
inline void PrintTo(Facing f, std::ostream* os) {
  switch (f) {
    case Facing::Up: *os << "Up"; break;
    case Facing::Down: *os << "Down"; break;
    case Facing::Left: *os << "Left"; break;
    case Facing::Right: *os << "Right"; break;
    default: *os << "facing " << int(f); break;
  }
}
}  // namespace isles

namespace isles::test {

// Values the fixture's sprites are drawn with.
inline constexpr uint8_t WalkFrameValue = 16;    // walk frame f: 16 + f
inline constexpr uint8_t IdleFrameValue = 40;    // idle frame f: 40 + f
inline constexpr uint8_t AttackFrameValue = 50;  // attack frame f: 50 + f
inline constexpr uint8_t ShipValue = 60;
inline constexpr uint8_t CharacterValue = 70;  // character sprite s: 70 + s
inline constexpr uint8_t HeartValue = 200;
inline constexpr uint8_t GlyphInk = 159;  // glyph of code c: pixel (0,0) = c, (1,1) = 159

struct FixtureMap {
  uint16_t width = 20, height = 12;
  std::vector<uint8_t> tiles;  // width * height, row by row
  std::vector<ExitRecord> exits;
  std::vector<BlockRecord> blocks;  // underTile is not stored
  std::vector<LockRecord> locks;
  std::vector<CharacterRecord> characters;  // sprite, textIndex

  FixtureMap() = default;
  FixtureMap(uint16_t w, uint16_t h, uint8_t fill) : width(w), height(h), tiles(size_t(w) * h, fill) {}
  uint8_t& at(uint16_t x, uint16_t y) { return tiles[size_t(y) * width + x]; }
  std::vector<uint8_t> encode() const;  // the MapRecord bytes
};

struct TileOverride {
  uint16_t x, y;
  uint8_t tile;
};

struct FixtureBlockArea {
  uint16_t widthInBlocks = 1, heightInBlocks = 1;
  std::vector<uint8_t> blockNumbers;  // widthInBlocks * heightInBlocks
  std::vector<ExitRecord> exits;
  std::vector<BlockRecord> blocks;
  std::vector<LockRecord> locks;
  std::vector<CharacterRecord> characters;
  std::vector<TileOverride> overrides;
  std::vector<uint8_t> encode() const;  // the BlockAreaRecord bytes
};

// A whole set of data blocks. By default: a 230 x 150 world of grass (tile 0) with the
// ship's water at (29, 102), three houses (areas 1-3) of 20 x 12 floor (tile 8) ringed by
// wall (tile 125), dungeon 30 of 2 x 1 building blocks, dungeon 31 of 1 x 1, and the two
// 42 x 24 arenas of tile 230 around a field of tile 5 / 10. Change any part before build().
struct FixtureWorld {
  FixtureMap world{230, 150, 0};
  std::vector<FixtureMap> houses;  // areas 1, 2, ... in order (up to 22)
  FixtureBlockArea dungeon30, dungeon31;
  FixtureMap worldArena{42, 24, ArenaFloorTile}, dungeonArena{42, 24, ArenaFloorTile};
  std::array<uint8_t, 4800> areaBlocks{};  // 20 building blocks
  std::array<uint8_t, 32> darkAreaFlags{};

  FixtureWorld();
  DataBlocks build() const;
};

// A host that plays scheduled key bytes at the start of their retrace and ends the run
// (RunEnded) when a frame limit is reached, so a test that waits forever fails instead.
class ScriptedHost : public Host {
 public:
  void retrace(Pc& pc, uint64_t frame) override;
  void consoleText(std::string_view text) override { console += text; }

  std::multimap<uint64_t, uint8_t> keys;  // frame -> byte, delivered in insertion order
  // Called at the start of every retrace, before its keys: video memory then holds the
  // frame presented last, so a test can follow a modal loop frame by frame.
  std::function<void(Pc&, uint64_t)> onRetrace;
  uint64_t endFrame = 200000;
  std::string console;
};

// A fresh game on fixture data, with its own temporary current directory.
class GameFixture {
 public:
  explicit GameFixture(const FixtureWorld& world = FixtureWorld());
  ~GameFixture();

  // The frame the next retrace will be (0 before any).
  uint64_t nextFrame() const;
  // Key events scheduled `delay` frames from now (delay >= 1). Extended keys: pass
  // extended = true to send the 0xE0 prefix first.
  void press(uint8_t make, uint64_t delay = 1, bool extended = false);
  void release(uint8_t make, uint64_t delay = 1, bool extended = false);
  void tap(uint8_t make, uint64_t delay = 1);  // press at delay, release at delay + 1
  void byte(uint8_t value, uint64_t delay = 1);

  // Runs the real start-up (name entry answered with Enter) and returns in the running
  // game: world loaded, mode 13h, handlers installed, view (101, 106), and the Enter
  // release delivered (lastScancode 0x9C).
  void boot(const std::string& name = "");
  // Lets `frames` retraces pass with the game idle (interrupts serviced).
  void idle(uint64_t frames);

  // The pixel of the back buffer / of the displayed picture at (column, row).
  uint8_t back(unsigned column, unsigned row) const { return game->backBuffer[row * 320 + column]; }
  uint8_t shown(unsigned column, unsigned row) const;
  // The text a "$"-terminated buffer holds.
  static std::string text(const uint8_t* t);

  TempDir work{"isles-test"};
  std::filesystem::path dir = work.path;
  ScriptedHost host;
  DataBlocks data;
  std::unique_ptr<Pc> pc;
  std::unique_ptr<Game> game;
  GameState& s() { return game->s; }
};

// Every field of the state, as bytes by name, but those that time and the keys change on
// their own: what a test compares to show that an operation changed nothing.
using StateSnapshot = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

template <class T>
void flattenField(std::vector<uint8_t>& out, const T& v) {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  } else if constexpr (requires {
                         v.size();
                         v[0];
                       }) {
    for (const auto& e : v) flattenField(out, e);
  } else {
    forEachRecordField(v, [&](const char*, const auto& field) { flattenField(out, field); });
  }
}

inline StateSnapshot stateSnapshot(const GameState& s) {
  static const std::set<std::string> moving = {"lastScancode", "quitRequested", "speedTicks", "cycleTicks",
                                               "cyclePhase"};
  StateSnapshot out;
  forEachField(s, [&](const char* name, const auto& field) {
    if (moving.count(name) != 0) return;
    std::vector<uint8_t> b;
    flattenField(b, field);
    out.emplace_back(name, std::move(b));
  });
  return out;
}

// A description turned into a test name: letters and digits kept, runs of anything else
// become one underscore.
inline std::string caseName(const std::string& what) {
  std::string out;
  for (const char c : what) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep)
      out += c;
    else if (!out.empty() && out.back() != '_')
      out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "case" : out;
}

// A case's own text (a script, a command line) turned into a test name where the punctuation
// is what tells two cases apart: letters and digits kept, blanks, line ends and hyphens
// between words become one underscore, a minus sign and every other character are spelled
// out ("1.5" is 1_dot_5, "-1" is minus_1, a byte outside ASCII is xC3).
inline std::string spelledName(const std::string& text) {
  static const std::map<char, const char*> words = {
      {'.', "dot"},  {',', "comma"},  {';', "semicolon"},  {':', "colon"},     {'?', "question"},
      {'!', "bang"}, {'/', "slash"},  {'\\', "backslash"}, {'=', "equals"},    {'#', "hash"},
      {'+', "plus"}, {'\'', "quote"}, {'"', "dquote"},     {'`', "backquote"}, {'\t', "tab"},
      {'(', "open"}, {')', "close"},  {'*', "star"},       {'&', "and"},       {'%', "percent"}};
  std::string out;
  const auto separate = [&] {
    if (!out.empty() && out.back() != '_') out += '_';
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const bool minus = c == '-' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
    if (alnum) {
      out += c;
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '_' || (c == '-' && !minus)) {
      separate();
    } else {
      separate();
      if (minus) {
        out += "minus";
      } else if (const auto w = words.find(c); w != words.end()) {
        out += w->second;
      } else {
        static const char hex[] = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(c);
        out += 'x';
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "empty" : out;
}

// Scan codes of keys used by tests.
namespace key {
inline constexpr uint8_t Esc = 0x01, Enter = 0x1C, Space = 0x39, I = 0x17, S = 0x1F, L = 0x26, P = 0x19, K = 0x25,
                         Z = 0x2C, N = 0x31, Up = 0x48, Down = 0x50, Left = 0x4B, Right = 0x4D, LShift = 0x2A, A = 0x1E;
}

// For pictures in which a wrong pixel shows: tiles whose every pixel tells tile, row and
// column apart, and a world map whose every cell differs from its neighbours.
void patternTiles(Game& g);
FixtureWorld patternWorld(uint16_t w, uint16_t h);

}  // namespace isles::test
