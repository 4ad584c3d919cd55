// Packing a data folder: reads every source, checks the limits the game relies on, and
// lays out the MapBank. Offsets follow from the layout; none is kept by hand.
#include "data/pack/packer.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/quote.h"
#include "data/pack/pack_texts.h"
#include "data/pack/refusals.h"

namespace isles {

namespace {

using namespace pack;

constexpr size_t ListCapacity = 20;
constexpr size_t BattleCharacterLimit = 10;  // tile 230 = 220 + 10 is the arena floor
constexpr uint16_t ArenaWidth = 42;
constexpr uint16_t ArenaHeight = 24;
constexpr size_t SpriteBytes = 256;
constexpr size_t AreaBufferSize = 65536;
constexpr uint8_t ItemLimit = 21;
constexpr uint8_t SpriteLimit = 9;
constexpr uint8_t TextLimit = CharacterCount - 1;

// Areas with a record; exits may lead only there.
constexpr std::array<uint16_t, 25> RecordAreas{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                               13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 30, 31};
constexpr uint16_t FirstDungeon = 30;
constexpr const char* AreaRange = "areas 0-22, 30, 31";

std::string areaFile(uint16_t area) {
  const std::string number = std::to_string(area);
  return "maps/area" + std::string(number.size() < 2 ? "0" : "") + number + ".tmx";
}

std::string sizeText(size_t w, size_t h) { return std::to_string(w) + "x" + std::to_string(h); }

bool isRecordArea(int64_t area) { return std::find(RecordAreas.begin(), RecordAreas.end(), area) != RecordAreas.end(); }

// ---- images ----

std::vector<uint8_t> readStrip(const std::filesystem::path& dir, const std::string& name, size_t frames,
                               const Palette& palette) {
  const auto width = static_cast<uint32_t>(TileSize * frames);
  const std::vector<uint8_t> pixels = readIndexedPng(dir, name, width, TileSize, palette);
  std::vector<uint8_t> out(frames * SpriteBytes);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t y = 0; y < TileSize; ++y) {
      for (size_t x = 0; x < TileSize; ++x) {
        out[f * SpriteBytes + y * TileSize + x] = pixels[y * width + f * TileSize + x];
      }
    }
  }
  return out;
}

template <size_t N>
void readStripInto(std::array<uint8_t, N>& out, const std::filesystem::path& dir, const std::string& name,
                   const Palette& palette) {
  const std::vector<uint8_t> strip = readStrip(dir, name, N / SpriteBytes, palette);
  std::copy(strip.begin(), strip.end(), out.begin());
}

// Each image is refused on its own; all of them are checked against the palette, so none
// is read when the palette is refused.
void readImages(DataBlocks& out, const std::filesystem::path& dir, const std::optional<Palette>& palette,
                Refusals& refusals) {
  refusals.check([&] { checkTileset(dir, "tiles.tsx"); });
  if (!palette) {
    refusals.note("tiles.png, font.png, sprites/: not checked, since they are checked against palette.gpl");
    return;
  }
  refusals.check([&] {
    const std::vector<uint8_t> sheet = readIndexedPng(dir, "tiles.png", 256, 240, *palette);
    for (size_t t = 0; t < TileCount; ++t) {
      for (size_t y = 0; y < TileSize; ++y) {
        for (size_t x = 0; x < TileSize; ++x) {
          out.tileBank[t * SpriteBytes + y * TileSize + x] =
              sheet[((t / 16) * TileSize + y) * 256 + (t % 16) * TileSize + x];
        }
      }
    }
  });

  refusals.check([&] { readStripInto(out.playerWalkFrames, dir, "sprites/player_walk.png", *palette); });
  refusals.check([&] { readStripInto(out.playerIdleFrames, dir, "sprites/player_idle.png", *palette); });
  refusals.check([&] { readStripInto(out.playerAttackFrames, dir, "sprites/player_attack.png", *palette); });
  refusals.check([&] { readStripInto(out.characterSprites, dir, "sprites/characters.png", *palette); });
  refusals.check([&] { readStripInto(out.shipSprite, dir, "sprites/ship.png", *palette); });
  refusals.check([&] { readStripInto(out.monsterFrames, dir, "sprites/monsters.png", *palette); });

  refusals.check([&] {
    const std::vector<uint8_t> heart = readIndexedPng(dir, "sprites/heart.png", 12, 10, *palette);
    std::copy(heart.begin(), heart.end(), out.heartIcon.begin());
  });

  refusals.check([&] {
    const std::vector<uint8_t> mask = readIndexedPng(dir, "sprites/darkness.png", 73, 72, *palette);
    for (size_t i = 0; i < mask.size(); ++i) {
      if (mask[i] != 0 && mask[i] != 255) {
        throw PackError("sprites/darkness.png: pixel (" + std::to_string(i % 73) + ", " + std::to_string(i / 73) +
                        ") index " + std::to_string(mask[i]) + "; the mask holds only 0 (dark) and 255 (clear)");
      }
    }
    std::copy(mask.begin(), mask.end(), out.darknessMask.begin());
  });

  refusals.check([&] {
    // 43 glyphs of 7x8 in a row, codes 48 to 90.
    constexpr size_t GlyphWidth = 7, GlyphHeight = 8, Glyphs = 43, FontWidth = GlyphWidth * Glyphs;
    const std::vector<uint8_t> font = readIndexedPng(dir, "font.png", FontWidth, GlyphHeight, *palette);
    for (size_t g = 0; g < Glyphs; ++g) {
      for (size_t y = 0; y < GlyphHeight; ++y) {
        for (size_t x = 0; x < GlyphWidth; ++x) {
          out.font[g * GlyphWidth * GlyphHeight + y * GlyphWidth + x] = font[y * FontWidth + g * GlyphWidth + x];
        }
      }
    }
  });
}

// ---- maps ----

// The maps that were read and accepted; a refused one is left out, and the checks that
// need it are left until it reads.
struct Maps {
  std::map<uint16_t, MapSource> areas;  // of 0-22, 30, 31
  std::optional<MapSource> worldArena;
  std::optional<MapSource> dungeonArena;
  bool complete = false;  // every map is here
};

// Files in maps/ whose name says they are an area map must be one of the expected ones,
// so that no area is drawn twice under two spellings or drawn where no record can be.
// False when maps/ cannot be listed at all.
bool checkMapNames(const std::filesystem::path& dir, Refusals& refusals) {
  const std::filesystem::path folder = dir / "maps";
  std::error_code ec;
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
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!lower.starts_with("area") || !lower.ends_with(".tmx")) continue;
    bool known = false;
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
  if (arena.dark.value_or(false)) {
    throw PackError(shownName(arena.file) + ": property dark true; the arenas are area 29, which is never dark");
  }
}

Maps readMaps(const std::filesystem::path& dir, Refusals& refusals) {
  Maps maps;
  if (!checkMapNames(dir, refusals)) return maps;
  bool complete = true;
  for (const uint16_t a : RecordAreas) {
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
      checkArena(m);
      return m;
    });
  };
  maps.worldArena = readArena("maps/arena_world.tmx");
  maps.dungeonArena = readArena("maps/arena_dungeon.tmx");
  complete = complete && maps.worldArena && maps.dungeonArena;
  maps.complete = complete;
  return maps;
}

int64_t ranged(const MapObject& o, const char* key, int64_t lo, int64_t hi, const std::string& what) {
  const int64_t v = o.property(key);
  if (v < lo || v > hi) throw PackError(o.where + ": " + key + " " + std::to_string(v) + " " + what);
  return v;
}

void checkInside(const MapObject& o, const MapSource& m) {
  if (o.tileX < 0 || o.tileY < 0 || o.tileX >= m.width || o.tileY >= m.height) {
    throw PackError(o.where + ": tile (" + std::to_string(o.tileX) + ", " + std::to_string(o.tileY) +
                    ") lies outside the " + sizeText(m.width, m.height) + " map");
  }
}

void checkExit(const MapObject& o, const Maps& maps) {
  const int64_t area = ranged(o, "area", 0, 65535, "is not an area number");
  if (!isRecordArea(area)) {
    throw PackError(o.where + ": area " + std::to_string(area) + " names no record (exits lead to " + AreaRange + ")");
  }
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
  const int64_t tile = ranged(o, "tile", 0, TileCount - 1, "is not a tile (0-239)");
  if (tile < SolidFrom) {
    throw PackError(o.where + ": tile " + std::to_string(tile) +
                    " is walkable (below 95); the player would walk through the block");
  }
}

void checkLock(const MapObject& o) {
  ranged(o, "openTile", 0, TileCount - 1, "is not a tile (0-239)");
  ranged(o, "requiredItem", 0, ItemLimit, "is not an item number (0 for none, 1-21)");
  ranged(o, "rewardItem", 0, ItemLimit, "is not an item number (0 for none, 1-21)");
}

void checkCharacter(const MapObject& o) {
  ranged(o, "sprite", 0, SpriteLimit, "is not a character sprite (0-9)");
  ranged(o, "text", 0, TextLimit, "names no character texts (0-34)");
}

// Each list and each object is refused on its own, at its first problem.
// `battleGround`: a battle starts here or is fought here, so tile 230 is the arena floor.
void checkObjects(const MapSource& m, const Maps& maps, bool battleGround, Refusals& refusals) {
  const std::string file = shownName(m.file);
  const std::pair<const char*, const std::vector<MapObject>*> lists[] = {
      {"exits", &m.exits}, {"blocks", &m.blocks}, {"locks", &m.locks}, {"characters", &m.characters}};
  for (const auto& [layer, objects] : lists) {
    if (objects->size() > ListCapacity) {
      refusals.add(file + ": " + layer + ": " + std::to_string(objects->size()) + " objects, a list holds at most 20");
    }
  }
  if (battleGround && m.characters.size() > BattleCharacterLimit) {
    refusals.add(file + ": characters: " + std::to_string(m.characters.size()) +
                 " objects, at most 10 where battles are fought or started: tile 230 (character 10's tile) "
                 "becomes the arena floor");
  }
  const auto each = [&](const std::vector<MapObject>& objects, void (*checkOne)(const MapObject&)) {
    for (const MapObject& o : objects) {
      refusals.check([&] {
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

// ---- records ----

void putWord(std::vector<uint8_t>& out, int64_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void putByte(std::vector<uint8_t>& out, int64_t v) { out.push_back(static_cast<uint8_t>(v)); }

// The four counted lists, as a MapRecord and a BlockAreaRecord store them.
std::vector<uint8_t> objectLists(const MapSource& m) {
  std::vector<uint8_t> out;
  putByte(out, static_cast<int64_t>(m.exits.size()));
  for (const MapObject& o : m.exits) {
    putWord(out, o.tileX);
    putWord(out, o.tileY);
    putWord(out, o.property("arrivalX"));
    putWord(out, o.property("arrivalY"));
    putWord(out, o.property("area"));
  }
  putByte(out, static_cast<int64_t>(m.blocks.size()));
  for (const MapObject& o : m.blocks) {
    putWord(out, o.tileX);
    putWord(out, o.tileY);
    putByte(out, o.property("tile"));
  }
  putByte(out, static_cast<int64_t>(m.locks.size()));
  for (const MapObject& o : m.locks) {
    putWord(out, o.tileX);
    putWord(out, o.tileY);
    putByte(out, o.property("openTile"));
    putByte(out, o.property("requiredItem"));
    putByte(out, o.property("rewardItem"));
  }
  putByte(out, static_cast<int64_t>(m.characters.size()));
  for (const MapObject& o : m.characters) {
    putWord(out, o.tileX);
    putWord(out, o.tileY);
    putByte(out, o.property("sprite"));
    putByte(out, o.property("text"));
  }
  return out;
}

std::vector<uint8_t> mapRecord(const MapSource& m) {
  std::vector<uint8_t> out;
  putWord(out, m.width);
  putWord(out, m.height);
  out.insert(out.end(), m.tiles.begin(), m.tiles.end());
  const std::vector<uint8_t> lists = objectLists(m);
  out.insert(out.end(), lists.begin(), lists.end());
  return out;
}

std::vector<uint8_t> blockAreaRecord(const MapSource& m, const CutDungeon& cut) {
  std::vector<uint8_t> out;
  putWord(out, cut.widthInBlocks);
  putWord(out, cut.heightInBlocks);
  out.insert(out.end(), cut.blockNumbers.begin(), cut.blockNumbers.end());
  const std::vector<uint8_t> lists = objectLists(m);
  out.insert(out.end(), lists.begin(), lists.end());
  // The built record is the drawn map and the lists; it must fit the area buffer.
  const size_t built = 4 + m.tiles.size() + lists.size();
  if (built > AreaBufferSize) {
    throw PackError(shownName(m.file) + ": the built map record takes " + std::to_string(built) +
                    " bytes, more than the 65536 of the area buffer");
  }
  putByte(out, 0);  // spare
  putByte(out, static_cast<int64_t>(cut.overrides.size()));
  for (const Override& o : cut.overrides) {
    putWord(out, o.x);
    putWord(out, o.y);
    putByte(out, o.tile);
    putByte(out, 0);
  }
  return out;
}

struct Placed {
  std::string file;
  size_t offset;
  size_t size;
};

// Only for maps that are all there and whose objects passed their checks.
void layOutBank(DataBlocks& out, const Palette& palette, const Maps& maps, const CutResult& cut) {
  std::vector<uint8_t> bank(PaletteSourceOffset, 0);
  bank.insert(bank.end(), palette.begin(), palette.end());
  std::vector<Placed> placed;
  const auto append = [&](const std::string& file, const std::vector<uint8_t>& record) {
    placed.push_back({file, bank.size(), record.size()});
    bank.insert(bank.end(), record.begin(), record.end());
    return placed.back().offset;
  };

  for (uint16_t a = 0; a < AreaCount; ++a) out.areaTable[a] = a;  // 23-29 name no record
  for (uint16_t a = 1; a < FirstDungeon; ++a) {
    if (const auto it = maps.areas.find(a); it != maps.areas.end()) {
      out.areaTable[a] = static_cast<uint16_t>(append(it->second.file, mapRecord(it->second)));
    }
  }

  const MapSource& d30 = maps.areas.at(30);
  const MapSource& d31 = maps.areas.at(31);
  out.areaBlocks.fill(0);
  for (size_t b = 0; b < cut.blocks.size(); ++b) {
    std::copy(cut.blocks[b].begin(), cut.blocks[b].end(),
              out.areaBlocks.begin() + static_cast<ptrdiff_t>(b * BlockTiles));
  }
  out.areaTable[30] = static_cast<uint16_t>(append(d30.file, blockAreaRecord(d30, cut.dungeons[0])));
  out.areaTable[31] = static_cast<uint16_t>(append(d31.file, blockAreaRecord(d31, cut.dungeons[1])));

  out.worldArenaOffset = static_cast<uint16_t>(append(maps.worldArena->file, mapRecord(*maps.worldArena)));
  out.dungeonArenaOffset = static_cast<uint16_t>(append(maps.dungeonArena->file, mapRecord(*maps.dungeonArena)));
  out.worldMapOffset = static_cast<uint16_t>(append(maps.areas.at(0).file, mapRecord(maps.areas.at(0))));
  out.areaTable[0] = out.worldMapOffset;

  if (bank.size() > MapBankCapacity) {
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.size > b.size; });
    std::string largest;
    for (size_t i = 0; i < placed.size() && i < 3; ++i) {
      largest += (i ? ", " : "") + shownName(placed[i].file) + " " + std::to_string(placed[i].size);
    }
    throw PackError("maps: the MapBank needs " + std::to_string(bank.size()) + " bytes, " +
                    std::to_string(bank.size() - MapBankCapacity) +
                    " more than the 65536 it holds (largest records: " + largest + " bytes)");
  }
  out.mapBank = std::move(bank);

  for (const auto& [a, m] : maps.areas) {
    out.darkAreaFlags[a] = m.dark.value_or(a >= FirstDungeon) ? 1 : 0;
  }
}

// ---- texts ----

TextRef pooled(std::vector<uint8_t>& pool, const std::vector<uint8_t>& text) {
  const TextRef ref{static_cast<uint32_t>(pool.size())};
  pool.insert(pool.end(), text.begin(), text.end());
  pool.push_back('$');
  return ref;
}

void placeTexts(DataBlocks& out, const Texts& texts) {
  out.itemNames = texts.itemNames;
  out.textPool.clear();
  for (size_t n = 0; n < CharacterCount; ++n) {
    for (size_t f = 0; f < 3; ++f) out.characterTexts[n][f] = pooled(out.textPool, texts.characters[n][f]);
  }
  for (size_t i = 0; i < 4; ++i) out.conversationMenu[i] = pooled(out.textPool, texts.menu[i]);
  for (size_t i = 0; i < 4; ++i) out.namePrefixes[i] = pooled(out.textPool, texts.prefixes[i]);
}

}  // namespace

DataBlocks packDataFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec))
    throw FolderRefused(dir, {quotedPath(dir) + ": is not a data folder"}, 1, {});
  // A folder with none of the sources is the wrong folder, not a world missing all of them.
  static constexpr std::array<const char*, 8> Sources{"palette.gpl", "tiles.png", "tiles.tsx",  "font.png",
                                                      "sprites",     "maps",      "texts.toml", "sequences.toml"};
  if (std::none_of(Sources.begin(), Sources.end(),
                   [&](const char* s) { return std::filesystem::exists(dir / s, ec); })) {
    throw FolderRefused(
        dir,
        {quotedPath(dir) + ": is not a data folder: it holds none of palette.gpl, tiles.png, tiles.tsx, "
                           "font.png, sprites/, maps/, texts.toml, sequences.toml"},
        1, {});
  }

  Refusals refusals;
  DataBlocks out;
  const std::optional<Palette> palette = refusals.attempt([&] { return readPalette(dir, "palette.gpl"); });
  readImages(out, dir, palette, refusals);

  const size_t beforeMaps = refusals.count();
  const Maps maps = readMaps(dir, refusals);
  for (const auto& [a, m] : maps.areas) checkObjects(m, maps, a == 0 || a >= FirstDungeon, refusals);
  for (const std::optional<MapSource>* arena : {&maps.worldArena, &maps.dungeonArena}) {
    if (*arena) checkObjects(**arena, maps, true, refusals);
  }
  std::optional<CutResult> cut;
  const auto d30 = maps.areas.find(30);
  const auto d31 = maps.areas.find(31);
  if (d30 != maps.areas.end() && d31 != maps.areas.end()) {
    const DungeonDrawing drawings[] = {{d30->second.file, d30->second.width, d30->second.height, d30->second.tiles},
                                       {d31->second.file, d31->second.width, d31->second.height, d31->second.tiles}};
    cut = refusals.attempt([&] { return cutDungeons(drawings); });
  }
  // The MapBank's size depends on every record, not on the palette's colours. With a map
  // refused, it is laid out in a later run, as the refused map's other checks are.
  if (maps.complete && cut && refusals.count() == beforeMaps) {
    refusals.check([&] { layOutBank(out, palette.value_or(Palette{}), maps, *cut); });
  }

  if (const std::optional<Texts> texts = readTexts(dir, "texts.toml", &refusals)) placeTexts(out, *texts);
  const MapSource* worldArena = maps.worldArena ? &*maps.worldArena : nullptr;
  const MapSource* dungeonArena = maps.dungeonArena ? &*maps.dungeonArena : nullptr;
  if (const auto sequences = readSequences(dir, "sequences.toml", worldArena, dungeonArena, &refusals)) {
    out.sequenceTables = *sequences;
  }
  refusals.throwIfAny(dir);
  return out;
}

}  // namespace isles
