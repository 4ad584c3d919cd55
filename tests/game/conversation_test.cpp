// SPDX-License-Identifier: MIT
// Conversations: who is spoken to, the menu, the answers with their name prefixes, and
// the highlighted menu line.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/interact/interact.h"
#include "game/render/render.h"
#include "game/shell/shell.h"
#include "game/world/world.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

// Scripted key presses drive whole conversations here, and the tests read the result from the
// picture and the game state. House boots a fixture with a character beside the player, keys
// queues the presses, and converse runs the conversation while sampling video memory at the
// retraces. The keys must be queued before the run, because runConversation returns only when the
// talk is over. The drawing tests skip the loop: they set the menu state themselves, call the draw
// function once and look at the back buffer.
constexpr uint8_t Highlight = 146;
constexpr int NoBox = -2, Answer = -1;

// The last prefix is empty, so the answer is then the bare name.
const char* const Prefixes[4] = {"FRIENDS CALL ME ", "MY NAME IS ", "HELLO< I AM ", ""};
// Indexed by prefixCycle, giving an index into Prefixes. An answer moves the cycle on before it is
// drawn, so a fresh game's first name answer uses position 1, which is prefix 2, "HELLO< I AM ";
// position 0 comes up only after the wrap from 23.
constexpr uint8_t PrefixOfPosition[24] = {0, 2, 0, 1, 3, 2, 0, 1, 2, 2, 1, 0, 3, 1, 1, 2, 0, 1, 0, 2, 1, 3, 0, 1};

// The arrival tile goes into the state before loadArea, which gets only the game and the map's
// place as arguments. Area 0 has its own offset; the others are looked up in the area table.
void enter(GameFixture& f, uint16_t area, uint16_t x, uint16_t y) {
  f.s().arrivalX = x;
  f.s().arrivalY = y;
  f.s().currentArea = area;
  loadArea(*f.game, {Bank::MapBank, area == 0 ? f.data.worldMapOffset : f.data.areaTable[area]});
}

// Each key pressed and released, one every four frames; the arrows as extended keys.
void keys(GameFixture& f, const std::vector<uint8_t>& makes) {
  // Frames count from the moment of the call: three keys go down on frames 2, 6 and 10 and come up
  // on 3, 7 and 11.
  uint64_t d = 2;
  for (const uint8_t make : makes) {
    const bool extended = make == key::Up || make == key::Down;
    f.press(make, d, extended);
    f.release(make, d + 1, extended);
    d += 4;
  }
}

// What a picture shows in the box: the highlighted question, an answer, or no box.
int shownLine(std::span<const uint8_t> v) {
  // Pixel (4, 134) belongs to the box and is 255 while the box is drawn.
  if (v[134 * 320 + 4] != 255) return NoBox;
  for (int i = 0; i < 4; ++i) {
    // Column 15 is the last column of the line's first glyph, which starts at 8. It takes the
    // highlight colour only on the chosen line; the lines start at rows 139, 149, 159 and 169.
    if (v[(139 + 10 * i) * 320 + 15] == Highlight) return i;
  }
  return Answer;
}

// Runs a conversation and returns what the box showed, frame after frame, repeats merged.
std::vector<int> converse(GameFixture& f) {
  std::vector<int> seen;
  auto note = [&](std::span<const uint8_t> v) {
    const int line = shownLine(v);
    if (seen.empty() || seen.back() != line) seen.push_back(line);
  };
  // The first retrace still shows the frame from before the conversation.
  bool first = true;
  // A retrace comes before the newly composed frame is copied out, so video memory still holds the
  // previous one.
  f.host.onRetrace = [&](Pc& pc, uint64_t) {
    if (!first) note(pc.videoMemory());
    first = false;
  };
  // A limit for a script that fails to end the talk: the host then stops the run by throwing
  // RunEnded instead of looping on.
  f.host.endFrame = f.nextFrame() + 2000;
  runConversation(*f.game);
  f.host.onRetrace = nullptr;
  f.host.endFrame = 200000;
  // The last frame has no later retrace to show it, so it is read after the return.
  note(f.pc->videoMemory());
  return seen;
}

// A booted game in house 1 with the player on (10, 6), character 7 to his right.
struct House {
  // The records must be in the world before the fixture is built from it. The last number of a
  // record is its text index, so the default character answers as NAME7.
  explicit House(std::vector<CharacterRecord> characters = {{11, 6, 0, 7}}) {
    FixtureWorld w;
    w.houses[0].characters = std::move(characters);
    f = std::make_unique<GameFixture>(w);
    f->boot();
    enter(*f, 1, 10, 6);
    f->s().facing = Facing::Right;
  }
  std::unique_ptr<GameFixture> f;
};

// With the player on (10, 6), facing left or right accepts the row below as well as his own, and
// facing up or down accepts the column to the right.
struct PartnerCase {
  const char* name;
  Facing facing;
  std::vector<CharacterRecord> characters;
  int partner;  // the textIndex spoken to, -1 for none
};

TEST(RunConversation, ThePartnerIsTheFirstCharacterFaced) {
  const PartnerCase cases[] = {
      {"left, same row", Facing::Left, {{9, 6, 0, 4}}, 4},
      {"left, row below", Facing::Left, {{9, 7, 0, 4}}, 4},
      {"left, row above", Facing::Left, {{9, 5, 0, 4}}, -1},
      {"up, same column", Facing::Up, {{10, 5, 0, 4}}, 4},
      {"up, column right", Facing::Up, {{11, 5, 0, 4}}, 4},
      {"up, column left", Facing::Up, {{9, 5, 0, 4}}, -1},
      {"down, column right", Facing::Down, {{11, 7, 0, 4}}, 4},
      {"right, row below", Facing::Right, {{11, 7, 0, 4}}, 4},
      {"right, two steps away", Facing::Right, {{12, 6, 0, 4}}, -1},
      {"two pass: the earlier", Facing::Left, {{9, 7, 0, 4}, {9, 6, 0, 5}}, 4},
      {"the earlier does not pass", Facing::Left, {{9, 5, 0, 4}, {9, 6, 0, 5}}, 5},
      {"no characters", Facing::Left, {}, -1},
  };
  for (const PartnerCase& c : cases) {
    House h(c.characters);
    GameFixture& f = *h.f;
    f.s().facing = c.facing;
    // Values the call must either replace or leave: 99 survives when nobody is found, while the
    // quit request and the scancode are cleared in both outcomes.
    f.s().partnerText = 99;
    f.s().quitRequested = 1;
    f.s().lastScancode = scan::Space;
    if (c.partner >= 0) keys(f, {key::Up, key::Space});
    const uint64_t before = f.nextFrame();
    converse(f);
    if (c.partner >= 0) {
      EXPECT_EQ(f.s().partnerText, c.partner) << c.name;
      EXPECT_GT(f.nextFrame(), before) << c.name;
    } else {
      EXPECT_EQ(f.s().partnerText, 99) << c.name;
      EXPECT_EQ(f.nextFrame(), before) << c.name << ": returns at once";
    }
    EXPECT_EQ(f.s().lastScancode, 0) << c.name;
    EXPECT_EQ(f.s().quitRequested, 0) << c.name;
    EXPECT_EQ(f.s().prefixCycle, 0) << c.name << ": goodbye does not advance the cycle";
  }
}

// The player stands at view + (10, 6) on a 230 x 150 map. View column 220 puts him on 230, which
// is column 0, and the character on 229 is his neighbour only across the seam. The search does not
// wrap, so no frame passes.
TEST(RunConversation, ACharacterAcrossTheWrapSeamIsNotFound) {
  const struct {
    Facing facing;
    uint16_t viewX, viewY, x, y;
  } cases[] = {
      {Facing::Left, 220, 106, 229, 112},  // column 0 facing left
      {Facing::Right, 219, 106, 0, 112},   // the last column facing right
      {Facing::Up, 101, 144, 111, 149},    // row 0 facing up
      {Facing::Down, 101, 143, 111, 0},    // the last row facing down
  };
  for (const auto& c : cases) {
    FixtureWorld w;
    w.world.characters = {{c.x, c.y, 0, 3}};
    GameFixture f(w);
    f.boot();
    f.s().viewX = c.viewX;
    f.s().viewY = c.viewY;
    f.s().facing = c.facing;
    const uint64_t before = f.nextFrame();
    runConversation(*f.game);
    EXPECT_EQ(f.nextFrame(), before) << int(c.facing);
  }
}

TEST(RunConversation, UpAndDownWrapAroundAndDoNothingDuringAnAnswer) {
  House h;
  GameFixture& f = *h.f;
  keys(f, {key::Up, key::Down, key::Down, key::Down, key::Down, key::Up, key::Space, key::Up, key::Down, key::Space,
           key::Down, key::Space});
  const std::vector<int> expected = {0, 3, 0, 1, 2, 3, 2, Answer, 2, 3};
  EXPECT_EQ(converse(f), expected);
  EXPECT_EQ(f.s().prefixCycle, 1);
  EXPECT_EQ(f.s().menuLine, 3);
}

TEST(RunConversation, TheFirstNameAnswerSaysHelloAndEveryAnswerMovesTheCycle) {
  {
    House h;
    keys(*h.f, {key::Space, key::Space, key::Up, key::Space});
    converse(*h.f);
    EXPECT_EQ(GameFixture::text(h.f->s().answerBuffer.data()), "HELLO< I AM NAME7");
    EXPECT_EQ(h.f->s().prefixCycle, 1);
  }
  {
    // A job answer first: the name answer after it is drawn at position 2.
    House h;
    keys(*h.f, {key::Down, key::Space, key::Space, key::Up, key::Space, key::Space, key::Up, key::Space});
    EXPECT_EQ(converse(*h.f), (std::vector<int>{0, 1, Answer, 1, 0, Answer, 0, 3}));
    EXPECT_EQ(GameFixture::text(h.f->s().answerBuffer.data()), "FRIENDS CALL ME NAME7");
    EXPECT_EQ(h.f->s().prefixCycle, 2);
  }
  {
    // Twenty-four job answers bring the cycle round: the next name answer is the first's.
    House h;
    std::vector<uint8_t> k = {key::Down};
    // Two presses per round, one to ask and one to return to the menu. After 24 rounds the cycle
    // is back at 0, so the name answer is drawn at 1.
    for (int i = 0; i < 24; ++i) k.insert(k.end(), {key::Space, key::Space});
    k.insert(k.end(), {key::Up, key::Space, key::Space, key::Up, key::Space});
    keys(*h.f, k);
    converse(*h.f);
    EXPECT_EQ(GameFixture::text(h.f->s().answerBuffer.data()), "HELLO< I AM NAME7");
    EXPECT_EQ(h.f->s().prefixCycle, 1);
  }
}

// Setting prefixCycle directly reaches all 24 positions, 0 included. Drawing reads the position
// without moving it.
TEST(DrawConversation, TheNameAnswerTakesThePrefixOfTheCyclePosition) {
  House h;
  GameFixture& f = *h.f;
  f.s().menuShown = 0;
  f.s().menuLine = 0;
  f.s().partnerText = 7;
  for (uint8_t p = 0; p < 24; ++p) {
    f.s().prefixCycle = p;
    drawConversation(*f.game);
    const std::string expected = std::string(Prefixes[PrefixOfPosition[p]]) + "NAME7";
    EXPECT_EQ(GameFixture::text(f.s().answerBuffer.data()), expected) << int(p);
    // The fixture's glyphs carry their character code in the top-left pixel, so one pixel
    // identifies the letter. The answer's pen starts at (7, 137).
    EXPECT_EQ(f.back(7, 137), static_cast<uint8_t>(expected[0])) << int(p);
  }
}

TEST(DrawConversation, TheJobAndHelpAnswersAndTheQuestions) {
  House h;
  GameFixture& f = *h.f;
  f.s().partnerText = 12;
  f.s().menuShown = 0;
  for (const uint8_t line : {1, 2}) {
    f.s().menuLine = line;
    drawConversation(*f.game);
    EXPECT_EQ(f.back(7, 137), line == 1 ? 'J' : 'H');
    // The second glyph is eight pixels further on, at 7 + 8 = 15.
    EXPECT_EQ(f.back(15, 137), line == 1 ? 'O' : 'E');
  }
  f.s().menuShown = 1;
  f.s().menuLine = 2;
  drawConversation(*f.game);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.back(8, 139 + 10 * i), '@') << i;
    EXPECT_EQ(f.back(16, 139 + 10 * i), i == 3 ? 'G' : i == 2 ? 'C' : 'W') << i;
    EXPECT_EQ(f.back(15, 139 + 10 * i), i == 2 ? Highlight : 0) << i;
  }
}

TEST(DrawConversation, ALongNameIsCutAtTheBuffersEnd) {
  House h;
  GameFixture& f = *h.f;
  // Taken before the insert, when the pool's size is the offset the new text will get.
  const TextRef longName{static_cast<uint32_t>(f.data.textPool.size())};
  f.data.textPool.insert(f.data.textPool.end(), 40, 'N');
  f.data.textPool.push_back('$');
  f.data.characterTexts[7][0] = longName;
  // A filler that is not '$', so the terminator checked at the end must have been written by this
  // call.
  f.s().answerBuffer.fill(7);
  f.s().menuShown = 0;
  f.s().menuLine = 0;
  f.s().partnerText = 7;
  f.s().prefixCycle = 1;  // "HELLO< I AM "
  drawConversation(*f.game);
  // The buffer has 40 bytes: 12 for the prefix, 27 for the name and the last for '$'.
  EXPECT_EQ(GameFixture::text(f.s().answerBuffer.data()), "HELLO< I AM " + std::string(27, 'N'));
  EXPECT_EQ(f.s().answerBuffer[39], '$');
}

TEST(RunConversation, EscIsIgnoredAndThenDiscarded) {
  House h;
  GameFixture& f = *h.f;
  f.s().lastScancode = scan::Space;
  // After Esc, Down goes to 1, Up to 0, Up to 3, and Space ends the talk there. Had Esc ended it,
  // menuLine would not be 3.
  keys(f, {key::Esc, key::Down, key::Up, key::Up, key::Space});
  f.host.endFrame = f.nextFrame() + 400;
  ASSERT_TRUE(mainLoopPass(*f.game));  // the action key: the conversation runs here
  EXPECT_EQ(f.s().menuLine, 3) << "Esc did not end it";
  EXPECT_EQ(f.s().quitRequested, 0);
  const uint64_t before = f.nextFrame();
  ASSERT_TRUE(mainLoopPass(*f.game));
  EXPECT_EQ(f.nextFrame() - before, 1u) << "no quit question";
}

TEST(RunConversation, TheInventoryOpenedMidwayKeepsTheLine) {
  House h;
  GameFixture& f = *h.f;
  keys(f, {key::Down, key::I, key::I, key::Down, key::Down, key::Space});
  const std::vector<int> seen = converse(f);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 3);
  EXPECT_EQ(f.s().menuLine, 3);
  EXPECT_EQ(f.s().prefixCycle, 0);
}

struct MenuLineCase {
  const char* name;
  const char* text;
  bool highlighted;
  std::vector<std::pair<int, uint8_t>> pixels;  // (column, value) on the pen's row unless noted
};

// The highlight replaces both the 0 at column 10 and the untouched 7 at column 15, but not the
// ink. A blank advances the pen by eight without painting, so columns 24 to 31 keep 7 even in a
// highlighted line. A carriage return also takes just one cell: B lands on 24.
TEST(DrawMenuLine, GlyphsBlanksAndTheHighlight) {
  // The pen starts at (8, 139); the frame is filled with 7 first.
  const MenuLineCase cases[] = {
      {"plain", "@A B$", false, {{8, '@'}, {10, 0}, {15, 7}, {16, 'A'}, {23, 7}, {24, 7}, {31, 7}, {32, 'B'}, {40, 7}}},
      {"highlighted",
       "@A B$",
       true,
       {{8, '@'},
        {10, Highlight},
        {15, Highlight},
        {16, 'A'},
        {23, Highlight},
        {24, 7},
        {31, 7},
        {32, 'B'},
        {39, Highlight},
        {40, 7}}},
      {"no line breaks", "A\rB$", false, {{8, 'A'}, {24, 'B'}}},
  };
  for (const MenuLineCase& c : cases) {
    GameFixture f;
    f.game->backBuffer.fill(7);
    drawMenuLine(*f.game, gameText(c.text), 8, 139, c.highlighted);
    for (const auto& [column, value] : c.pixels)
      EXPECT_EQ(f.back(column, 139), value) << c.name << " column " << column;
    EXPECT_EQ(f.back(9, 140), GlyphInk) << c.name;
    // Rows 139 to 146 are painted; row 147 must keep the filler.
    EXPECT_EQ(f.back(15, 146), c.highlighted ? Highlight : 7) << c.name << ": all eight rows";
    EXPECT_EQ(f.back(15, 147), 7) << c.name;
    EXPECT_EQ(f.back(10, 147), 7) << c.name;
  }
}

}  // namespace
}  // namespace isles::test
