// SPDX-License-Identifier: MIT
// The inventory screen: the list and its paging, the rows drawn, every item's effect,
// and the screens it opens from.
#include "game/inventory/inventory.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/interact/interact.h"
#include "game/render/render.h"
#include "game/screens/screens.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Key events one frame apart, from the next frame on.
class KeyScript {
 public:
  explicit KeyScript(GameFixture& f, uint64_t start = 1) : f_(f), delay_(start) {}
  KeyScript& press(uint8_t make, bool extended = false) { return event(make, extended); }
  KeyScript& release(uint8_t make, bool extended = false) { return event(static_cast<uint8_t>(make | 0x80), extended); }
  KeyScript& tap(uint8_t make, bool extended = false) { return press(make, extended).release(make, extended); }
  KeyScript& arrow(uint8_t make) { return tap(make, true); }
  KeyScript& wait(uint64_t frames) {
    delay_ += frames;
    return *this;
  }

 private:
  KeyScript& event(uint8_t byte, bool extended) {
    if (extended) f_.byte(0xE0, delay_);
    f_.byte(byte, delay_);
    ++delay_;
    return *this;
  }
  GameFixture& f_;
  uint64_t delay_;
};

void own(GameFixture& f, const std::vector<uint8_t>& items) {
  f.s().inventory.fill(0);
  for (const uint8_t k : items) f.s().inventory[k - 1] = k;
}

std::vector<uint8_t> firstItems(size_t n) {
  std::vector<uint8_t> items;
  for (uint8_t k = 1; k <= n; ++k) items.push_back(k);
  return items;
}

// Opens the screen the way the keyboard handler leaves it and runs it.
void runOpen(GameFixture& f) {
  f.s().lastScancode = 0;
  f.s().inventoryOpen = 1;
  runInventory(*f.game);
}

struct PagingCase {
  size_t items;
  std::vector<uint8_t> arrows;  // Up / Down, one after the other
  uint8_t page, row;
};

TEST(RunInventory, PagingByFour) {
  using key::Down, key::Up;
  const std::vector<uint8_t> down4 = {Down, Down, Down, Down};
  const std::vector<uint8_t> down20(20, Down);
  const PagingCase cases[] = {
      {0, {Down}, 0, 0},
      {0, {Up}, 0, 0},
      {1, {Down}, 0, 0},
      {1, {Up, Up}, 0, 0},
      {4, {Down, Down, Down}, 0, 3},
      {4, {Down, Down, Down, Down, Down}, 0, 3},
      {5, down4, 4, 0},
      {5, {Down, Down, Down, Down, Down}, 4, 0},
      {5, {Down, Down, Down, Down, Up}, 0, 3},
      {5, {Down, Down, Up}, 0, 1},
      {21, down4, 4, 0},
      {21, {Down, Down, Down, Down, Down, Down, Down, Down}, 8, 0},
      {21, down20, 20, 0},
      {21,
       [&] {
         auto a = down20;
         a.push_back(Down);
         return a;
       }(),
       20, 0},
      {21,
       [&] {
         auto a = down20;
         a.push_back(Up);
         return a;
       }(),
       16, 3},
      {21, {Up}, 0, 0},
  };
  for (const PagingCase& c : cases) {
    GameFixture f;
    f.boot();
    own(f, firstItems(c.items));
    KeyScript keys(f);
    for (const uint8_t a : c.arrows) keys.arrow(a);
    keys.tap(key::I);
    runOpen(f);
    std::string what = std::to_string(c.items) + " items, " + std::to_string(c.arrows.size()) + " arrows";
    EXPECT_EQ(f.s().listCount, c.items) << what;
    EXPECT_EQ(f.s().listPage, c.page) << what;
    EXPECT_EQ(f.s().selectedRow, c.row) << what;
    EXPECT_EQ(f.s().inventoryOpen, 0) << what;
  }
}

TEST(RunInventory, ListRebuiltInOrderAtEveryOpening) {
  GameFixture f;
  f.boot();
  own(f, {17, 2, 21, 9});
  KeyScript(f).arrow(key::Down).arrow(key::Down).tap(key::I);
  runOpen(f);
  ASSERT_EQ(f.s().selectedRow, 2);
  EXPECT_EQ(f.s().listCount, 4);
  EXPECT_EQ(std::vector<uint8_t>(f.s().inventoryList.begin(), f.s().inventoryList.begin() + 4),
            (std::vector<uint8_t>{2, 9, 17, 21}));

  f.s().inventory[9 - 1] = 0;
  KeyScript(f).tap(key::I);
  runOpen(f);
  EXPECT_EQ(f.s().selectedRow, 0) << "every opening starts on the top row";
  EXPECT_EQ(f.s().listPage, 0);
  EXPECT_EQ(f.s().listCount, 3);
  EXPECT_EQ(f.s().inventoryList[1], 17);
}

TEST(RunInventory, EscWhileOpenIsDiscarded) {
  GameFixture f;
  f.boot();
  own(f, {9});
  KeyScript(f).tap(key::Esc).tap(key::I);
  runOpen(f);
  EXPECT_EQ(f.s().quitRequested, 0);
}

TEST(RunInventory, EmptyListSpaceUsesNothingAndCloses) {
  GameFixture f;
  f.boot();
  own(f, {});
  f.s().health = 1;
  KeyScript(f).press(key::Space);
  runOpen(f);
  EXPECT_EQ(f.s().inventoryOpen, 0);
  EXPECT_EQ(f.s().lastScancode, 0);
  EXPECT_EQ(f.s().health, 1);
}

TEST(RunInventory, ScreenPictureIsTheSceneWithTheBox) {
  FixtureWorld w;
  w.world.at(104, 109) = 7;  // under screen (50, 50) at the start view
  GameFixture f(w);
  f.boot();
  own(f, {9});
  f.host.endFrame = f.nextFrame() + 3;  // stop while the screen is open
  f.s().inventoryOpen = 1;
  EXPECT_THROW(runInventory(*f.game), RunEnded);
  EXPECT_EQ(f.shown(4, 134), 255) << "box outline";
  EXPECT_EQ(f.shown(100, 150), 0) << "box interior";
  EXPECT_EQ(f.shown(50, 50), 7) << "the map";
  EXPECT_EQ(f.shown(165, 100), IdleFrameValue) << "the hero";
  EXPECT_EQ(f.shown(4, 3), HeartValue) << "the hearts over it";
}

// The rows are drawn with the menu line routine: 8 pixels a character from column 8,
// background pixels of the highlighted row in colour 146.
TEST(DrawInventory, RowsOfTheCurrentPage) {
  const struct {
    size_t items;
    uint8_t page, row;
    std::vector<uint8_t> firstLetters;  // of the rows drawn
  } cases[] = {
      {0, 0, 0, {}},
      {1, 0, 0, {'A'}},
      {4, 0, 2, {'A', 'A', 'T', 'A'}},
      {5, 4, 0, {'A'}},
      {21, 16, 3, {'F', 'H', 'T', 'T'}},
      {21, 20, 0, {'A'}},
  };
  for (const auto& c : cases) {
    GameFixture f;
    f.boot();
    own(f, firstItems(c.items));
    f.s().listCount = static_cast<uint8_t>(c.items);
    for (uint8_t k = 1; k <= c.items; ++k) f.s().inventoryList[k - 1] = k;
    f.s().listPage = c.page;
    f.s().selectedRow = c.row;
    f.game->backBuffer.fill(77);
    drawInventory(*f.game);
    const std::string what = std::to_string(c.items) + " items, page " + std::to_string(c.page);
    EXPECT_EQ(f.back(4, 134), 255) << what;
    for (unsigned r = 0; r < 4; ++r) {
      const unsigned row = 139 + 10 * r;
      if (r < c.firstLetters.size()) {
        EXPECT_EQ(f.back(8, row), c.firstLetters[r]) << what << ", row " << r;
        EXPECT_EQ(f.back(9, row), r == c.row ? 146 : 0) << what << ", highlight of row " << r;
      } else {
        EXPECT_EQ(f.back(8, row), 0) << what << ", row " << r << " stays empty";
      }
    }
  }
}

// ---- using items ----

struct Setup {
  uint8_t health = 2;
  uint16_t maxHealth = 4;
  uint8_t battleMode = 0;
};

struct UseCase {
  uint8_t item;
  Setup setup;
  uint8_t health;  // afterwards
  bool slotKept;
  const char* message;  // shown in the box, or nullptr
};

TEST(UseSelectedItem, EffectsSlotsAndMessages) {
  const char* const cannotUse = "     YOU CAN NOT USE THIS ITEM<";
  const char* const battleOnly = " YOU CAN USE THIS SPELL IN BATTLE MODE";
  std::vector<UseCase> cases;
  for (uint8_t k = 1; k <= 7; ++k) cases.push_back({k, {}, 2, true, cannotUse});
  for (const uint8_t k : {8, 9, 11, 12, 14, 15, 19, 20, 21}) cases.push_back({k, {}, 2, true, nullptr});
  cases.push_back({10, {1, 4, 0}, 4, false, nullptr});      // health spell
  cases.push_back({10, {4, 4, 0}, 4, false, nullptr});      // used up at full health
  cases.push_back({10, {1, 0x105, 0}, 5, false, nullptr});  // the low 8 bits of maxHealth
  cases.push_back({17, {2, 4, 0}, 3, false, nullptr});      // first aid
  cases.push_back({17, {4, 4, 0}, 4, false, nullptr});      // used up at full health
  cases.push_back({17, {6, 4, 0}, 4, false, nullptr});      // never above maxHealth
  cases.push_back({16, {2, 4, 0}, 2, true, battleOnly});    // earthquake outside battle
  for (const UseCase& c : cases) {
    GameFixture f;
    f.boot();
    own(f, {c.item});
    f.s().health = c.setup.health;
    f.s().maxHealth = c.setup.maxHealth;
    f.s().battleMode = c.setup.battleMode;
    KeyScript keys(f);
    keys.press(key::Space);
    if (c.message) {
      keys.release(key::Space).press(key::Space);  // a new press closes the message
    } else {
      f.host.endFrame = f.nextFrame() + 4;  // nothing may wait for a key
    }
    f.game->backBuffer.fill(77);
    runOpen(f);
    const std::string what = "item " + std::to_string(c.item);
    EXPECT_EQ(f.s().health, c.health) << what;
    EXPECT_EQ(f.s().inventory[c.item - 1], c.slotKept ? c.item : 0) << what;
    EXPECT_EQ(f.s().inventoryOpen, 0) << what;
    EXPECT_EQ(f.s().lastScancode, 0) << what;
    if (c.message) {
      const std::string shown = c.message;
      for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != ' ') {
          EXPECT_EQ(f.back(7 + 8 * unsigned(i), 137), shown[i]) << what << " char " << i;
        }
      }
      EXPECT_EQ(f.back(7, 148), c.item == 16 ? 'O' : 0) << what << ": second line";
    }
  }
}

TEST(UseSelectedItem, TheSelectedEntryIsUsed) {
  GameFixture f;
  f.boot();
  own(f, {8, 9, 11, 12, 17});
  f.s().health = 1;
  KeyScript(f).arrow(key::Down).arrow(key::Down).arrow(key::Down).arrow(key::Down).press(key::Space);
  runOpen(f);
  EXPECT_EQ(f.s().health, 2);
  EXPECT_EQ(f.s().inventory[17 - 1], 0);
}

// The frame at which a speed-up spell used now runs out, with a second spell used
// `secondAfter` frames later (0: none).
uint64_t speedUpEnds(uint64_t secondAfter) {
  GameFixture f;
  f.boot();
  own(f, {13});
  KeyScript(f).press(key::Space);
  runOpen(f);
  EXPECT_EQ(f.s().speed, 2);
  EXPECT_EQ(f.s().inventory[13 - 1], 0);
  const uint64_t used = f.nextFrame();
  if (secondAfter != 0) {
    f.idle(secondAfter);
    own(f, {13});
    const uint16_t ticks = f.s().speedTicks;
    KeyScript(f).press(key::Space);
    runOpen(f);
    EXPECT_EQ(f.s().inventory[13 - 1], 0) << "the second spell is used up";
    EXPECT_GE(f.s().speedTicks, ticks) << "and does not restart the count";
  }
  for (int i = 0; i < 5000 && f.s().speed == 2; ++i) f.idle(1);
  EXPECT_EQ(f.s().speed, 1);
  return f.nextFrame() - used;
}

TEST(UseSelectedItem, SecondSpeedUpDoesNotLengthenTheFirst) {
  const uint64_t alone = speedUpEnds(0);
  // 546 ticks of 65536 / 1193182 s at 70.086 frames a second, the first tick falling
  // anywhere within its period (3.85 frames)
  EXPECT_NEAR(static_cast<double>(alone), 546 * 65536.0 / 1193182.0 * 70.086, 4.5);
  EXPECT_EQ(speedUpEnds(1000), alone);
}

TEST(UseSelectedItem, EarthquakeInBattleModeShakesTwentyTimes) {
  GameFixture f;
  f.boot();
  own(f, {16});
  f.s().battleMode = 1;
  KeyScript(f).press(key::Space);
  const uint64_t start = f.nextFrame();
  runOpen(f);
  EXPECT_EQ(f.s().inventory[16 - 1], 0);
  // the Space pass, one plain frame, then 20 shakes of two retraces each
  EXPECT_EQ(f.nextFrame() - start, 1u + 1u + 40u);
  EXPECT_EQ(f.pc->startAddress(), 0);
  EXPECT_EQ(f.back(4, 134), 0) << "the plain frame has no box";
  EXPECT_EQ(f.back(165, 100), IdleFrameValue);
}

TEST(UseSelectedItem, HomeSpellFromAHouse) {
  FixtureWorld w;
  w.houses[0].characters.push_back({5, 5, 3, 0});
  GameFixture f(w);
  f.boot();
  f.s().currentArea = 1;
  f.s().arrivalX = 10;
  f.s().arrivalY = 6;
  loadArea(*f.game, {Bank::MapBank, f.data.areaTable[1]});
  ASSERT_EQ(f.game->map(5, 5), FirstCharacterTile);
  f.s().fineX = 3;
  f.s().fineY = 7;
  own(f, {18});
  KeyScript(f).press(key::Space);
  runOpen(f);
  EXPECT_EQ(f.s().currentArea, 0);
  EXPECT_EQ(f.s().currentMap, (BankRef{Bank::MapBank, f.data.worldMapOffset}));
  EXPECT_EQ(f.s().mapWidth, 230);
  EXPECT_EQ(f.s().viewX, 101);
  EXPECT_EQ(f.s().viewY, 106);
  EXPECT_EQ(f.s().fineX, 3) << "the fine offsets are kept";
  EXPECT_EQ(f.s().fineY, 7);
  EXPECT_EQ(f.s().inventory[18 - 1], 18) << "the spell can be used again";
  const uint8_t* house = f.game->mapBank.data() + f.data.areaTable[1];
  EXPECT_EQ(house[4 + 5 * 20 + 5], 8) << "the house got its floor back";
  EXPECT_EQ(f.s().paletteWork[3 * 200], f.data.paletteSource()[3 * 200]) << "faded in again";
  EXPECT_EQ(f.pc->dac()[3 * 200 + 2], f.data.paletteSource()[3 * 200 + 2]);
  EXPECT_EQ(f.shown(165, 100), IdleFrameValue);
}

TEST(UseSelectedItem, HomeSpellAboardDoesNothing) {
  GameFixture f;
  f.boot();
  f.s().onShip = 1;
  f.s().viewX = 19;
  f.s().viewY = 96;
  own(f, {18});
  KeyScript(f).press(key::Space);
  f.host.endFrame = f.nextFrame() + 4;  // no fade
  runOpen(f);
  EXPECT_EQ(f.s().viewX, 19);
  EXPECT_EQ(f.s().inventory[18 - 1], 18);
  EXPECT_EQ(f.s().inventoryOpen, 0);
}

// ---- where the screen opens ----

// Each owner of a frame loop with the inventory runs it; the health spell used there
// shows that it did.
TEST(InventoryOpens, FromTheMainLoopFrame) {
  GameFixture f;
  f.boot();
  own(f, {10});
  f.s().health = 1;
  KeyScript(f).tap(key::I).press(key::Space);
  composeFrame(*f.game);  // I pressed
  composeFrame(*f.game);  // I released after this frame was composed
  EXPECT_EQ(f.s().inventoryOpen, 1);
  composeFrame(*f.game);  // the screen opens here; Space uses the spell
  EXPECT_EQ(f.s().health, 4);
}

TEST(InventoryOpens, FromAQuestion) {
  GameFixture f;
  f.boot();
  own(f, {10});
  f.s().health = 1;
  KeyScript(f).tap(key::I).press(key::Space).wait(2).tap(key::N);
  EXPECT_EQ(askYesNo(*f.game, gameText("     DO YOU REALLY WANT TO SAVE?$")), 0);
  EXPECT_EQ(f.s().health, 4);
}

TEST(InventoryOpens, NeverFromAMessage) {
  GameFixture f;
  f.boot();
  own(f, {10});
  f.s().health = 1;
  f.s().lastScancode = 0;
  KeyScript(f).tap(key::I).wait(2).press(key::Space);
  showMessage(*f.game, gameText("HELLO$"));
  EXPECT_EQ(f.s().health, 1);
  EXPECT_EQ(f.s().inventoryOpen, 1) << "the screen is still to open, in the next frame that may";
}

TEST(InventoryOpens, FromAConversation) {
  FixtureWorld w;
  w.world.characters.push_back({111, 111, 0, 0});  // right above the hero at the start
  GameFixture f(w);
  f.boot();
  own(f, {10});
  f.s().health = 1;
  f.s().facing = Facing::Up;
  f.s().lastScancode = 0;
  // In the conversation: open the inventory, use the spell, then Down three times to
  // "GOODBYE" and Space to leave.
  KeyScript(f)
      .wait(3)
      .tap(key::I)
      .press(key::Space)
      .release(key::Space)
      .wait(2)
      .arrow(key::Down)
      .arrow(key::Down)
      .arrow(key::Down)
      .wait(2)
      .press(key::Space);
  f.host.endFrame = f.nextFrame() + 400;
  runConversation(*f.game);
  EXPECT_EQ(f.s().health, 4);
}

}  // namespace
}  // namespace isles::test
