// SPDX-License-Identifier: MIT
// Saving and loading: the questions and refusals, the file, failures of the file
// services, and records a load must not take.
#include "game/shell/save_load.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/interact/interact.h"
#include "game/shell/shell.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Queues the answering keys first, then calls saveGame or loadGame, because both ask their
// question and wait for the reply inside the call. The outcome is read from the box in the back
// buffer, the bytes on disk and a snapshot of the game state. Save cases compare the file with a
// record built by hand; load cases write a file, move the game elsewhere, and check that the
// record's fields arrived or that nothing changed. The last part runs a table of files through
// checkSaveFile, and those of 56 bytes through loadGame too, and expects the same verdict.
const char* const Saved = "      GAME SUCESSFULLY SAVED<";
// The leading spaces place the text: expectMessage skips blanks but still counts them, so the
// seven here put the E at x = 7 + 8 * 7 = 63.
const char* const NotSaved = "       ERROR< GAME NOT SAVED";
const char* const Loaded = "      GAME SUCESSFULLY LOADED<";
const char* const NotLoaded = "      ERROR< GAME NOT LOADED";
const char* const OnlyOnTheWorldMap = "YOU CAN SAVE ONLY ON THE WORLD MAP";

using Bytes = std::vector<uint8_t>;

std::filesystem::path savePath(const GameFixture& f) { return f.dir / "SAVEFILE.DAT"; }

// A missing file reads as an empty vector, so tests can compare the contents before and after
// without asking first whether a save exists.
Bytes readSave(const GameFixture& f) {
  std::ifstream in(savePath(f), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening for output truncates, so a shorter file leaves no bytes of an earlier save behind.
void writeSave(const GameFixture& f, const Bytes& bytes) {
  std::ofstream out(savePath(f), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A record as the game writes it: view, reserved word, health, items 1 to 20; then the
// rest of the 56 bytes.
Bytes record(uint16_t viewX, uint16_t viewY, uint8_t health, const std::vector<uint8_t>& items, uint16_t reserved = 0) {
  Bytes b(56, 0);
  // Words are stored low byte first: a view of 230 gives 0xE6, 0x00, and a reserved word of 0x1234
  // gives 0x34, 0x12.
  b[0] = static_cast<uint8_t>(viewX);
  b[1] = static_cast<uint8_t>(viewX >> 8);
  b[2] = static_cast<uint8_t>(viewY);
  b[3] = static_cast<uint8_t>(viewY >> 8);
  b[4] = static_cast<uint8_t>(reserved);
  b[5] = static_cast<uint8_t>(reserved >> 8);
  b[6] = health;
  // Each item has a fixed byte that holds its own number, or 0 when it is not held: item 1 goes to
  // byte 7 and item 20 to byte 26. Bytes 27 to 55 stay zero.
  for (const uint8_t k : items) b[7 + k - 1] = k;
  return b;
}

// Answers the question (Z or N) and, when a message is expected, closes it with Space.
// Without a message nothing may wait for a key.
void answer(GameFixture& f, bool yes, bool message = true) {
  // Delays count in frames from now, so this must run directly before the call that asks the
  // question.
  f.tap(yes ? key::Z : key::N, 1);
  if (message) {
    f.press(key::Space, 4);
  } else {
    // Ends the run four frames on. A call that still waited for a key by then would be cut off by
    // RunEnded, which fails the test instead of hanging it.
    f.host.endFrame = f.nextFrame() + 4;
  }
}

// The one-line message the box shows in the last frame drawn.
void expectMessage(const GameFixture& f, const std::string& text) {
  EXPECT_EQ(f.back(4, 134), 255) << "a message box: " << text;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == ' ') continue;
    // The pixel is compared with the character code itself, one character every 8 pixels: index 6
    // is read at x = 55. ASSERT leaves only this helper at the first mismatch; the calling test
    // goes on.
    ASSERT_EQ(f.back(7 + 8 * unsigned(i), 137), c) << "\"" << text << "\", character " << i;
  }
}

void expectUnchanged(const StateSnapshot& before, const GameState& s) {
  const StateSnapshot after = stateSnapshot(s);
  // Stops here on a size mismatch, since the loop indexes both snapshots by the first one's size.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].second, after[i].second) << before[i].first;
}

// A game somewhere other than where the tests' files put it.
void elsewhere(GameFixture& f) {
  f.s().viewX = 120;
  f.s().viewY = 30;
  f.s().health = 1;
  // Not part of the record, so a load must leave this value alone.
  f.s().maxHealth = 6;
  f.s().saveReserved = 7;
  f.s().inventory.fill(0);
  // Item 3 is in the saved range, so a load of a record without it must clear it. Item 21 is
  // outside the range and must survive.
  f.s().inventory[3 - 1] = 3;
  f.s().inventory[21 - 1] = 21;
  f.s().battleMode = 1;
}

// ---- saving ----

TEST(SaveGame, FileAtAKnownView) {
  GameFixture f;
  f.boot();
  f.s().viewX = 50;
  f.s().viewY = 60;
  f.s().fineX = 5;
  f.s().saveReserved = 0x1234;
  f.s().health = 3;
  // The state holds item 21 as well, but the expected record stops at item 20.
  for (const uint8_t k : {1, 5, 20, 21}) f.s().inventory[k - 1] = k;
  answer(f, true);
  saveGame(*f.game);
  expectMessage(f, Saved);
  EXPECT_EQ(readSave(f), record(50, 60, 3, {1, 5, 20}, 0x1234)) << "item 21 and the fine offsets are not saved";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir), {}), 1) << "no temporary file left";
}

TEST(SaveGame, NoMeansNothing) {
  GameFixture f;
  f.boot();
  answer(f, false, false);
  saveGame(*f.game);
  EXPECT_FALSE(std::filesystem::exists(savePath(f)));
}

// The place is checked only after a yes. Answering no must therefore end quietly, with no message,
// even where saving is refused, which is why the message flag passed to answer follows the reply.
// The last case has the right area, 0, but is aboard the ship.
TEST(SaveGame, RefusedOffTheWorldMapAndAboardAfterTheQuestion) {
  const struct { uint16_t area, onShip; } cases[] = {{1, 0}, {22, 0}, {ArenaArea, 0}, {30, 0}, {0, 1}};
  for (const auto& c : cases) {
    for (const bool yes : {false, true}) {
      GameFixture f;
      f.boot();
      f.s().currentArea = c.area;
      f.s().onShip = c.onShip;
      answer(f, yes, yes);
      // Blanks the buffer so that the text found afterwards can only have been drawn by saveGame.
      f.game->backBuffer.fill(0);
      saveGame(*f.game);
      const std::string what = "area " + std::to_string(c.area) + ", aboard " + std::to_string(c.onShip);
      if (yes) expectMessage(f, OnlyOnTheWorldMap);
      EXPECT_FALSE(std::filesystem::exists(savePath(f))) << what;
    }
  }
}

// Makes one kind of file call fail at a time, with and without an earlier save. The old file must
// stay byte for byte, or no file may appear, and the directory must hold nothing extra.
TEST(SaveGame, FailedFileCallKeepsThePreviousSave) {
  for (const DosCall failing : {DosCall::Create, DosCall::Write, DosCall::Close}) {
    for (const bool previous : {true, false}) {
      GameFixture f;
      f.boot();
      f.s().viewX = 50;
      f.s().viewY = 60;
      if (previous) {
        answer(f, true);
        saveGame(*f.game);
      }
      // Empty when there is no earlier save, which is also what the failed attempt must leave.
      const Bytes before = readSave(f);
      f.s().viewX = 70;
      f.s().viewY = 80;
      f.pc->setDosFailure([failing](DosCall call) { return call == failing; });
      answer(f, true);
      saveGame(*f.game);
      const std::string what = "call " + std::to_string(int(failing)) + (previous ? ", over a save" : ", first save");
      expectMessage(f, NotSaved);
      EXPECT_EQ(std::filesystem::exists(savePath(f)), previous) << what;
      EXPECT_EQ(readSave(f), before) << what;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir), {}), previous ? 1 : 0)
          << what << ": no temporary file left";
      // With the failure lifted, the same game must be able to save again. Health 2 in the
      // expected record is the start value, which this test never sets.
      f.pc->setDosFailure(nullptr);
      answer(f, true);
      saveGame(*f.game);
      EXPECT_EQ(readSave(f), record(70, 80, 2, {})) << what << ": the handle was given back";
    }
  }
}

// A full disk: the write stores fewer than 56 bytes without an error. The file size limit
// of a child process makes one; the previous save must survive it.
TEST(SaveGame, ShortWriteIsAFailure) {
  GameFixture f;
  f.boot();
  f.s().viewX = 50;
  f.s().viewY = 60;
  answer(f, true);
  saveGame(*f.game);
  const Bytes before = readSave(f);
  ASSERT_EQ(before.size(), 56u);
  f.s().viewX = 70;
  // Runs in the child process that EXPECT_EXIT starts, so the size limit and the ignored signal do
  // not affect the tests that follow. The directory on disk is shared, so the parent can inspect
  // what the child left.
  const auto saveOnAFullDisk = [&] {
    // By default this signal kills the process when a write passes the limit. Ignored, a 56-byte
    // write stores 40 bytes and reports the short count.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{40, 40};
    setrlimit(RLIMIT_FSIZE, &limit);
    answer(f, true);
    saveGame(*f.game);
    // The text is compared by hand because a failed expectation in the child would not reach the
    // parent; only the exit code does.
    bool error = true;
    const std::string text = NotSaved;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != ' ' && f.back(7 + 8 * unsigned(i), 137) != static_cast<uint8_t>(text[i])) error = false;
    }
    _exit(error ? 0 : 1);
  };
  EXPECT_EXIT(saveOnAFullDisk(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readSave(f), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir), {}), 1) << "no temporary file left";
}

// ---- loading ----

TEST(LoadGame, NoFileChangesNothing) {
  GameFixture f;
  f.boot();
  elsewhere(f);
  const StateSnapshot before = stateSnapshot(f.s());
  // A full copy of the map bank, compared separately, shows that a refused load did not rebuild or
  // alter any map.
  const auto maps = f.game->mapBank;
  answer(f, true);
  loadGame(*f.game);
  expectMessage(f, NotLoaded);
  expectUnchanged(before, f.s());
  EXPECT_TRUE(maps == f.game->mapBank);
}

TEST(LoadGame, NoMeansNothing) {
  GameFixture f;
  f.boot();
  // This record is valid, so only the answer no can be what keeps it from being loaded.
  writeSave(f, record(50, 60, 3, {1}));
  elsewhere(f);
  const StateSnapshot before = stateSnapshot(f.s());
  answer(f, false, false);
  loadGame(*f.game);
  expectUnchanged(before, f.s());
}

TEST(LoadGame, BackOnTheWorldMapAsSaved) {
  FixtureWorld w;
  w.houses[0].characters.push_back({4, 4, 1, 0});
  GameFixture f(w);
  f.boot();
  writeSave(f, record(50, 60, 3, {1, 13, 20}, 0xBEEF));
  // in a house, elsewhere, with the hero between tiles
  f.s().currentArea = 1;
  f.s().arrivalX = 10;
  f.s().arrivalY = 6;
  loadArea(*f.game, {Bank::MapBank, f.data.areaTable[1]});
  // Called after loadArea, so these values are the ones in force when the load starts.
  elsewhere(f);
  // The fine offsets are not in the record; the load is expected to leave 5 and 9 as they are.
  f.s().fineX = 5;
  f.s().fineY = 9;
  answer(f, true);
  loadGame(*f.game);
  expectMessage(f, Loaded);
  const GameState& s = f.s();
  EXPECT_EQ(s.currentArea, 0);
  EXPECT_EQ(s.currentMap, (BankRef{Bank::MapBank, f.data.worldMapOffset}));
  EXPECT_EQ(s.mapWidth, 230);
  EXPECT_EQ(s.viewX, 50);
  EXPECT_EQ(s.viewY, 60);
  EXPECT_EQ(s.fineX, 5);
  EXPECT_EQ(s.fineY, 9);
  EXPECT_EQ(s.health, 3);
  EXPECT_EQ(s.saveReserved, 0xBEEF);
  for (uint8_t k = 1; k <= 20; ++k) EXPECT_EQ(s.inventory[k - 1], (k == 1 || k == 13 || k == 20) ? k : 0) << int(k);
  EXPECT_EQ(s.inventory[21 - 1], 21) << "item 21 is not in the file";
  EXPECT_EQ(s.maxHealth, 6);
  EXPECT_EQ(s.battleMode, 0);
  EXPECT_EQ(s.onShip, 0);
  const uint8_t* house = f.game->mapBank.data() + f.data.areaTable[1];
  // The character was placed at column 4, row 4, in a map 20 wide: 4 bytes ahead of the tiles, 4
  // rows of 20 and 4 columns make offset 88.
  EXPECT_EQ(house[4 + 4 * 20 + 4], 8) << "the house was left the way an exit leaves it";
}

TEST(LoadGame, ReservedWordKeptThroughALoadAndASave) {
  GameFixture f;
  f.boot();
  Bytes file = record(50, 60, 3, {}, 0xBEEF);
  // Gives the tail non-zero bytes. The load drops them and the next save writes zeros, while the
  // reserved word makes the whole trip.
  for (size_t i = 27; i < 56; ++i) file[i] = static_cast<uint8_t>(i);
  writeSave(f, file);
  answer(f, true);
  loadGame(*f.game);
  answer(f, true);
  saveGame(*f.game);
  EXPECT_EQ(readSave(f), record(50, 60, 3, {}, 0xBEEF)) << "bytes 27 to 55 written as zeros";
}

TEST(LoadGame, ChestOpenedAfterTheSaveStaysOpenItsItemGoes) {
  FixtureWorld w;
  w.world.at(111, 111) = 150;                     // a chest right above the start tile
  w.world.locks.push_back({111, 111, 3, 0, 13});  // opens to tile 3, gives item 13
  GameFixture f(w);
  f.boot();
  // Saved before the chest is opened, so the record does not hold item 13.
  answer(f, true);
  saveGame(*f.game);
  f.s().facing = Facing::Up;
  f.press(key::Space, 2);  // closes the found-item message
  openLock(*f.game);
  ASSERT_EQ(f.s().inventory[13 - 1], 13);
  ASSERT_EQ(f.game->map(111, 111), 3);
  answer(f, true);
  loadGame(*f.game);
  // The inventory comes from the record, but the tile and the lock list are not in it. After the
  // load the item is therefore neither held nor in the chest.
  EXPECT_EQ(f.s().inventory[13 - 1], 0);
  EXPECT_EQ(f.game->map(111, 111), 3);
  EXPECT_EQ(f.s().lockList[0].rewardItem, 0) << "the chest is empty";
}

TEST(LoadGame, CloseFailureAfterReadingIsIgnored) {
  GameFixture f;
  f.boot();
  writeSave(f, record(50, 60, 3, {}));
  // Only closing fails; by then the record has been read, so the load still succeeds.
  f.pc->setDosFailure([](DosCall call) { return call == DosCall::Close; });
  answer(f, true);
  loadGame(*f.game);
  expectMessage(f, Loaded);
  EXPECT_EQ(f.s().viewX, 50);
}

// Files the game did not write, or could not have: each is refused, and nothing of the
// game changes.
TEST(LoadGame, UntrustworthyFilesRefused) {
  const Bytes good = record(50, 60, 3, {1, 2, 20});
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  // Each file breaks one rule. The record needs 27 bytes, so 26 is one short. The world is 230 by
  // 150, so views end at 229 and 149. Slot k, at byte 6 + k, may hold only 0 or k: with(16, 255)
  // spoils slot 10. The last two files are valid and fail only through the file call.
  const struct {
    const char* what;
    Bytes file;
    std::optional<DosCall> failing;
  } cases[] = {
      {"empty file", {}, {}},
      {"one byte", Bytes(good.begin(), good.begin() + 1), {}},
      {"the view only", Bytes(good.begin(), good.begin() + 4), {}},
      {"26 bytes", Bytes(good.begin(), good.begin() + 26), {}},
      {"viewX = the world's width", record(230, 60, 3, {}), {}},
      {"viewY = the world's height", record(50, 150, 3, {}), {}},
      {"viewX = 65535", record(65535, 60, 3, {}), {}},
      {"slot 1 holds 2", with(7, 2), {}},
      {"slot 2 holds 1", with(8, 1), {}},
      {"slot 20 holds 21", with(26, 21), {}},
      {"slot 10 holds 255", with(16, 255), {}},
      {"open fails", good, DosCall::Open},
      {"read fails", good, DosCall::Read},
  };
  for (const auto& c : cases) {
    GameFixture f;
    f.boot();
    writeSave(f, c.file);
    elsewhere(f);
    // Aboard the ship, so a load that cleared the ship state before refusing the file would show
    // up in the snapshot.
    f.s().onShip = 1;
    f.s().boardedX = 29;
    f.s().boardedY = 102;
    const StateSnapshot before = stateSnapshot(f.s());
    const auto maps = f.game->mapBank;
    if (c.failing) f.pc->setDosFailure([call = *c.failing](DosCall k) { return k == call; });
    answer(f, true);
    loadGame(*f.game);
    SCOPED_TRACE(c.what);
    expectMessage(f, NotLoaded);
    expectUnchanged(before, f.s());
    EXPECT_TRUE(maps == f.game->mapBank);
  }
}

TEST(LoadGame, FilesThatAreTaken) {
  // The largest view still inside the world, with all 20 saved items held.
  Bytes tail = record(229, 149, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  for (size_t i = 27; i < 56; ++i) tail[i] = 0xA5;
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"the record alone, 27 bytes", Bytes(tail.begin(), tail.begin() + 27)},
      {"other bytes after the record", tail},
      {"longer than 56 bytes",
       [&] {
         // Bytes 56 to 79 are new and hold 1; the load must stop at the record and ignore them.
         Bytes b = tail;
         b.resize(80, 1);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    GameFixture f;
    f.boot();
    writeSave(f, c.file);
    answer(f, true);
    loadGame(*f.game);
    SCOPED_TRACE(c.what);
    expectMessage(f, Loaded);
    EXPECT_EQ(f.s().viewX, 229);
    EXPECT_EQ(f.s().viewY, 149);
    EXPECT_EQ(f.s().inventory[20 - 1], 20);
  }
}

// ---- the rule a file from outside is held to ----

const char* faultName(SaveFileFault f) {
  // Names instead of numbers make a failed comparison readable. The return after the switch is
  // reached only by a value that is none of the enumerators.
  switch (f) {
    case SaveFileFault::None: return "None";
    case SaveFileFault::WrongSize: return "WrongSize";
    case SaveFileFault::ViewOutsideWorld: return "ViewOutsideWorld";
    case SaveFileFault::ForeignItem: return "ForeignItem";
  }
  return "?";
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct SaveFileCase {
  const char* name;
  Bytes file;
  SaveFileFault fault;
};

void PrintTo(const SaveFileCase& c, std::ostream* os) {
  *os << c.name << " (" << c.file.size() << " bytes, " << faultName(c.fault) << ")";
}

Bytes withByte(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

// Cuts from the end or pads with zeros. Good is 56 bytes, so size 27 keeps just the record and 57
// adds one zero.
Bytes resized(Bytes b, size_t size) {
  b.resize(size, 0);
  return b;
}

const Bytes Good = record(50, 60, 3, {1, 2, 20});
// Health 255 and reserved word 0xFFFF are accepted: the rule sets no limit on either, nor on the
// tail bytes.
const Bytes Full = [] {
  Bytes b = record(229, 149, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 0xFFFF);
  for (size_t i = 27; i < b.size(); ++i) b[i] = 0xA5;
  return b;
}();

// Must stay below Good and Full, which are initialised in order of definition. The 27 and 80 byte
// files are WrongSize here although loadGame takes such lengths, because the rule demands exactly
// 56.
const SaveFileCase SaveFileCases[] = {
    {"view_0_0_nothing_held", record(0, 0, 0, {}), SaveFileFault::None},
    {"some_items", Good, SaveFileFault::None},
    {"the_far_corner_every_item_other_tail", Full, SaveFileFault::None},
    {"empty", {}, SaveFileFault::WrongSize},
    {"the_record_alone", resized(Good, 27), SaveFileFault::WrongSize},
    {"55_bytes", resized(Good, 55), SaveFileFault::WrongSize},
    {"57_bytes", resized(Good, 57), SaveFileFault::WrongSize},
    {"80_bytes", resized(Full, 80), SaveFileFault::WrongSize},
    {"viewX_the_worlds_width", record(230, 60, 3, {}), SaveFileFault::ViewOutsideWorld},
    {"viewY_the_worlds_height", record(50, 150, 3, {}), SaveFileFault::ViewOutsideWorld},
    {"viewX_65535", record(65535, 60, 3, {}), SaveFileFault::ViewOutsideWorld},
    {"slot_1_holds_2", withByte(Good, 7, 2), SaveFileFault::ForeignItem},
    {"slot_20_holds_21", withByte(Good, 26, 21), SaveFileFault::ForeignItem},
    {"slot_10_holds_255", withByte(Good, 16, 255), SaveFileFault::ForeignItem},
};

class SaveFileCheck : public ::testing::TestWithParam<SaveFileCase> {};

// The host's rule and the game's load agree: of the whole files, the load takes exactly
// those the rule takes.
TEST_P(SaveFileCheck, FaultAndTheLoadAgree) {
  const SaveFileCase& c = GetParam();
  GameFixture f;
  f.boot();
  // One side is a std::string so that the text is compared, not two pointers.
  EXPECT_EQ(faultName(checkSaveFile(*f.game, c.file)), std::string(faultName(c.fault)));
  if (c.file.size() != 56) return;  // the load reads the record only; the rule wants the whole file
  writeSave(f, c.file);
  answer(f, true);
  loadGame(*f.game);
  expectMessage(f, c.fault == SaveFileFault::None ? Loaded : NotLoaded);
}

INSTANTIATE_TEST_SUITE_P(SaveLoad, SaveFileCheck, ::testing::ValuesIn(SaveFileCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Whatever the game saves, the rule takes.
TEST(SaveFileCheck, TakesWhatTheGameSaves) {
  GameFixture f;
  f.boot();
  f.s().viewX = 229;
  f.s().viewY = 149;
  f.s().health = 255;
  f.s().saveReserved = 0xBEEF;
  // Item 21 is held too, but saving leaves it out, so no slot of the file ends up with a foreign
  // number.
  for (uint8_t k = 1; k <= 21; ++k) f.s().inventory[k - 1] = k;
  answer(f, true);
  saveGame(*f.game);
  expectMessage(f, Saved);
  EXPECT_EQ(faultName(checkSaveFile(*f.game, readSave(f))), std::string("None"));
}

}  // namespace
}  // namespace isles::test
