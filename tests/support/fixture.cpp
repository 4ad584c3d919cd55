// SPDX-License-Identifier: MIT
#include "support/fixture.h"

#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "game/shell/shell.h"

namespace isles::test {

namespace {

// Builds a small world as the byte records the game reads, and runs a game on them under scripted
// keys. The two encode methods lay out maps through putWord and putLists, and FixtureWorld::build
// appends the results to one bank and notes their offsets. GameFixture makes those blocks first,
// then a Pc, then the Game on top of both. Its key helpers only file bytes under a future frame
// number in the host, and ScriptedHost::retrace hands them over when that frame comes. Keys must
// therefore be scheduled before the call that waits for them.
void putWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The tail shared by both record kinds: four lists in fixed order, each a count byte followed by
// packed entries of 10, 5, 7 and 6 bytes. An empty list is a single 0. The count is one byte, so a
// list may hold at most 255 entries.
void putLists(std::vector<uint8_t>& out, const std::vector<ExitRecord>& exits, const std::vector<BlockRecord>& blocks,
              const std::vector<LockRecord>& locks, const std::vector<CharacterRecord>& characters) {
  out.push_back(static_cast<uint8_t>(exits.size()));
  for (const auto& e : exits) {
    putWord(out, e.x);
    putWord(out, e.y);
    putWord(out, e.arrivalX);
    putWord(out, e.arrivalY);
    putWord(out, e.area);
  }
  out.push_back(static_cast<uint8_t>(blocks.size()));
  for (const auto& b : blocks) {
    putWord(out, b.x);
    putWord(out, b.y);
    out.push_back(b.tile);
  }
  out.push_back(static_cast<uint8_t>(locks.size()));
  for (const auto& l : locks) {
    putWord(out, l.x);
    putWord(out, l.y);
    out.push_back(l.openTile);
    out.push_back(l.requiredItem);
    out.push_back(l.rewardItem);
  }
  out.push_back(static_cast<uint8_t>(characters.size()));
  for (const auto& c : characters) {
    putWord(out, c.x);
    putWord(out, c.y);
    out.push_back(c.sprite);
    out.push_back(c.textIndex);
  }
}

const char* const ItemNameTexts[21] = {
    "A@TUER@KEY@@@@@@@@1", "A@TORCH@@@@@@@@@@@2", "THE@BLUE@KEY@@@@@@3", "A@BITCH@@@@@@@@@@@4", "A@TRUHE@KEY@@@@@@@5",
    "A@BRATWURST@@@@@@@6", "A@PAPP@HAI@@@@@@@@7", "LADIDADIDA@@@@@@@@@", "BLABLABLABLABLABLAB", "HEALTH@SPELL@@@@@@@",
    "RED@KEY@@@@@@@@@@@@", "A@TORCH@@@@@@@@@@@@", "SPEED@UP@SPELL@@@@@", "GOLDEN@KEY@@@@@@@@@", "RUSTY@KEY@@@@@@@@@@",
    "EARTHQUAKE@SPELL@@@", "FIRST@AID@@@@@@@@@@", "HOME@SPELL@@@@@@@@@", "TIMESTOP@SPELL@@@@@", "THE@TAVOSHIP@ENGINE",
    "AN@EXTRA@HEART@@@@@"};

// Zeroes the whole block first, so the gaps between the tables have known content. From 1776 on
// the tables lie end to end: 1776 + 20 = 1796, then 1816, 1856 and 1916, with the last ending at
// 1936. Changing the length of one would overwrite or shift its neighbour.
void fillSequences(std::array<uint8_t, SequenceTablesSize>& t) {
  const uint8_t prefixes[24] = {0, 2, 0, 1, 3, 2, 0, 1, 2, 2, 1, 0, 3, 1, 1, 2, 0, 1, 0, 2, 1, 3, 0, 1};
  const uint8_t counts[40] = {2, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 3, 2, 2, 3, 2, 3,
                              2, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 3, 2, 2, 3, 2, 3};
  const uint8_t kinds[20] = {0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0};
  const uint8_t world[20] = {12, 9, 28, 16, 26, 8, 20, 12, 22, 8, 26, 8, 18, 15, 13, 13, 19, 10, 28, 16};
  const uint8_t dungeon[20] = {12, 9, 17, 8, 15, 14, 20, 12, 22, 8, 26, 8, 18, 15, 13, 13, 19, 10, 28, 16};
  const uint8_t paramB[40] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 2,
                              1, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 2, 1, 1, 2, 1};
  const uint8_t paramA[60] = {1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 1, 2, 2,
                              3, 3, 1, 2, 4, 3, 2, 3, 2, 3, 3, 3, 2, 3, 3, 2, 3, 4, 4, 3, 4, 3, 4, 5, 3, 2, 3, 5, 3, 5};
  t.fill(0);
  std::memcpy(t.data() + 0, prefixes, sizeof prefixes);
  std::memcpy(t.data() + 576, counts, sizeof counts);
  std::memcpy(t.data() + 1376, kinds, sizeof kinds);
  std::memcpy(t.data() + 1776, world, sizeof world);
  std::memcpy(t.data() + 1796, dungeon, sizeof dungeon);
  std::memcpy(t.data() + 1816, paramB, sizeof paramB);
  std::memcpy(t.data() + 1856, paramA, sizeof paramA);
  std::memset(t.data() + 1916, 12, 20);
}

// The reference is the pool's size before the text goes in, which is the offset of its first
// character. The '$' marks the end, so a text must not contain one itself.
TextRef addText(DataBlocks& d, const std::string& s) {
  TextRef ref{static_cast<uint32_t>(d.textPool.size())};
  d.textPool.insert(d.textPool.end(), s.begin(), s.end());
  d.textPool.push_back('$');
  return ref;
}

}  // namespace

// Four bytes of size, the tiles, then the lists: a 20 x 12 map with empty lists takes 4 + 240 + 4
// = 248 bytes. The size check matters because the record stores no tile count, so a wrong number
// of tiles would shift every list after them.
std::vector<uint8_t> FixtureMap::encode() const {
  if (tiles.size() != size_t(width) * height) throw std::logic_error("FixtureMap: tiles do not match the size");
  std::vector<uint8_t> out;
  putWord(out, width);
  putWord(out, height);
  out.insert(out.end(), tiles.begin(), tiles.end());
  putLists(out, exits, blocks, locks, characters);
  return out;
}

// Like a map record, but with block numbers for tiles, and a spare byte and the overrides after
// the lists. Nothing here compares blockNumbers with the size, so the caller must supply exactly
// widthInBlocks * heightInBlocks of them.
std::vector<uint8_t> FixtureBlockArea::encode() const {
  std::vector<uint8_t> out;
  putWord(out, widthInBlocks);
  putWord(out, heightInBlocks);
  out.insert(out.end(), blockNumbers.begin(), blockNumbers.end());
  putLists(out, exits, blocks, locks, characters);
  out.push_back(0);  // spare
  out.push_back(static_cast<uint8_t>(overrides.size()));
  for (const auto& o : overrides) {
    putWord(out, o.x);
    putWord(out, o.y);
    out.push_back(o.tile);
    out.push_back(0);
  }
  return out;
}

FixtureWorld::FixtureWorld() {
  world.at(29, 102) = WaterTile;
  for (int i = 0; i < 3; ++i) {
    FixtureMap h(20, 12, 8);
    for (uint16_t x = 0; x < 20; ++x) h.at(x, 0) = h.at(x, 11) = 125;
    for (uint16_t y = 0; y < 12; ++y) h.at(0, y) = h.at(19, y) = 125;
    houses.push_back(h);
  }
  // Building block b: floor 10 ringed by wall 160, with b + 1 in its top-left floor cell.
  for (size_t b = 0; b < 20; ++b) {
    uint8_t* block = areaBlocks.data() + b * 240;
    for (int r = 0; r < 12; ++r) {
      for (int c = 0; c < 20; ++c) block[r * 20 + c] = (r == 0 || r == 11 || c == 0 || c == 19) ? 160 : 10;
    }
    // The mark tells which block a picture shows: block 0 has 1 in that cell, block 2 has 3.
    block[1 * 20 + 1] = static_cast<uint8_t>(b + 1);
  }
  dungeon30.widthInBlocks = 2;
  dungeon30.heightInBlocks = 1;
  dungeon30.blockNumbers = {0, 1};
  dungeon31.blockNumbers = {2};
  for (FixtureMap* arena : {&worldArena, &dungeonArena}) {
    const uint8_t floor = arena == &worldArena ? 5 : 10;
    // Columns 8 to 33 and rows 3 to 20 form a 26 x 18 field, which leaves a border of 8 columns at
    // each side and 3 rows above and below.
    for (uint16_t y = 3; y < 21; ++y) {
      for (uint16_t x = 8; x < 34; ++x) arena->at(x, y) = floor;
    }
  }
  darkAreaFlags[30] = darkAreaFlags[31] = 1;
}

DataBlocks FixtureWorld::build() const {
  DataBlocks d;
  for (size_t t = 0; t < 240; ++t) std::memset(d.tileBank.data() + t * 256, static_cast<int>(t), 256);

  // The palette starts at offset 13 and takes 768 bytes, so the first map record lands at 781.
  // Components stay within 0 to 63; entry 5, for example, is 5, 1, 58.
  d.mapBank.assign(13, 0);
  for (int i = 0; i < 256; ++i) {
    d.mapBank.push_back(static_cast<uint8_t>(i & 63));
    d.mapBank.push_back(static_cast<uint8_t>((i >> 2) & 63));
    d.mapBank.push_back(static_cast<uint8_t>(63 - (i & 63)));
  }
  std::fill(d.mapBank.begin() + 13, d.mapBank.begin() + 16, 0);  // entry 0 black
  // Counts back from the end of the bank, so it has to run before any record is appended.
  std::fill(d.mapBank.end() - 3, d.mapBank.end(), 63);           // entry 255 white
  // Areas that get no record below keep their own number as offset; the offsets of real records
  // start at 781.
  for (size_t a = 0; a < 32; ++a) d.areaTable[a] = static_cast<uint16_t>(a);
  // Returns where the record begins. The capacity check keeps that offset within the 16 bits it is
  // cast to.
  auto append = [&](const std::vector<uint8_t>& record) {
    const size_t offset = d.mapBank.size();
    d.mapBank.insert(d.mapBank.end(), record.begin(), record.end());
    if (d.mapBank.size() > MapBankCapacity) throw std::logic_error("fixture MapBank over 65536 bytes");
    return static_cast<uint16_t>(offset);
  };
  for (size_t i = 0; i < houses.size(); ++i) d.areaTable[i + 1] = append(houses[i].encode());
  d.areaTable[30] = append(dungeon30.encode());
  d.areaTable[31] = append(dungeon31.encode());
  d.worldArenaOffset = append(worldArena.encode());
  d.dungeonArenaOffset = append(dungeonArena.encode());
  // Area 0 is the world itself, so the same offset goes into the table and into worldMapOffset.
  d.worldMapOffset = d.areaTable[0] = append(world.encode());
  d.darkAreaFlags = darkAreaFlags;
  d.areaBlocks = areaBlocks;

  // Fills each 16 x 16 frame with one value, taking the number of frames from the sheet's size.
  // Walk frame 3 becomes 16 + 3 = 19 all over, except for its first pixel.
  auto sprites = [](auto& sheet, uint8_t base, bool perFrame) {
    const size_t frames = sheet.size() / 256;
    for (size_t f = 0; f < frames; ++f) {
      uint8_t* p = sheet.data() + f * 256;
      std::memset(p, perFrame ? base + static_cast<int>(f) : base, 256);
      p[0] = 255;  // one transparent pixel in the top-left corner
    }
  };
  sprites(d.playerWalkFrames, WalkFrameValue, true);
  sprites(d.playerIdleFrames, IdleFrameValue, true);
  sprites(d.playerAttackFrames, AttackFrameValue, true);
  sprites(d.shipSprite, ShipValue, true);
  sprites(d.characterSprites, CharacterValue, true);
  for (size_t f = 0; f < 8; ++f) {
    // Only rows 4 to 11 carry the frame's value. It is f + 1 so that frame 0 also stands out from
    // the 0 around it.
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c)
        d.monsterFrames[f * 256 + r * 16 + c] = (r >= 4 && r < 12) ? static_cast<uint8_t>(f + 1) : 0;
    }
  }
  d.heartIcon.fill(HeartValue);
  // The four corners of an icon 12 wide and 10 high: 108 is row 9, column 0.
  d.heartIcon[0] = d.heartIcon[11] = d.heartIcon[108] = d.heartIcon[119] = 255;
  for (int r = 0; r < 72; ++r) {
    for (int c = 0; c < 73; ++c) {
      const int dx = c - 36, dy = r - 36;
      // A disc of radius 30 around (36, 36): column 66 of the middle row is still 255 (30 * 30 =
      // 900), column 67 is 0 (961).
      d.darknessMask[r * 73 + c] = dx * dx + dy * dy <= 30 * 30 ? 255 : 0;
    }
  }
  d.font.fill(0);
  // Glyphs are 7 wide and 8 high, 56 bytes each, starting at code 48. 'A' (65) is therefore glyph
  // 17, at byte 952.
  for (int code = 48; code <= 90; ++code) {
    uint8_t* glyph = d.font.data() + (code - 48) * 56;
    glyph[0] = static_cast<uint8_t>(code);
    glyph[8] = GlyphInk;  // row 1, column 1
  }
  // Each name has a 20-byte slot, 19 characters and the '$'. The copy has a fixed length, so every
  // entry of ItemNameTexts must be 19 characters long.
  for (size_t k = 0; k < 21; ++k) {
    std::memcpy(d.itemNames.data() + k * 20, ItemNameTexts[k], 19);
    d.itemNames[k * 20 + 19] = '$';
  }
  for (size_t n = 0; n < CharacterCount; ++n) {
    // A braced list is evaluated from left to right, so the pool holds name, job and help in that
    // order.
    d.characterTexts[n] = {addText(d, "NAME" + std::to_string(n)), addText(d, "JOB" + std::to_string(n)),
                           addText(d, "HELP" + std::to_string(n))};
  }
  d.namePrefixes = {addText(d, "FRIENDS CALL ME "), addText(d, "MY NAME IS "), addText(d, "HELLO< I AM "),
                    addText(d, "")};
  d.conversationMenu = {addText(d, "@WHAT@IS@YOUR@NAME?"), addText(d, "@WHAT@IS@YOUR@JOB?@"),
                        addText(d, "@CAN@YOU@HELP@ME?@@"), addText(d, "@GOODBYE?@@@@@@@@@@")};
  fillSequences(d.sequenceTables);
  return d;
}

// The limit comes first, so neither the hook nor the keys run for endFrame itself. The keys are
// looked up after the hook, so bytes the hook files under this frame are still delivered in it.
void ScriptedHost::retrace(Pc& pc, uint64_t frame) {
  if (frame >= endFrame) throw RunEnded{RunEnded::Why::FrameLimit};
  if (onRetrace) onRetrace(pc, frame);
  const auto [first, last] = keys.equal_range(frame);
  for (auto it = first; it != last; ++it) pc.pushKeyByte(it->second);
}

GameFixture::GameFixture(const FixtureWorld& world) : data(world.build()) {
  pc = std::make_unique<Pc>(host, dir);
  game = std::make_unique<Game>(*pc, data);
}

GameFixture::~GameFixture() {
  // The game and the PC go before their directory does.
  game.reset();
  pc.reset();
}

uint64_t GameFixture::nextFrame() const {
  const auto f = pc->frame();
  return f ? *f + 1 : 0;
}

// A delay of 1 means the coming retrace: if that is frame 42, a delay of 3 gives 44. A delay of 0
// would name a frame already past, and the byte would never be played. The prefix is inserted
// first because equal keys of a multimap keep their insertion order.
void GameFixture::press(uint8_t make, uint64_t delay, bool extended) {
  const uint64_t f = nextFrame() + delay - 1;
  if (extended) host.keys.emplace(f, 0xE0);
  host.keys.emplace(f, make);
}

void GameFixture::release(uint8_t make, uint64_t delay, bool extended) {
  const uint64_t f = nextFrame() + delay - 1;
  if (extended) host.keys.emplace(f, 0xE0);
  // The release code is the make code with bit 7 set: Enter, 0x1C, becomes 0x9C.
  host.keys.emplace(f, static_cast<uint8_t>(make | 0x80));
}

void GameFixture::tap(uint8_t make, uint64_t delay) {
  press(make, delay);
  release(make, delay + 1);
}

void GameFixture::byte(uint8_t value, uint64_t delay) { host.keys.emplace(nextFrame() + delay - 1, value); }

void GameFixture::boot(const std::string& name) {
  // Type the name (lower-case letters and digits), then Enter.
  uint64_t delay = 1;
  for (const char c : name) {
    uint8_t code = 0;
    if (c >= 'a' && c <= 'z') {
      // Indexed by alphabet, because scan codes follow the rows of the keyboard instead.
      static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                          0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
      code = letters[c - 'a'];
    } else if (c >= '1' && c <= '9') {
      // The digits 1 to 9 have consecutive codes, so '5' gives 0x06; 0 follows 9 on the keyboard
      // and has its own case.
      code = static_cast<uint8_t>(0x02 + (c - '1'));
    } else if (c == '0') {
      code = 0x0B;
    } else {
      throw std::logic_error("boot(): names of lower-case letters and digits only");
    }
    tap(code, delay);
    // Leaves a frame for the press and one for the release. For "ab" the presses fall at 1 and 3,
    // and Enter at 5.
    delay += 2;
  }
  tap(key::Enter, delay);
  // Name entry runs inside this call, so all the keys have to be scheduled by now.
  startUp(*game);
  idle(2);  // let the Enter release reach the game's handler
}

void GameFixture::idle(uint64_t frames) {
  // Poll the retrace bit, as the game does: time moves to exactly the next retrace start.
  for (uint64_t i = 0; i < frames; ++i) {
    // A retrace already under way has its bit set; waiting for it to end keeps it from being
    // counted as a new one.
    while (pc->in(0x3DA) & 0x08) {
    }
    while (!(pc->in(0x3DA) & 0x08)) {
    }
  }
}

// Fetches the whole 320 x 200 picture for a single pixel, and does not check column or row.
uint8_t GameFixture::shown(unsigned column, unsigned row) const {
  std::array<uint8_t, 64000> picture{};
  pc->displayedPicture(picture);
  return picture[row * 320 + column];
}

std::string GameFixture::text(const uint8_t* t) {
  std::string out;
  // The cap ends the loop when no '$' turns up, so the buffer needs a '$' or at least 4096
  // readable bytes.
  for (size_t i = 0; i < 4096 && t[i] != '$'; ++i) out.push_back(static_cast<char>(t[i]));
  return out;
}

// Changes the game's own bank, not the data blocks. The sum wraps at 256: pixel 5 of tile 7 is 259
// + 5 = 264, stored as 8. Within a tile all 256 values differ, and since 37 is odd, no two tiles
// start with the same value.
void patternTiles(Game& g) {
  for (uint32_t t = 0; t < 240; ++t) {
    for (uint32_t p = 0; p < 256; ++p) g.tileBank[t * 256 + p] = static_cast<uint8_t>(t * 37 + p);
  }
}

FixtureWorld patternWorld(uint16_t w, uint16_t h) {
  FixtureWorld world;
  world.world = FixtureMap(w, h, 0);
  for (uint16_t y = 0; y < h; ++y) {
    // A step right adds 7 and a step down 13, so adjacent cells differ even where the value wraps
    // at 240: (10, 20) gives 330, stored as 90. The new map also replaces the water cell the
    // constructor had set.
    for (uint16_t x = 0; x < w; ++x) world.world.at(x, y) = static_cast<uint8_t>((x * 7 + y * 13) % 240);
  }
  return world;
}

}  // namespace isles::test
