// SPDX-License-Identifier: MIT
// Packing a data folder: reads every source (the images here; the maps, texts and
// sequences in files of their own), checks the limits the game relies on, and lays out the
// MapBank (pack_bank).
#include "data/pack/packer.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/quote.h"
#include "data/pack/pack_bank.h"
#include "data/pack/pack_maps.h"
#include "data/pack/pack_texts.h"
#include "data/pack/refusals.h"

namespace isles {

namespace {

using namespace pack;

// Turns a data folder into one DataBlocks value, or throws a FolderRefused that gathers the
// problems found. Each reader runs inside a Refusals call, so a refused source leaves its block
// unfilled and the next one is still read. Order matters: the palette comes first because the
// images are checked against it, and the maps come before the dungeon cut, the bank and the
// sequences, which use them. Only the last step throws for what was gathered, so a partly filled
// result never reaches the caller.
constexpr size_t SpriteBytes = 256;

// ---- images ----

std::vector<uint8_t> readStrip(const std::filesystem::path& dir, const std::string& name, size_t frames,
                               const Palette& palette) {
  const auto width = static_cast<uint32_t>(TileSize * frames);
  const std::vector<uint8_t> pixels = readIndexedPng(dir, name, width, TileSize, palette);
  std::vector<uint8_t> out(frames * SpriteBytes);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t y = 0; y < TileSize; ++y) {
      for (size_t x = 0; x < TileSize; ++x) {
        // The frames stand side by side in the image but one after another in the block. With 4
        // frames the image is 64 wide, so pixel (3, 1) of frame 2 moves from 1 * 64 + 2 * 16 + 3 =
        // 99 to 2 * 256 + 16 + 3 = 531.
        out[f * SpriteBytes + y * TileSize + x] = pixels[y * width + f * TileSize + x];
      }
    }
  }
  return out;
}

// The size of the target array sets how wide the image must be: 1024 bytes ask for 4 frames. N has
// to be a multiple of SpriteBytes, or the tail of the array is left unwritten. Nothing is copied
// until the whole strip has been read.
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
  // Needs no palette, so it is checked even when the palette was refused.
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
          // Tiles are numbered along the rows of a sheet 16 tiles wide. Tile 17 is in row 1,
          // column 1, so its first pixel is at 16 * 256 + 16 = 4112 and goes to 17 * 256 = 4352.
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
    // Copies 12 * 10 = 120 bytes with no check of the target's size, so heartIcon must have room
    // for them.
    std::copy(heart.begin(), heart.end(), out.heartIcon.begin());
  });

  refusals.check([&] {
    const std::vector<uint8_t> mask = readIndexedPng(dir, "sprites/darkness.png", 73, 72, *palette);
    for (size_t i = 0; i < mask.size(); ++i) {
      // The index is turned back into a place for the message: 150 is pixel (4, 2). The first
      // wrong pixel ends the check, before anything is copied to the block.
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
          // Gathers the 56 bytes of each glyph together. Pixel (3, 1) of glyph 2 moves from 301 +
          // 14 + 3 = 318 to 2 * 56 + 7 + 3 = 122.
          out.font[g * GlyphWidth * GlyphHeight + y * GlyphWidth + x] = font[y * FontWidth + g * GlyphWidth + x];
        }
      }
    }
  });
}

}  // namespace

DataBlocks packDataFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  // With an error code, a path that cannot be examined counts as no folder instead of throwing a
  // filesystem error.
  if (!std::filesystem::is_directory(dir, ec))
    throw FolderRefused(dir, {quotedPath(dir) + ": is not a data folder"}, 1, {});
  // A folder with none of the sources is the wrong folder, not a world missing all of them.
  static constexpr std::array<const char*, 8> Sources{"palette.gpl", "tiles.png", "tiles.tsx",  "font.png",
                                                      "sprites",     "maps",      "texts.toml", "sequences.toml"};
  // One source found is enough to go on; the readers then report the others by name.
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

  // Remembered so that refusals of the palette or the images do not stop the bank from being laid
  // out below.
  const size_t beforeMaps = refusals.count();
  const Maps maps = readMaps(dir, refusals);
  for (const auto& [a, m] : maps.areas) checkObjects(m, maps, a == 0 || a >= FirstDungeon, refusals);
  for (const std::optional<MapSource>* arena : {&maps.worldArena, &maps.dungeonArena}) {
    if (*arena) checkObjects(**arena, maps, true, refusals);
  }
  std::optional<CutResult> cut;
  const auto d30 = maps.areas.find(30);
  const auto d31 = maps.areas.find(31);
  // Both dungeons go into one cut because they share its blocks, so neither is cut when the other
  // was not read. The results keep this order, 30 and then 31. The drawings only view the tiles
  // held by maps.
  if (d30 != maps.areas.end() && d31 != maps.areas.end()) {
    const DungeonDrawing drawings[] = {{d30->second.file, d30->second.width, d30->second.height, d30->second.tiles},
                                       {d31->second.file, d31->second.width, d31->second.height, d31->second.tiles}};
    cut = refusals.attempt([&] { return cutDungeons(drawings); });
  }
  // The MapBank's size depends on every record, not on the palette's colours. With a map
  // refused, it is laid out in a later run, as the refused map's other checks are.
  if (maps.complete && cut && refusals.count() == beforeMaps) {
    // The empty palette stands in only after a refusal, which makes throwIfAny discard the result
    // anyway.
    refusals.check([&] { layOutBank(out, palette.value_or(Palette{}), maps, *cut); });
  }

  if (const std::optional<Texts> texts = readTexts(dir, "texts.toml", &refusals)) placeTexts(out, *texts);
  // An arena map that was not read is passed on as null.
  const MapSource* worldArena = maps.worldArena ? &*maps.worldArena : nullptr;
  const MapSource* dungeonArena = maps.dungeonArena ? &*maps.dungeonArena : nullptr;
  if (const auto sequences = readSequences(dir, "sequences.toml", worldArena, dungeonArena, &refusals)) {
    out.sequenceTables = *sequences;
  }
  // Must stay after the last check, or later problems would be missing from the report.
  refusals.throwIfAny(dir);
  return out;
}

}  // namespace isles
