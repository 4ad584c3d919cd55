// SPDX-License-Identifier: MIT
// The built-in world checked by the game's own rules (content_check.h): from the start with
// nothing, every item can be obtained and every area entered and left. Then edited copies
// of data/, edited as a modder would in Tiled: an edit that breaks the world fails naming
// what it broke and where, and one that keeps it passes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/content_check.h"
#include "support/data_copy.h"
#include "support/fixture.h"

namespace isles::test {
namespace {

std::string lines(const std::vector<std::string>& found) {
  std::string out;
  for (const std::string& f : found) out += "\n  " + f;
  return out;
}

TEST(BuiltInWorld, EveryItemCanBeObtainedAndEveryAreaEnteredAndLeft) {
  const std::vector<std::string> found = reachProblems(builtInData());
  EXPECT_TRUE(found.empty()) << lines(found);
}

TEST(BuiltInWorld, ExitsArriveOnWalkableTilesThatAreNotExits) {
  const std::vector<std::string> found = exitProblems(builtInData());
  EXPECT_TRUE(found.empty()) << lines(found);
}

TEST(BuiltInWorld, TheStartAndTheShip) {
  const std::vector<std::string> found = startProblems(builtInData());
  EXPECT_TRUE(found.empty()) << lines(found);
  const std::vector<AreaView> views = loadAreaViews(builtInData());
  EXPECT_EQ(views[0].width, 230);
  EXPECT_EQ(views[0].height, 150);
}

// ---- edited copies of data/ ----

struct Place {
  uint16_t area = 0, x = 0, y = 0;
  std::string map() const { return mapFile(area); }
};

// The places the edits work on, found in the built-in world rather than written down, so
// that the cases follow the world when it changes.
class Landmarks {
 public:
  Landmarks() : views_(loadAreaViews(builtInData())) {}

  const AreaView& view(uint16_t area) const { return views_[area]; }

  // The first chest that gives `item`.
  Place chestOf(uint8_t item) const {
    for (const uint16_t a : playableAreas()) {
      for (const LockRecord& l : views_[a].locks) {
        if (l.rewardItem == item) return {a, l.x, l.y};
      }
    }
    throw std::runtime_error("no chest gives " + itemName(builtInData(), item));
  }
  // The world map's exit into `area`.
  Place doorInto(uint16_t area) const {
    for (const ExitRecord& e : views_[0].exits) {
      if (e.area == area) return {0, e.x, e.y};
    }
    throw std::runtime_error("no exit of the world map leads into area " + std::to_string(area));
  }
  const ExitRecord& exitAt(Place p) const {
    for (const ExitRecord& e : views_[p.area].exits) {
      if (e.x == p.x && e.y == p.y) return e;
    }
    throw std::runtime_error("no exit at " + place(p.area, p.x, p.y));
  }
  // A house character, the first of the lowest-numbered house that has one.
  Place houseCharacter() const {
    for (uint16_t a = 1; a <= 22; ++a) {
      if (!views_[a].characters.empty()) return {a, views_[a].characters[0].x, views_[a].characters[0].y};
    }
    throw std::runtime_error("no house has a character");
  }
  // The first block of `area`.
  Place blockIn(uint16_t area) const {
    if (views_[area].blocks.empty()) throw std::runtime_error("no block in area " + std::to_string(area));
    return {area, views_[area].blocks[0].x, views_[area].blocks[0].y};
  }
  bool walkable(Place p) const { return views_[p.area].at(p.x, p.y) < FirstSolidTile; }

 private:
  std::vector<AreaView> views_;
};

const Landmarks& landmarks() {
  static const Landmarks l;
  return l;
}

constexpr uint8_t Wall = FirstSolidTile;  // a low stone wall

// Walls in every walkable tile of the ring around `p`: nothing can stand next to it any more.
void wallIn(DataCopy& data, Place p) {
  const AreaView& v = landmarks().view(p.area);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int x = p.x + dx, y = p.y + dy;
      if ((dx == 0 && dy == 0) || x < 0 || y < 0 || x >= v.width || y >= v.height) continue;
      const Place n{p.area, static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
      if (landmarks().walkable(n)) data.setTile(p.map(), n.x, n.y, Wall);
    }
  }
}

struct EditCase {
  const char* what;
  // Edits the copy; returns the finding the content check must make, none if the world
  // stays whole.
  std::function<std::optional<std::string>(DataCopy&)> edit;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

const EditCase EditCases[] = {
    {"a walkable tile in a house becomes another walkable tile",
     [](DataCopy& data) -> std::optional<std::string> {
       // Where the hero stands to open the smithy's chest: on the walkthrough's way.
       const Place chest = landmarks().chestOf(1);
       data.repaintWalkable(chest.map(), chest.x, static_cast<uint16_t>(chest.y + 1));
       return std::nullopt;
     }},
    {"the chest of an item walled in",
     [](DataCopy& data) -> std::optional<std::string> {
       const Place chest = landmarks().chestOf(1);
       wallIn(data, chest);
       return itemName(builtInData(), 1) + " cannot be obtained: its chest at " + place(chest.area, chest.x, chest.y) +
              " is walled in: no tile next to it can be walked on";
     }},
    {"the chest of one of several hearts walled in",
     [](DataCopy& data) -> std::optional<std::string> {
       const Place chest = landmarks().chestOf(HeartItem);
       wallIn(data, chest);
       return "the chest at " + place(chest.area, chest.x, chest.y) + " with " + itemName(builtInData(), HeartItem) +
              " never opens: it is walled in: no tile next to it can be walked on";
     }},
    {"the barrow's block stuck by a wall where it is pushed to",
     [](DataCopy& data) -> std::optional<std::string> {
       // The walkthrough pushes it down through the only gap of a wall, on the way to the
       // golden key (item 14).
       const Place block = landmarks().blockIn(31);
       data.setTile(block.map(), block.x, static_cast<uint16_t>(block.y + 1), Wall);
       const Place chest = landmarks().chestOf(14);
       return itemName(builtInData(), 14) + " cannot be obtained: its chest at " + place(chest.area, chest.x, chest.y) +
              " cannot be reached from the start, not even with every item";
     }},
    {"a house character walled in",
     [](DataCopy& data) -> std::optional<std::string> {
       const Place c = landmarks().houseCharacter();
       wallIn(data, c);
       return "nobody can speak to the character at " + place(c.area, c.x, c.y) + " (text " +
              std::to_string(landmarks().view(c.area).characters[0].textIndex) + "): it is walled in";
     }},
    {"a front door arriving on a solid tile",
     [](DataCopy& data) -> std::optional<std::string> {
       const Place door = landmarks().doorInto(5);
       const ExitRecord& e = landmarks().exitAt(door);
       data.setTile(mapFile(5), e.arrivalX, e.arrivalY, Wall);
       return "the exit at " + place(0, door.x, door.y) + " arrives on solid tile " + std::to_string(Wall) + " at " +
              place(5, e.arrivalX, e.arrivalY);
     }},
    {"a dungeon entrance without a free tile below",
     [](DataCopy& data) -> std::optional<std::string> {
       const Place door = landmarks().doorInto(31);
       data.setTile(mapFile(0), door.x, static_cast<uint16_t>(door.y + 1), Wall);
       return "the dungeon entrance at " + place(0, door.x, door.y) + " has no free tile below it";
     }},
};

class EditedWorld : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditedWorld, TheContentCheckNamesWhatTheEditBroke) {
  DataCopy data;
  const std::optional<std::string> expected = GetParam().edit(data);
  const std::vector<std::string> found = contentProblems(data.pack());
  if (!expected) {
    EXPECT_TRUE(found.empty()) << lines(found);
    return;
  }
  ASSERT_FALSE(found.empty()) << "the edit broke nothing the check sees";
  bool named = false;
  for (const std::string& f : found) named = named || f.rfind(*expected, 0) == 0;
  EXPECT_TRUE(named) << "expected a finding starting with\n  " << *expected << "\nfound:" << lines(found);
  // The finding that names the cause leads the list.
  EXPECT_EQ(found.front().rfind(*expected, 0), 0u) << lines(found);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditedWorld, ::testing::ValuesIn(EditCases),
                         [](const ::testing::TestParamInfo<EditCase>& p) { return caseName(p.param.what); });

}  // namespace
}  // namespace isles::test
