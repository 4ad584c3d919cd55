// SPDX-License-Identifier: MIT
// The save file under damage: every byte of a good file changed in turn, every length,
// crafted records, file calls that fail, a process stopped in the middle of a save, a
// read-only directory and a full disk. A load either takes the record whole or refuses it
// and changes nothing; the previous save survives anything that stops a new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/shell/shell.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t FileSize = 56;
constexpr size_t RecordSize = 27;
constexpr uint16_t WorldWidth = 230, WorldHeight = 150;

const std::string Saved = "      GAME SUCESSFULLY SAVED<";
const std::string NotSaved = "       ERROR< GAME NOT SAVED";
const std::string Loaded = "      GAME SUCESSFULLY LOADED<";
const std::string NotLoaded = "      ERROR< GAME NOT LOADED";

std::filesystem::path savePath(const GameFixture& f) { return f.dir / "SAVEFILE.DAT"; }

Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Record {
  uint16_t viewX = 50, viewY = 60, reserved = 0;
  uint8_t health = 3;
  std::array<uint8_t, 20> slots{};
};

Bytes encode(const Record& r) {
  Bytes b(FileSize, 0);
  b[0] = static_cast<uint8_t>(r.viewX);
  b[1] = static_cast<uint8_t>(r.viewX >> 8);
  b[2] = static_cast<uint8_t>(r.viewY);
  b[3] = static_cast<uint8_t>(r.viewY >> 8);
  b[4] = static_cast<uint8_t>(r.reserved);
  b[5] = static_cast<uint8_t>(r.reserved >> 8);
  b[6] = r.health;
  for (size_t i = 0; i < 20; ++i) b[7 + i] = r.slots[i];
  return b;
}

Record decode(const Bytes& b) {
  Record r;
  r.viewX = static_cast<uint16_t>(b[0] | b[1] << 8);
  r.viewY = static_cast<uint16_t>(b[2] | b[3] << 8);
  r.reserved = static_cast<uint16_t>(b[4] | b[5] << 8);
  r.health = b[6];
  for (size_t i = 0; i < 20; ++i) r.slots[i] = b[7 + i];
  return r;
}

// A file the game could have written: the odd items owned, the even ones not, so that a
// changed slot byte can both take and drop an item.
Bytes goodFile() {
  Record r;
  r.viewX = 131;
  r.viewY = 77;
  r.reserved = 0x5AA5;
  r.health = 3;
  for (uint8_t k = 1; k <= 20; k += 2) r.slots[k - 1] = k;
  return encode(r);
}

// Which text the message box shows in the last frame drawn, of the ones given.
std::optional<std::string> shownMessage(const GameFixture& f, std::initializer_list<std::string> candidates) {
  if (f.back(4, 134) != 255) return std::nullopt;
  for (const std::string& text : candidates) {
    bool same = true;
    for (size_t i = 0; i < text.size() && same; ++i) {
      if (text[i] != ' ' && f.back(7 + 8 * unsigned(i), 137) != static_cast<uint8_t>(text[i])) same = false;
    }
    if (same) return text;
  }
  return std::nullopt;
}

// Z to the question, then Space for the message.
void answerYes(GameFixture& f) {
  f.tap(key::Z, 1);
  f.press(key::Space, 4);
}

// The first field that differs, or "" when none does.
std::string firstDifference(const GameState& a, const GameState& b) {
  const auto sa = stateSnapshot(a), sb = stateSnapshot(b);
  for (size_t i = 0; i < sa.size(); ++i) {
    if (sa[i].second != sb[i].second) return sa[i].first;
  }
  return "";
}

// One booted game in a house, away from where any file puts it, that each case starts
// from again: the state and the writable banks are put back between cases.
class LoadBench {
 public:
  LoadBench() {
    f_.boot();
    GameState& s = f_.s();
    s.currentArea = 1;
    s.arrivalX = 10;
    s.arrivalY = 6;
    loadArea(*f_.game, {Bank::MapBank, f_.data.areaTable[1]});
    s.fineX = 3;
    s.fineY = 7;
    s.health = 1;
    s.maxHealth = 6;
    s.saveReserved = 9;
    s.inventory.fill(0);
    s.inventory[2 - 1] = 2;
    s.inventory[21 - 1] = 21;
    s.battleMode = 1;
    state_ = s;
    mapBank_ = f_.game->mapBank;
    areaBuffer_ = f_.game->areaBuffer;
  }

  GameFixture& fixture() { return f_; }

  // Loads `file` from the start state; returns a description of what went wrong, or "".
  // `expectLoad` says whether the record is one the game must take.
  std::string load(const std::optional<Bytes>& file, bool expectLoad) {
    f_.game->s = state_;
    f_.game->mapBank = mapBank_;
    f_.game->areaBuffer = areaBuffer_;
    std::error_code ignored;
    std::filesystem::remove_all(savePath(f_), ignored);
    if (file) writeFile(savePath(f_), *file);
    answerYes(f_);
    loadGame(*f_.game);
    const auto message = shownMessage(f_, {Loaded, NotLoaded});
    if (!message) return "neither the load message nor the load error was shown";
    const GameState& s = f_.s();
    if (*message == NotLoaded) {
      if (expectLoad) return "refused a record the game could have written";
      const std::string changed = firstDifference(state_, s);
      if (!changed.empty()) return "refused, but changed " + changed;
      if (f_.game->mapBank != mapBank_) return "refused, but changed the maps";
      return "";
    }
    if (!expectLoad) return "took a record the game could not have written";
    // Taken: exactly the record, the rest as a load leaves it.
    const Record r = decode(*file);
    GameState want = state_;
    want.viewX = r.viewX;
    want.viewY = r.viewY;
    want.saveReserved = r.reserved;
    want.health = r.health;
    for (size_t i = 0; i < 20; ++i) want.inventory[i] = r.slots[i];
    want.onShip = 0;
    want.battleMode = 0;
    if (s.currentArea != 0 || s.mapWidth != WorldWidth) return "loaded, but not onto the world map";
    // The area fields follow from loading the world map; compare the rest.
    static const std::set<std::string> fields = {"viewX",     "viewY",     "saveReserved", "health",
                                                 "inventory", "onShip",    "battleMode",   "fineX",
                                                 "fineY",     "maxHealth", "playerName",   "speed"};
    const auto a = stateSnapshot(want), b = stateSnapshot(s);
    for (size_t i = 0; i < a.size(); ++i) {
      if (fields.count(a[i].first) != 0 && a[i].second != b[i].second) return "loaded, but " + a[i].first + " is wrong";
    }
    return "";
  }

 private:
  GameFixture f_;
  GameState state_;
  std::array<uint8_t, MapBankCapacity> mapBank_{};
  std::array<uint8_t, MapBankCapacity> areaBuffer_{};
};

// Whether the game could have written this record: a view inside the world map, every
// slot empty or holding its own item. Bytes past the record do not matter.
bool couldHaveWritten(const Bytes& file) {
  if (file.size() < RecordSize) return false;
  const Record r = decode(file);
  if (r.viewX >= WorldWidth || r.viewY >= WorldHeight) return false;
  for (uint8_t k = 1; k <= 20; ++k) {
    if (r.slots[k - 1] != 0 && r.slots[k - 1] != k) return false;
  }
  return true;
}

// ---- loading damaged files ----

// Every value of one byte of a good file; one test per offset, so they run side by side.
class EveryByteChanged : public ::testing::TestWithParam<size_t> {};

TEST_P(EveryByteChanged, LoadsWholeOrRefusesAndChangesNothing) {
  const size_t at = GetParam();
  LoadBench bench;
  const Bytes good = goodFile();
  int taken = 0;
  for (int value = 0; value < 256; ++value) {
    if (value == good[at]) continue;
    Bytes file = good;
    file[at] = static_cast<uint8_t>(value);
    const bool expectLoad = couldHaveWritten(file);
    taken += expectLoad ? 1 : 0;
    const std::string fault = bench.load(file, expectLoad);
    ASSERT_EQ(fault, "") << "byte " << at << " := " << value;
  }
  // Bytes past the record are never looked at.
  if (at >= RecordSize) {
    EXPECT_EQ(taken, 255);
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, EveryByteChanged, ::testing::Range<size_t>(0, FileSize),
                         [](const auto& tc) { return "byte" + std::to_string(tc.param); });

TEST(SaveFileDamage, EveryLengthFrom0To64) {
  LoadBench bench;
  Bytes longest = goodFile();
  for (size_t i = FileSize; i < 64; ++i) longest.push_back(static_cast<uint8_t>(0xC0 + i));
  for (size_t length = 0; length <= 64; ++length) {
    const Bytes file(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(bench.load(file, length >= RecordSize), "") << length << " bytes";
  }
}

TEST(SaveFileDamage, CraftedRecords) {
  auto with = [](auto change) {
    Record r = decode(goodFile());
    change(r);
    return encode(r);
  };
  const struct {
    const char* what;
    std::optional<Bytes> file;
    bool taken;
  } cases[] = {
      {"no file", std::nullopt, false},
      {"the last tile of the world", with([](Record& r) { r.viewX = 229, r.viewY = 149; }), true},
      {"the first tile of the world", with([](Record& r) { r.viewX = 0, r.viewY = 0; }), true},
      {"one column past the world", with([](Record& r) { r.viewX = 230; }), false},
      {"one row past the world", with([](Record& r) { r.viewY = 150; }), false},
      {"both words at their largest", with([](Record& r) { r.viewX = 0xFFFF, r.viewY = 0xFFFF; }), false},
      {"a view that only wraps into the world", with([](Record& r) { r.viewX = 0x8000 + 5; }), false},
      {"no health left", with([](Record& r) { r.health = 0; }), true},
      {"more health than any heart shows", with([](Record& r) { r.health = 255; }), true},
      {"all twenty items", with([](Record& r) {
         for (uint8_t k = 1; k <= 20; ++k) r.slots[k - 1] = k;
       }),
       true},
      {"no items", with([](Record& r) { r.slots.fill(0); }), true},
      {"item 21 in the slot of item 20", with([](Record& r) { r.slots[19] = 21; }), false},
      {"every slot 255", with([](Record& r) { r.slots.fill(255); }), false},
      {"slots shifted by one", with([](Record& r) {
         for (uint8_t k = 1; k <= 20; ++k) r.slots[k - 1] = k - 1;
       }),
       false},
      {"a text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, false},
      {"all zeros", Bytes(FileSize, 0), true},
      {"all 0xFF", Bytes(FileSize, 0xFF), false},
      {"a megabyte",
       [] {
         Bytes b = goodFile();
         b.resize(1 << 20, 0x77);
         return b;
       }(),
       true},
  };
  LoadBench bench;
  for (const auto& c : cases) EXPECT_EQ(bench.load(c.file, c.taken), "") << c.what;
}

// A game drawn with a record's health must not draw outside its frame, however high.
TEST(SaveFileDamage, HighHealthPlaysOn) {
  LoadBench bench;
  Bytes file = goodFile();
  file[6] = 255;
  ASSERT_EQ(bench.load(file, true), "");
  GameFixture& f = bench.fixture();
  f.game->s.maxHealth = 300;
  f.host.endFrame = f.nextFrame() + 5;
  EXPECT_THROW(
      {
        for (;;) mainLoopPass(*f.game);
      },
      RunEnded);
}

TEST(SaveFileDamage, DirectoryInPlaceOfTheFileIsRefused) {
  LoadBench bench;
  GameFixture& f = bench.fixture();
  const GameState before = f.s();
  std::filesystem::create_directory(savePath(f));
  answerYes(f);
  loadGame(*f.game);
  EXPECT_EQ(shownMessage(f, {Loaded, NotLoaded}), NotLoaded);
  EXPECT_EQ(firstDifference(before, f.s()), "");
  // Nor can a save replace it.
  f.s().currentArea = 0;
  answerYes(f);
  saveGame(*f.game);
  EXPECT_EQ(shownMessage(f, {Saved, NotSaved}), NotSaved);
  EXPECT_TRUE(std::filesystem::is_directory(savePath(f)));
}

// ---- saving and loading again ----

TEST(SaveFileRoundTrip, LoadedThenSavedGivesTheSameBytes) {
  auto with = [](auto change) {
    Record r = decode(goodFile());
    change(r);
    return encode(r);
  };
  const Bytes files[] = {
      goodFile(),
      with([](Record& r) { r.viewX = 229, r.viewY = 149, r.reserved = 0xFFFF, r.health = 255; }),
      with([](Record& r) { r.viewX = 0, r.viewY = 0, r.reserved = 0, r.health = 0, r.slots.fill(0); }),
      with([](Record& r) {
        for (uint8_t k = 1; k <= 20; ++k) r.slots[k - 1] = k;
      }),
  };
  for (const Bytes& file : files) {
    GameFixture f;
    f.boot();
    writeFile(savePath(f), file);
    answerYes(f);
    loadGame(*f.game);
    ASSERT_EQ(shownMessage(f, {Loaded, NotLoaded}), Loaded);
    answerYes(f);
    saveGame(*f.game);
    ASSERT_EQ(shownMessage(f, {Saved, NotSaved}), Saved);
    EXPECT_EQ(readFile(savePath(f)), file) << "view " << decode(file).viewX << ", " << decode(file).viewY;
  }
}

// ---- file calls that fail, and a process stopped during a save ----

const Bytes& oldSave() {
  static const Bytes b = [] {
    Record r;
    r.viewX = 10, r.viewY = 20, r.health = 1, r.reserved = 0x0101;
    r.slots[1 - 1] = 1;
    return encode(r);
  }();
  return b;
}

// The game about to save, at another place than the old save.
void readyToSave(GameFixture& f) {
  f.boot();
  f.s().viewX = 200;
  f.s().viewY = 140;
  f.s().health = 4;
  f.s().saveReserved = 0x0202;
  f.s().inventory.fill(0);
  f.s().inventory[7 - 1] = 7;
}

Bytes newSave() {
  Record r;
  r.viewX = 200, r.viewY = 140, r.health = 4, r.reserved = 0x0202;
  r.slots[7 - 1] = 7;
  return encode(r);
}

// What a fresh game finds in the directory: the whole record of the old save or of the
// new one; anything else is a fault.
std::string whichSaveLoads(const std::filesystem::path& dir) {
  const Bytes file = readFile(dir / "SAVEFILE.DAT");
  if (file == oldSave()) return "old";
  if (file == newSave()) return "new";
  return "a file of " + std::to_string(file.size()) + " bytes that is neither";
}

// Each file call of a save fails in turn (counted, not by kind): the save error, and the
// old file as it was; the next save works.
TEST(SaveFileDurability, EachFileCallOfASaveFails) {
  for (int failing = 1; failing <= 3; ++failing) {
    GameFixture f;
    readyToSave(f);
    writeFile(savePath(f), oldSave());
    int calls = 0;
    std::vector<DosCall> seen;
    f.pc->setDosFailure([&](DosCall call) {
      seen.push_back(call);
      return ++calls == failing;
    });
    answerYes(f);
    saveGame(*f.game);
    SCOPED_TRACE("call " + std::to_string(failing) + " fails");
    EXPECT_EQ(shownMessage(f, {Saved, NotSaved}), NotSaved);
    EXPECT_EQ(whichSaveLoads(f.dir), "old");
    const DosCall order[] = {DosCall::Create, DosCall::Write, DosCall::Close};
    ASSERT_GE(seen.size(), size_t(failing));
    EXPECT_EQ(seen[failing - 1], order[failing - 1]);
    if (failing > 1) {
      EXPECT_EQ(seen.back(), DosCall::Close) << "the created file is closed again";
    }
    f.pc->setDosFailure(nullptr);
    answerYes(f);
    saveGame(*f.game);
    EXPECT_EQ(shownMessage(f, {Saved, NotSaved}), Saved);
    EXPECT_EQ(whichSaveLoads(f.dir), "new");
  }
}

// Each file call of a load fails in turn: refused with nothing changed, except a failing
// close after the record was read, which the load does not look at.
TEST(SaveFileDurability, EachFileCallOfALoadFails) {
  for (int failing = 1; failing <= 3; ++failing) {
    LoadBench bench;
    GameFixture& f = bench.fixture();
    int calls = 0;
    DosCall failed{};
    f.pc->setDosFailure([&](DosCall call) {
      if (++calls != failing) return false;
      failed = call;
      return true;
    });
    const std::string fault = bench.load(goodFile(), failing == 3);
    EXPECT_EQ(fault, "") << "call " << failing << " (" << int(failed) << ") fails";
    EXPECT_EQ(readFile(savePath(f)), goodFile());
  }
}

// The process stopped just before each file call of a save, and just after the save:
// what is on disk then is the old save or the new one, never a part of one; and a game
// started afterwards saves over whatever the stopped one left behind.
TEST(SaveFileDurability, ProcessStoppedBetweenTheStepsOfASave) {
  const struct {
    const char* what;
    int stopBefore;  // the n-th file call; 0 = after the save has returned
    const char* expect;
  } cases[] = {
      {"before the create", 1, "old"},
      {"before the write", 2, "old"},
      {"before the close", 3, "old"},
      {"after the save", 0, "new"},
  };
  for (const auto& c : cases) {
    for (const bool hadOld : {true, false}) {
      GameFixture f;
      readyToSave(f);
      if (hadOld) writeFile(savePath(f), oldSave());
      const auto stopped = [&] {
        int calls = 0;
        f.pc->setDosFailure([&](DosCall) {
          if (++calls == c.stopBefore) _exit(0);
          return false;
        });
        answerYes(f);
        saveGame(*f.game);
        _exit(0);
      };
      EXPECT_EXIT(stopped(), ::testing::ExitedWithCode(0), "");
      SCOPED_TRACE(std::string(c.what) + (hadOld ? ", over an old save" : ", first save"));
      if (!hadOld && std::string(c.expect) == "old") {
        EXPECT_FALSE(std::filesystem::exists(savePath(f)));
      } else {
        EXPECT_EQ(whichSaveLoads(f.dir), c.expect);
      }
      // A later game saves over whatever was left.
      GameFixture later;
      std::filesystem::copy(f.dir, later.dir, std::filesystem::copy_options::recursive);
      readyToSave(later);
      answerYes(later);
      saveGame(*later.game);
      EXPECT_EQ(shownMessage(later, {Saved, NotSaved}), Saved);
      EXPECT_EQ(whichSaveLoads(later.dir), "new");
    }
  }
}

// A child process saves where it cannot: exit code 0 when the save error was shown.
// Root may write anywhere, so the child gives up root first.
int saveInChild(GameFixture& f, const std::function<void()>& restrict) {
  signal(SIGXFSZ, SIG_IGN);
  restrict();
  answerYes(f);
  saveGame(*f.game);
  return shownMessage(f, {Saved, NotSaved}) == NotSaved ? 0 : 1;
}

TEST(SaveFileDurability, ReadOnlyDirectory) {
  GameFixture f;
  readyToSave(f);
  writeFile(savePath(f), oldSave());
  std::filesystem::permissions(savePath(f), std::filesystem::perms(0644));
  std::filesystem::permissions(f.dir, std::filesystem::perms(0555));
  const auto restrict = [] {
    if (geteuid() == 0) {
      constexpr gid_t nobody = 65534;
      if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    }
  };
  EXPECT_EXIT(_exit(saveInChild(f, restrict)), ::testing::ExitedWithCode(0), "");
  std::filesystem::permissions(f.dir, std::filesystem::perms(0700));
  EXPECT_EQ(whichSaveLoads(f.dir), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir), {}), 1) << "nothing else written";
}

// A full disk, made with the file size limit: nothing stored, one byte, the record but
// not the rest, all but the last byte.
TEST(SaveFileDurability, FullDisk) {
  for (const rlim_t room : {0, 1, 27, 55}) {
    GameFixture f;
    readyToSave(f);
    writeFile(savePath(f), oldSave());
    const auto restrict = [room] {
      const rlimit limit{room, room};
      setrlimit(RLIMIT_FSIZE, &limit);
    };
    EXPECT_EXIT(_exit(saveInChild(f, restrict)), ::testing::ExitedWithCode(0), "") << room << " bytes of room";
    EXPECT_EQ(whichSaveLoads(f.dir), "old") << room << " bytes of room";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir), {}), 1) << "no temporary file left";
  }
}

}  // namespace
}  // namespace isles::test
