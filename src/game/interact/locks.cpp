// SPDX-License-Identifier: MIT
// Locked doors and chests, and the message that tells what was found.
#include <algorithm>

#include "game/interact/interact.h"
#include "game/movement/movement.h"
#include "game/render/render.h"

namespace isles {

namespace {
constexpr size_t RequiredItemField = 5, RewardItemField = 6;
constexpr uint8_t EndOfText = '$';
constexpr char FoundPrefix[] = "YOU FOUND ";
constexpr size_t FoundPrefixLength = sizeof FoundPrefix - 1;

bool faces(const FacedTiles& f, uint16_t x, uint16_t y) { return (f.x0 == x && f.y0 == y) || (f.x1 == x && f.y1 == y); }
}  // namespace

FacedTiles facedTiles(const Game& g) {
  const TilePos p = playerTile(g);
  // Plain 16-bit sums: a neighbour across the map's wrap seam is not faced.
  const uint16_t left = static_cast<uint16_t>(p.x - 1), right = static_cast<uint16_t>(p.x + 1);
  const uint16_t up = static_cast<uint16_t>(p.y - 1), down = static_cast<uint16_t>(p.y + 1);
  switch (g.s.facing) {
    case Facing::Up: return {p.x, up, right, up};
    case Facing::Down: return {p.x, down, right, down};
    case Facing::Left: return {left, p.y, left, down};
    default: return {right, p.y, right, down};
  }
}

void openLock(Game& g) {
  GameState& s = g.s;
  s.lastScancode = 0;  // the key press is used up
  if (s.lockCount == 0) return;
  const FacedTiles faced = facedTiles(g);
  for (size_t i = 0; i < s.lockCount; ++i) {
    LockRecord& lock = s.lockList[i];
    if (!faces(faced, lock.x, lock.y)) continue;
    // An item number beyond the inventory is never owned, so such a lock stays shut.
    if (lock.requiredItem != 0 && !g.owns(lock.requiredItem)) {
      showMessage(g, gameText("IT IS LOCKED ;;;$"));
      continue;
    }
    g.map(lock.x, lock.y) = lock.openTile;
    const uint8_t reward = lock.rewardItem;
    if (reward != 0) {
      lock.requiredItem = 0;
      lock.rewardItem = 0;
      // A reward beyond the items is nothing to hand over or name.
      if (reward == HeartItem) {
        ++s.maxHealth;
      } else if (reward < HeartItem) {
        s.inventory[reward - 1] = reward;
      }
      if (reward <= HeartItem) showFoundItem(g, reward);
    }
    // Cleared in the record too, so that the lock stays open when the area is entered
    // again. Offsets inside a bank are words.
    uint8_t* bank = g.bank(s.recordLockList.bank);
    const uint16_t entry = static_cast<uint16_t>(s.recordLockList.offset + LockRecordSize * i);
    bank[static_cast<uint16_t>(entry + RequiredItemField)] = 0;
    bank[static_cast<uint16_t>(entry + RewardItemField)] = 0;
    return;
  }
}

void showFoundItem(Game& g, uint8_t item) {
  if (item < 1 || item > ItemCount) return;
  std::array<uint8_t, 40>& text = g.s.foundText;
  std::copy_n(FoundPrefix, FoundPrefixLength, text.begin());
  const uint8_t* name = g.data.itemNames.data() + ItemNameSize * (item - 1);
  // The name up to its "$", which the data keeps within its entry; a name that lost it
  // ends with the entry, and the text never runs past its buffer.
  size_t at = FoundPrefixLength;
  for (size_t i = 0; i < ItemNameSize && name[i] != EndOfText && at + 1 < text.size(); ++i) text[at++] = name[i];
  text[at] = EndOfText;
  showMessage(g, text.data());
}

}  // namespace isles
