// SPDX-License-Identifier: MIT
// Saving and loading the one saved game, "SAVEFILE.DAT" in the current directory.
#include "game/shell/save_load.h"

#include <array>

#include "game/render/render.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"
#include "game/world/world.h"

namespace isles {

namespace {
constexpr uint16_t SaveRecordSize = 27;
constexpr size_t ViewXAt = 0, ViewYAt = 2, ReservedAt = 4, HealthAt = 6, InventoryAt = 7;
constexpr uint8_t SavedItems = 20;  // the slot of item 21 is not kept

const uint8_t* const SaveError = gameText("       ERROR< GAME NOT SAVED$");
const uint8_t* const LoadError = gameText("      ERROR< GAME NOT LOADED$");

// The three file steps; false as soon as one fails. A write that stores less than the
// whole file counts as failed. The PC's create only replaces the old file on a clean
// close, so a failure here leaves the previous save as it was.
bool writeSaveFile(Game& g, const std::array<uint8_t, SaveFileSize>& file) {
  const DosResult created = g.pc.dosCreate(SaveFileName, 0);
  if (created.carry) return false;
  const uint16_t handle = created.ax;
  const DosResult written = g.pc.dosWrite(handle, file.data(), SaveFileSize);
  if (written.carry || written.ax != SaveFileSize) {
    g.pc.dosClose(handle);
    return false;
  }
  return !g.pc.dosClose(handle).carry;
}

bool readSaveRecord(Game& g, std::array<uint8_t, SaveRecordSize>& record) {
  const DosResult opened = g.pc.dosOpen(SaveFileName, 0);
  if (opened.carry) return false;
  const uint16_t handle = opened.ax;
  const DosResult read = g.pc.dosRead(handle, record.data(), SaveRecordSize);
  g.pc.dosClose(handle);  // its result does not matter once the record is in
  return !read.carry && read.ax == SaveRecordSize;
}

// A record is taken only when the game could have written it: a view inside the world
// map, and every inventory slot either empty or holding its own item.
SaveFileFault checkRecord(const Game& g, std::span<const uint8_t, SaveRecordSize> record) {
  const uint8_t* const world = g.mapBank.data() + g.data.worldMapOffset;
  if (readWord(record.data() + ViewXAt) >= readWord(world)) return SaveFileFault::ViewOutsideWorld;
  if (readWord(record.data() + ViewYAt) >= readWord(world + 2)) return SaveFileFault::ViewOutsideWorld;
  for (uint8_t k = 1; k <= SavedItems; ++k) {
    const uint8_t held = record[InventoryAt + k - 1];
    if (held != 0 && held != k) return SaveFileFault::ForeignItem;
  }
  return SaveFileFault::None;
}

bool trustworthy(const Game& g, const std::array<uint8_t, SaveRecordSize>& record) {
  return checkRecord(g, record) == SaveFileFault::None;
}
}  // namespace

// The game itself reads the record only and takes a file of any length that holds one;
// a file from outside must be the whole of what the game writes.
SaveFileFault checkSaveFile(const Game& g, std::span<const uint8_t> file) {
  if (file.size() != SaveFileSize) return SaveFileFault::WrongSize;
  return checkRecord(g, file.first<SaveRecordSize>());
}

void saveGame(Game& g) {
  GameState& s = g.s;
  if (askYesNo(g, gameText("     DO YOU REALLY WANT TO SAVE?$")) == 0) return;
  if (s.currentArea != 0 || s.onShip != 0) {
    showMessage(g, gameText("YOU CAN SAVE ONLY ON THE WORLD MAP$"));
    return;
  }
  std::array<uint8_t, SaveFileSize> file{};  // bytes past the record stay zero
  writeWord(file.data() + ViewXAt, s.viewX);
  writeWord(file.data() + ViewYAt, s.viewY);
  writeWord(file.data() + ReservedAt, s.saveReserved);
  file[HealthAt] = s.health;
  for (uint8_t k = 1; k <= SavedItems; ++k) file[InventoryAt + k - 1] = s.inventory[k - 1];
  showMessage(g, writeSaveFile(g, file) ? gameText("      GAME SUCESSFULLY SAVED<$") : SaveError);
}

void loadGame(Game& g) {
  GameState& s = g.s;
  if (askYesNo(g, gameText("     DO YOU REALLY WANT TO LOAD?$")) == 0) return;
  std::array<uint8_t, SaveRecordSize> record{};
  if (!readSaveRecord(g, record) || !trustworthy(g, record)) {
    showMessage(g, LoadError);
    return;
  }
  s.saveReserved = readWord(record.data() + ReservedAt);
  s.health = record[HealthAt];
  for (uint8_t k = 1; k <= SavedItems; ++k) s.inventory[k - 1] = record[InventoryAt + k - 1];

  // Into the world map the way an exit enters it, so the area being left is put back.
  const BankRef world{Bank::MapBank, g.data.worldMapOffset};
  s.currentArea = 0;
  loadArea(g, world);
  s.viewX = readWord(record.data() + ViewXAt);
  s.viewY = readWord(record.data() + ViewYAt);

  // A ship left aboard would be gone for good: moor it where it was boarded, beside the
  // pier it was taken from.
  if (s.onShip == 1) {
    uint8_t* const map = g.at(world);
    map[4 + static_cast<size_t>(s.boardedY) * readWord(map) + s.boardedX] = ShipTile;
    s.shipX = s.boardedX;
    s.shipY = s.boardedY;
  }
  s.onShip = 0;
  s.battleMode = 0;
  showMessage(g, gameText("      GAME SUCESSFULLY LOADED<$"));
}

}  // namespace isles
