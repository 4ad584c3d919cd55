// SPDX-License-Identifier: MIT
// The maps of a data folder read and checked: every area map that must be there and no
// other, the arenas' size, and each object against the limits the game relies on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "data/pack/packer.h"
#include "data/pack/refusals.h"

namespace isles::pack {

inline constexpr uint16_t FirstDungeon = 30;

// The maps that were read and accepted; a refused one is left out, and the checks that
// need it are left until it reads.
struct Maps {
  std::map<uint16_t, MapSource> areas;  // of 0-22, 30, 31
  std::optional<MapSource> worldArena;
  std::optional<MapSource> dungeonArena;
  bool complete = false;  // every map is here
};

// Every area map and both arenas; each one refused is named in `refusals` and left out.
Maps readMaps(const std::filesystem::path& dir, Refusals& refusals);
// The objects of one map: inside it, their properties in range, exits that lead somewhere,
// no list longer than the game keeps. `battleGround` for the maps a battle can start from.
void checkObjects(const MapSource& m, const Maps& maps, bool battleGround, Refusals& refusals);

}  // namespace isles::pack
