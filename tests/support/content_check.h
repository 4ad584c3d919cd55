// SPDX-License-Identifier: MIT
// The content check: the game's own rules walked over a packed world, from the start with
// nothing, to a fixpoint. It works on any data blocks, so that the tests can run it on the
// built-in world and on edited copies of data/. Every finding is a sentence that names the
// item or area and the place (the map file and the tile, as Tiled shows them), since it is
// read by whoever edited the map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_blocks.h"
#include "game/game.h"

namespace isles::test {

// The tile where the game starts and the home spell leads (the program's own constants).
inline constexpr uint16_t StartX = 111, StartY = 112;

// One area as the game sees it once loaded: blocks and characters in the map as the
// solid tiles they are.
struct AreaView {
  uint16_t area = 0, width = 0, height = 0;
  std::vector<uint8_t> tiles;
  std::vector<ExitRecord> exits;
  std::vector<LockRecord> locks;
  std::vector<BlockRecord> blocks;
  std::vector<CharacterRecord> characters;
  uint8_t at(int x, int y) const { return tiles[static_cast<size_t>(y) * width + x]; }
};

// Areas 0-22, 30 and 31.
std::vector<uint16_t> playableAreas();

// Every playable area loaded by the game, indexed by area number (other entries empty).
std::vector<AreaView> loadAreaViews(const DataBlocks& data);

// "maps/area05.tmx", the file an area is drawn in.
std::string mapFile(uint16_t area);
// "tile 15,9 of maps/area05.tmx".
std::string place(uint16_t area, int x, int y);
// "item 1 (A TUER KEY)": the name as the game stores it, without its filling.
std::string itemName(const DataBlocks& data, uint8_t item);

// Whatever the player cannot get to: items (naming the chest that holds each and why it
// stays shut), areas never entered or never left, locks that never open and people nobody
// can speak to.
std::vector<std::string> reachProblems(const DataBlocks& data);
// Exits that arrive outside their map, on a solid tile or on another exit, and dungeon
// entrances without the free tile below that a refused entry steps the hero onto.
std::vector<std::string> exitProblems(const DataBlocks& data);
// The start tile and the ship's mooring, which the program fixes, must suit the world map.
std::vector<std::string> startProblems(const DataBlocks& data);
// All of the above, the start and the exits first.
std::vector<std::string> contentProblems(const DataBlocks& data);

}  // namespace isles::test
