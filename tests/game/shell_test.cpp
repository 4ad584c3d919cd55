// SPDX-License-Identifier: MIT
// Start-up, the name entry, the keyboard and timer handlers, the pause and the quit.
#include "game/shell/shell.h"

#include <gtest/gtest.h>

#include "game/build_config.h"
#include "game/render/render.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Checks what surrounds play: start values, name entry, key bytes turned into flags, the timer's
// work on speed and colours, fades, the pause, and the main loop up to exit. Keys are queued some
// frames ahead; idling, a game call or a main loop pass then lets the frames run, and the result
// is read from the game state, the DAC, the screen or the interrupt vectors. Tests that type a
// name key by key, or stop during its entry, call startUp themselves; others begin after boot,
// which has already passed that point.
std::array<uint8_t, 3> dacEntry(const Pc& pc, int i) {
  return {pc.dac()[i * 3], pc.dac()[i * 3 + 1], pc.dac()[i * 3 + 2]};
}

TEST(StartUp, StartValues) {
  GameFixture f;
  f.boot();
  const GameState& s = f.s();
  EXPECT_EQ(s.viewX, 101);
  EXPECT_EQ(s.viewY, 106);
  // The arrival tile lies 10 columns and 6 rows into the view: 101 + 10 = 111 and 106 + 6 = 112.
  EXPECT_EQ(s.arrivalX, 111);
  EXPECT_EQ(s.arrivalY, 112);
  EXPECT_EQ(s.health, 2);
  EXPECT_EQ(s.maxHealth, 4);
  EXPECT_EQ(s.shipX, 29);
  EXPECT_EQ(s.shipY, 102);
  EXPECT_EQ(s.currentArea, 0);
  EXPECT_EQ(s.speed, 1);
  EXPECT_EQ(s.standing, 1);
  // Neither 0 nor 1, so tests that check the key flags must clear them first.
  EXPECT_EQ(s.keyLeft, 255);
  EXPECT_EQ(s.quitRequested, 255);
  EXPECT_EQ(f.pc->videoMode(), 0x13);
  EXPECT_EQ(dacEntry(*f.pc, 129), (std::array<uint8_t, 3>{0, 14, 57}));
  // Interrupt 9 is the keyboard and 8 the timer; both must point to the game's own routines once
  // start-up is done.
  EXPECT_EQ(f.pc->dosGetVector(9), f.game->keyboardRoutine);
  EXPECT_EQ(f.pc->dosGetVector(8), f.game->timerRoutine);
  EXPECT_EQ(s.paletteWork[3 * 200 + 1], f.data.paletteSource()[3 * 200 + 1]);
}

struct NameCase {
  std::vector<uint8_t> scanCodes;  // make codes tapped before Enter (0x2A = LShift held for the next)
  std::string expected;
};

TEST(EnterPlayerName, TypedCharacters) {
  const std::vector<NameCase> cases = {
      {{0x1E}, "A"},                     // "a" stores "A"
      {{0x0E}, ""},                      // Backspace on an empty name
      {{0x1E, 0x30, 0x0E, 0x2E}, "AC"},  // a b <BS> c
      {{}, ""},                          // Enter at once
      {{0x02, 0x39, 0x33}, "1 ,"},       // digits, space, comma: kept as typed
  };
  for (const NameCase& c : cases) {
    GameFixture f;
    uint64_t d = 1;
    for (const uint8_t code : c.scanCodes) {
      f.tap(code, d);
      // Two frames per key keep the taps apart and in order: four codes go out at 1, 3, 5 and 7,
      // and Enter at 9.
      d += 2;
    }
    f.tap(key::Enter, d);
    startUp(*f.game);
    EXPECT_EQ(GameFixture::text(f.s().playerName.data()), c.expected);
    EXPECT_EQ(f.s().nameLength, c.expected.size());
  }
}

TEST(EnterPlayerName, ArrowKeysAreTwoCodesAndAFullNameIgnoresMore) {
  GameFixture f;
  f.press(0x48, 1, true);  // Up from the cursor block: 0 then 0x48
  uint64_t d = 2;
  // More than fits: the arrow has used two places, so 17 of the 25 are kept and the name stops at
  // 19 characters.
  for (int i = 0; i < 25; ++i) {
    f.tap(0x2D, d);  // x
    d += 2;
  }
  f.tap(key::Enter, d);
  startUp(*f.game);
  const std::string name = GameFixture::text(f.s().playerName.data());
  ASSERT_EQ(name.size(), 19u);
  EXPECT_EQ(name[0], '\0');
  EXPECT_EQ(name[1], 0x48);
  EXPECT_EQ(name.substr(2), std::string(17, 'X'));
  // The last of the 20 bytes is kept for the dollar sign that ends a DOS string. The name's own
  // first byte is 0, so zero cannot mark the end.
  EXPECT_EQ(f.s().playerName[19], '$');
}

TEST(EnterPlayerName, ThePromptAndThenTheName) {
  GameFixture f;
  // No key is queued, so startUp is still waiting at the prompt when the run ends, and the screen
  // can be examined there.
  f.host.endFrame = 3;
  EXPECT_THROW(startUp(*f.game), RunEnded);
  EXPECT_EQ(f.shown(7 + 8 * 7, 137), 'P') << "\"       PLEASE ENTER YOUR NAME\"";
  EXPECT_EQ(f.shown(4, 134), 255);
  EXPECT_EQ(f.shown(100, 50), 0) << "no map behind the box";
}

TEST(CheatCode, FourCharactersCompared) {
  std::string code;
  // Shifts the letters to lower case for typing; the name entry stores them as capitals again.
  for (const uint8_t c : cheatCode) code.push_back(static_cast<char>(c - 'A' + 'a'));
  const struct {
    std::string name;
    bool allItems;
  } cases[] = {{code, true}, {code + "bert", true}, {code.substr(0, 3), false}, {"q" + code, false}};
  // Anything after the fourth character is ignored, three characters are too few, and a match that
  // starts at the second character does not count.
  for (const auto& c : cases) {
    GameFixture f;
    f.boot(c.name);
    for (uint8_t k = 1; k <= 21; ++k) EXPECT_EQ(f.s().inventory[k - 1], c.allItems ? k : 0) << c.name;
  }
}

// The flags, facing and standing are the values expected after the last byte has been handled.
struct KeyCase {
  const char* what;
  std::vector<uint8_t> bytes;
  uint8_t keyLeft, keyRight, keyUp, keyDown;
  Facing facing;
  uint16_t standing;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what << " " << ::testing::PrintToString(c.bytes); }

class KeyboardHandler : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardHandler, FlagsAndFacing) {
  const KeyCase c = GetParam();
  GameFixture f;
  f.boot();
  // Boot leaves 255 in the flags; from zero, a key that was never touched reads 0.
  f.s().keyLeft = f.s().keyRight = f.s().keyUp = f.s().keyDown = 0;
  uint64_t d = 2;
  // One byte per frame, starting two frames on; the idle below runs past the last of them.
  for (const uint8_t b : c.bytes) f.byte(b, d++);
  f.idle(d + 1);
  EXPECT_EQ(f.s().keyLeft, c.keyLeft) << c.what;
  EXPECT_EQ(f.s().keyRight, c.keyRight) << c.what;
  EXPECT_EQ(f.s().keyUp, c.keyUp) << c.what;
  EXPECT_EQ(f.s().keyDown, c.keyDown) << c.what;
  EXPECT_EQ(f.s().facing, c.facing) << c.what;
  EXPECT_EQ(f.s().standing, c.standing) << c.what;
  EXPECT_EQ(f.s().lastScancode, c.bytes.back()) << c.what;
}

// A release is the press code plus 0x80, so 0xC8 releases 0x48. In the second case up and then
// left are pressed; releasing up clears its flag, turns the hero to the left, which is still held,
// and sets standing to 1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyboardHandler,
    ::testing::Values(
        KeyCase{"up and left held: up wins", {0x48, 0x4B}, 1, 0, 1, 0, Facing::Up, 0},
        KeyCase{"releasing up turns to the left at once", {0x48, 0x4B, 0xC8}, 1, 0, 0, 0, Facing::Left, 1},
        KeyCase{"right cancels left", {0x4B, 0x4D, 0xCD}, 0, 0, 0, 0, Facing::Right, 1},
        KeyCase{"cursor block arrow acts like the keypad one", {0xE0, 0x50}, 0, 0, 0, 1, Facing::Down, 0},
        KeyCase{"one release sets standing while another is held", {0x4B, 0x48, 0xC8}, 1, 0, 0, 0, Facing::Left, 1},
        KeyCase{"unknown key only changes the last code", {0x4D, 0x1E}, 0, 1, 0, 0, Facing::Right, 0}),
    [](const auto& tc) { return caseName(tc.param.what); });

TEST(KeyboardHandler, EscAndI) {
  GameFixture f;
  f.boot();
  f.byte(0x01, 2);
  f.idle(3);
  EXPECT_EQ(f.s().quitRequested, 255) << "Esc held changes nothing but the last code";
  EXPECT_EQ(f.s().lastScancode, 0x01);
  f.byte(0x81, 1);
  f.byte(0x97, 2);
  f.idle(3);
  EXPECT_EQ(f.s().quitRequested, 1);
  EXPECT_EQ(f.s().inventoryOpen, 1);
  f.byte(0x97, 1);
  f.idle(2);
  EXPECT_EQ(f.s().inventoryOpen, 0);
}

TEST(TimerHandler, SpeedUpEndsAfter546TicksAndTheSeaShimmers) {
  GameFixture f;
  f.boot();
  f.s().speed = 2;
  const uint64_t ticksAtStart = f.pc->biosTickCount();
  int swaps = 0;
  uint8_t last128 = dacEntry(*f.pc, 128)[1];
  uint64_t frames = 0;
  // The cap keeps the test from hanging if the speed-up never ended. About 2102 frames are
  // expected: 546 ticks last 29.99 seconds, at 70.086 frames a second.
  while (f.s().speed == 2 && frames < 5000) {
    f.idle(1);
    ++frames;
    const uint8_t now128 = dacEntry(*f.pc, 128)[1];
    // A swap shows as a change in the green part of entry 128, which alternates between 18 and 14.
    // One swap every four ticks gives about 136 in 546 ticks.
    if (now128 != last128) ++swaps;
    last128 = now128;
  }
  EXPECT_EQ(f.s().speed, 1);
  EXPECT_EQ(f.s().speedTicks, 0);
  // 546 ticks at 1193182 / 65536 a second.
  EXPECT_NEAR(static_cast<double>(frames), 546.0 * 65536 / 1193182 * 70.086, 3.0);
  EXPECT_EQ(f.pc->biosTickCount(), ticksAtStart) << "the BIOS no longer counts";
  EXPECT_NEAR(swaps, 546 / 4, 2);
  const auto a = dacEntry(*f.pc, 128), b = dacEntry(*f.pc, 130);
  EXPECT_NE(a, b);
  EXPECT_TRUE((a == std::array<uint8_t, 3>{0, 18, 63} && b == std::array<uint8_t, 3>{0, 14, 57}) ||
              (a == std::array<uint8_t, 3>{0, 14, 57} && b == std::array<uint8_t, 3>{0, 18, 63}));
}

TEST(Palette, FadesKeepTheSourceAsCeiling) {
  GameFixture f;
  f.boot();
  // Entry 10 of the fixture palette is (10, 2, 53).
  fadeOut(*f.game, 20);
  // Fading by 20 stops at zero: red goes from 10 to 0, while blue goes from 53 to 33.
  EXPECT_EQ(f.s().paletteWork[30], 0);
  EXPECT_EQ(f.s().paletteWork[32], 33);
  EXPECT_EQ(f.s().fadeActive, 1);
  EXPECT_EQ(f.s().fadedIn, 0);
  const auto dark128 = dacEntry(*f.pc, 128);
  // Forty frames are about ten timer ticks, enough for two swaps if the cycling were still
  // running.
  f.idle(40);
  EXPECT_EQ(dacEntry(*f.pc, 128), dark128) << "no cycling while faded";
  // Two steps more than were taken away, so each part must stop at its source value: blue would
  // reach 55 but ends at 53.
  fadeIn(*f.game, 22);
  EXPECT_TRUE(std::equal(f.s().paletteWork.begin(), f.s().paletteWork.end(), f.data.paletteSource().begin()));
  EXPECT_EQ(f.s().fadedIn, 1);
  EXPECT_EQ(f.s().fadeActive, 0);
  EXPECT_EQ(dacEntry(*f.pc, 128), (std::array<uint8_t, 3>{0, 28, 63}));
  EXPECT_EQ(dacEntry(*f.pc, 129), (std::array<uint8_t, 3>{0, 14, 57}));
  EXPECT_EQ(dacEntry(*f.pc, 130), (std::array<uint8_t, 3>{0, 14, 57}));
  // DAC parts go up to 63, so this is enough to turn every colour black.
  fadeOut(*f.game, 63);
  EXPECT_TRUE(std::all_of(f.pc->dac().begin(), f.pc->dac().end(), [](uint8_t c) { return c == 0; }));
}

TEST(Palette, TwoPresentsTakeTwoRefreshes) {
  GameFixture f;
  f.boot();
  // Each present must wait for a refresh of its own; two calls sharing one would give a difference
  // of 1.
  const uint64_t before = f.nextFrame();
  presentFrame(*f.game);
  presentFrame(*f.game);
  EXPECT_EQ(f.nextFrame() - before, 2u);
}

TEST(Pause, DimsUntilTheSecondRelease) {
  GameFixture f;
  f.boot();
  f.release(key::P, 1);
  // Lets the first release arrive before the pause begins, so only the one at frame 40 can end it.
  f.idle(2);
  f.press(key::Left, 30);  // recorded during the pause
  f.release(key::P, 40);
  const uint64_t before = f.nextFrame();
  pauseGame(*f.game);
  EXPECT_GE(f.nextFrame() - before, 40u);
  EXPECT_EQ(f.s().keyLeft, 1);
  // The code is cleared, so the release that ended the pause is not left behind to start another.
  EXPECT_EQ(f.s().lastScancode, 0);
  EXPECT_TRUE(std::equal(f.s().paletteWork.begin(), f.s().paletteWork.end(), f.data.paletteSource().begin()));
}

TEST(MainLoop, QuitQuestionNoThenYes) {
  GameFixture f;
  f.boot();
  f.release(key::Esc, 2);
  // The question is answered four frames after Esc, while the main loop pass that asked it is
  // still waiting.
  f.release(key::N, 6);
  // Runs passes until the quit question has been answered no.
  for (int pass = 0; pass < 20; ++pass) ASSERT_TRUE(mainLoopPass(*f.game));
  EXPECT_EQ(f.s().quitRequested, 0);
  f.release(key::Esc, 2);
  f.release(key::Z, 6);
  bool ended = false;
  // The pass limit turns a game that never quits into a failed check instead of an endless loop.
  for (int pass = 0; pass < 20 && !ended; ++pass) ended = !mainLoopPass(*f.game);
  ASSERT_TRUE(ended);
  try {
    shutdownGame(*f.game);
    // shutdownGame leaves by throwing ProgramExit, so getting past the call is itself a failure.
    FAIL() << "shutdownGame returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(f.pc->videoMode(), 0x03);
  EXPECT_EQ(f.pc->exitCode(), 0);
  EXPECT_NE(f.pc->console().find("Thank you for"), std::string::npos);
  EXPECT_NE(f.pc->dosGetVector(9), f.game->keyboardRoutine) << "vectors given back";
  EXPECT_NE(f.pc->dosGetVector(8), f.game->timerRoutine);
}

TEST(MainLoop, QuitDuringTheNameEntryLeavesTheBiosHandlers) {
  GameFixture f;
  f.host.endFrame = 3;
  EXPECT_THROW(startUp(*f.game), RunEnded);
  // Read after the run has ended but before the shutdown, which must leave both vectors exactly as
  // they are here.
  const FarPtr keyboard = f.pc->dosGetVector(9), timer = f.pc->dosGetVector(8);
  EXPECT_THROW(shutdownGame(*f.game), ProgramExit);
  EXPECT_EQ(f.pc->dosGetVector(9), keyboard);
  EXPECT_EQ(f.pc->dosGetVector(8), timer);
  EXPECT_EQ(f.pc->videoMode(), 0x03);
  EXPECT_EQ(f.pc->exitCode(), 0);
}

TEST(MainLoop, HotKeysActOnReleaseOnce) {
  GameFixture f;
  f.boot();
  f.press(key::P, 2);
  for (int pass = 0; pass < 10; ++pass) mainLoopPass(*f.game);
  EXPECT_EQ(f.s().fadeActive, 0) << "holding P does nothing";
  // The first release starts the pause and the second ends it. Both fall within the single pass
  // below, because the pause runs inside it.
  f.release(key::P, 1);
  f.release(key::P, 30);
  mainLoopPass(*f.game);
  EXPECT_EQ(f.s().lastScancode, 0) << "the pause ran and ended";
  EXPECT_EQ(f.s().fadedIn, 1);
}

TEST(MainLoop, HoldingRightFor48PassesMoves48Pixels) {
  GameFixture f;
  f.boot();
  f.press(key::Right, 1, true);
  mainLoopPass(*f.game);  // the press arrives during this pass's frame
  const uint16_t x0 = f.s().viewX, fine0 = f.s().fineX;
  for (int pass = 0; pass < 48; ++pass) mainLoopPass(*f.game);
  // A tile is 16 pixels, so the distance is whole tiles times 16 plus the change in the fine
  // offset: from offset 0, three tiles and offset 0 make 48. At the start speed of 1 that is one
  // pixel a pass.
  EXPECT_EQ((f.s().viewX - x0) * 16 + f.s().fineX - fine0, 48);
}

}  // namespace
}  // namespace isles::test
