// SPDX-License-Identifier: MIT
#include "data/pack/pack_maps.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "base/quote.h"

namespace isles::pack {

namespace {

// Reads the maps of a data folder and checks that their contents can be stored and played.
// readMaps() looks over the file names, then reads every area that has a record and both arenas,
// going on after a refused file so that one run reports as much as it can. checkObjects() comes
// after it and takes the finished Maps, because an exit can be judged only against the size of the
// map it leads to. The small check functions throw PackError at the first problem, and their
// callers run them inside Refusals so that each object or file is reported by itself.
constexpr size_t ListCapacity = 20;
constexpr size_t BattleCharacterLimit = 10;  // tile 230 = 220 + 10 is the arena floor
constexpr uint16_t ArenaWidth = 42;
constexpr uint16_t ArenaHeight = 24;
// Items count from 1, with 0 for none, so the limit equals ItemCount.
constexpr uint8_t ItemLimit = 21;
constexpr uint8_t SpriteLimit = 9;
// Texts count from 0, so 35 characters give 0 to 34.
constexpr uint8_t TextLimit = CharacterCount - 1;

// Areas with a record; exits may lead only there.
constexpr std::array<uint16_t, 25> RecordAreas{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                               13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 30, 31};
// Only wording for messages; it has to be kept in step with RecordAreas by hand.
constexpr const char* AreaRange = "areas 0-22, 30, 31";

std::string areaFile(uint16_t area) {
  const std::string number = std::to_string(area);
  // Pads to two digits: 5 gives maps/area05.tmx and 30 gives maps/area30.tmx. checkMapNames()
  // compares against exactly this spelling.
  return "maps/area" + std::string(number.size() < 2 ? "0" : "") + number + ".tmx";
}

std::string sizeText(size_t w, size_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Compares at full width, so 65536 is not taken for area 0.
bool isRecordArea(int64_t area) { return std::find(RecordAreas.begin(), RecordAreas.end(), area) != RecordAreas.end(); }

// Files in maps/ whose name says they are an area map must be one of the expected ones,
// so that no area is drawn twice under two spellings or drawn where no record can be.
// False when maps/ cannot be listed at all.
bool checkMapNames(const std::filesystem::path& dir, Refusals& refusals) {
  const std::filesystem::path folder = dir / "maps";
  std::error_code ec;
  // With the error code, a missing folder comes back as a status and not as an exception, so it
  // can be refused in plain words.
  const std::filesystem::file_status status = std::filesystem::status(folder, ec);
  if (!std::filesystem::exists(status)) {
    refusals.add("maps: missing from the data folder (it holds the .tmx maps)");
    return false;
  }
  if (!std::filesystem::is_directory(status)) {
    refusals.add("maps: is not a folder (it holds the .tmx maps)");
    return false;
  }
  std::vector<std::string> names;
  std::filesystem::directory_iterator it(folder, ec);
  // A failed step also ends the loop, so `ec` has to be looked at afterwards to tell a complete
  // list from a broken one.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) {
    refusals.add("maps: cannot be listed: " + escaped(ec.message(), 80));
    return false;
  }
  // In name order, so that the report is the same on every file system.
  std::sort(names.begin(), names.end());
  for (const std::string& file : names) {
    std::string lower = file;
    // Lower case serves only to recognize a name that is meant as an area map. The cast to
    // unsigned char matters because std::tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!lower.starts_with("area") || !lower.ends_with(".tmx")) continue;
    bool known = false;
    // Compared in its original spelling: area05.tmx passes, while Area05.tmx and area5.tmx are
    // refused. A name that does not start with "area" was skipped above.
    for (const uint16_t a : RecordAreas) known = known || "maps/" + file == areaFile(a);
    if (!known) {
      refusals.add(quotedPath("maps/" + file) +
                   ": is not an area map name (area00.tmx to area22.tmx, area30.tmx, area31.tmx; areas 23-29 "
                   "have no record)");
    }
  }
  return true;
}

void checkArena(const MapSource& arena) {
  if (arena.width != ArenaWidth || arena.height != ArenaHeight) {
    throw PackError(shownName(arena.file) + ": map size " + sizeText(arena.width, arena.height) +
                    "; a battle arena is exactly 42x24");
  }
  // A missing property is accepted; only an explicit true is refused.
  if (arena.dark.value_or(false)) {
    throw PackError(shownName(arena.file) + ": property dark true; the arenas are area 29, which is never dark");
  }
}

int64_t ranged(const MapObject& o, const char* key, int64_t lo, int64_t hi, const std::string& what) {
  const int64_t v = o.property(key);
  // Both bounds are allowed. `what` ends the sentence, as in "sprite 12 is not a character sprite
  // (0-9)".
  if (v < lo || v > hi) throw PackError(o.where + ": " + key + " " + std::to_string(v) + " " + what);
  return v;
}

void checkInside(const MapObject& o, const MapSource& m) {
  // Tiles count from 0, so the last column of a map 42 wide is 41. A negative position would
  // otherwise be stored by putWord() as a large one.
  if (o.tileX < 0 || o.tileY < 0 || o.tileX >= m.width || o.tileY >= m.height) {
    throw PackError(o.where + ": tile (" + std::to_string(o.tileX) + ", " + std::to_string(o.tileY) +
                    ") lies outside the " + sizeText(m.width, m.height) + " map");
  }
}

void checkExit(const MapObject& o, const Maps& maps) {
  // The upper bound keeps the cast to uint16_t in the lookup below from changing the number.
  const int64_t area = ranged(o, "area", 0, 65535, "is not an area number");
  if (!isRecordArea(area)) {
    throw PackError(o.where + ": area " + std::to_string(area) + " names no record (exits lead to " + AreaRange + ")");
  }
  // Both must fit the 16-bit words of an exit's entry, and this is checked even when the
  // destination map was refused.
  const int64_t ax = ranged(o, "arrivalX", 0, 65535, "is not a map column");
  const int64_t ay = ranged(o, "arrivalY", 0, 65535, "is not a map row");
  // A refused destination is reported on its own; the arrival waits until it reads.
  const auto to = maps.areas.find(static_cast<uint16_t>(area));
  if (to == maps.areas.end()) return;
  if (ax >= to->second.width || ay >= to->second.height) {
    throw PackError(o.where + ": arrival (" + std::to_string(ax) + ", " + std::to_string(ay) + ") lies outside the " +
                    sizeText(to->second.width, to->second.height) + " map of area " + std::to_string(area) + " (" +
                    shownName(to->second.file) + ")");
  }
}

void checkBlock(const MapObject& o) {
  // Two steps, so that a number that is no tile at all gets a different message from a real tile
  // that can be walked on.
  const int64_t tile = ranged(o, "tile", 0, TileCount - 1, "is not a tile (0-239)");
  if (tile < SolidFrom) {
    throw PackError(o.where + ": tile " + std::to_string(tile) +
                    " is walkable (below 95); the player would walk through the block");
  }
}

void checkLock(const MapObject& o) {
  // The results are dropped; the calls are made for the exception. Unlike a block's tile, openTile
  // may be walkable.
  ranged(o, "openTile", 0, TileCount - 1, "is not a tile (0-239)");
  ranged(o, "requiredItem", 0, ItemLimit, "is not an item number (0 for none, 1-21)");
  ranged(o, "rewardItem", 0, ItemLimit, "is not an item number (0 for none, 1-21)");
}

void checkCharacter(const MapObject& o) {
  ranged(o, "sprite", 0, SpriteLimit, "is not a character sprite (0-9)");
  ranged(o, "text", 0, TextLimit, "names no character texts (0-34)");
}

}  // namespace

Maps readMaps(const std::filesystem::path& dir, Refusals& refusals) {
  Maps maps;
  // Without a readable folder every map would fail for the same reason, so the one refusal has to
  // do.
  if (!checkMapNames(dir, refusals)) return maps;
  bool complete = true;
  for (const uint16_t a : RecordAreas) {
    // An empty result means that the file was refused; the loop goes on to the next area.
    std::optional<MapSource> m = refusals.attempt([&] { return readTmx(dir, areaFile(a)); });
    if (m) {
      maps.areas.emplace(a, std::move(*m));
    } else {
      complete = false;
    }
  }
  const auto readArena = [&](const char* file) {
    return refusals.attempt([&] {
      MapSource m = readTmx(dir, file);
      // Checked inside the attempt, so an arena of the wrong size is left empty and makes the maps
      // incomplete, just like one that cannot be read.
      checkArena(m);
      return m;
    });
  };
  maps.worldArena = readArena("maps/arena_world.tmx");
  maps.dungeonArena = readArena("maps/arena_dungeon.tmx");
  complete = complete && maps.worldArena && maps.dungeonArena;
  // True only when all 25 areas and both arenas were read; layOutBank() depends on it.
  maps.complete = complete;
  return maps;
}

// Each list and each object is refused on its own, at its first problem.
// `battleGround`: a battle starts here or is fought here, so tile 230 is the arena floor.
void checkObjects(const MapSource& m, const Maps& maps, bool battleGround, Refusals& refusals) {
  const std::string file = shownName(m.file);
  const std::pair<const char*, const std::vector<MapObject>*> lists[] = {
      {"exits", &m.exits}, {"blocks", &m.blocks}, {"locks", &m.locks}, {"characters", &m.characters}};
  for (const auto& [layer, objects] : lists) {
    // A list that is too long is refused as a whole, and its objects are still checked one by one
    // below.
    if (objects->size() > ListCapacity) {
      refusals.add(file + ": " + layer + ": " + std::to_string(objects->size()) + " objects, a list holds at most 20");
    }
  }
  if (battleGround && m.characters.size() > BattleCharacterLimit) {
    refusals.add(file + ": characters: " + std::to_string(m.characters.size()) +
                 " objects, at most 10 where battles are fought or started: tile 230 (character 10's tile) "
                 "becomes the arena floor");
  }
  // Serves the checks that need only the object itself. Exits have a loop of their own because
  // checkExit() also needs the other maps.
  const auto each = [&](const std::vector<MapObject>& objects, void (*checkOne)(const MapObject&)) {
    for (const MapObject& o : objects) {
      refusals.check([&] {
        // The position comes first, so an object outside the map is reported for that and its
        // properties are not looked at.
        checkInside(o, m);
        checkOne(o);
      });
    }
  };
  for (const MapObject& o : m.exits) {
    refusals.check([&] {
      checkInside(o, m);
      checkExit(o, maps);
    });
  }
  each(m.blocks, checkBlock);
  each(m.locks, checkLock);
  each(m.characters, checkCharacter);
}

}  // namespace isles::pack
