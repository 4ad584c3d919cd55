// SPDX-License-Identifier: MIT
// The game's run-time state, the shared records, and the Game context that every
// operation of the game takes.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "data/data_blocks.h"
#include "pc/pc.h"

namespace isles {

// ---- tile numbers and constants with a meaning to the program ----
inline constexpr uint8_t FirstSolidTile = 95;
inline constexpr uint8_t ShipTile = 20;
inline constexpr uint8_t PierTile = 64;
inline constexpr uint8_t WaterTile = 206;
inline constexpr uint8_t FirstCharacterTile = 220;
inline constexpr uint8_t ArenaFloorTile = 230;
inline constexpr uint8_t WorldFloorTile = 5;
inline constexpr uint8_t DungeonFloorTile = 10;
inline constexpr uint8_t TorchItem = 2;
inline constexpr uint8_t EngineItem = 20;
inline constexpr uint8_t HeartItem = 21;
inline constexpr uint16_t FirstBlockArea = 30;
inline constexpr uint16_t ArenaArea = 29;
inline constexpr size_t FrameSize = size_t{ScreenWidth} * ScreenHeight;
// The view: 20x12 tiles, the map's part of the frame the top 192 rows.
inline constexpr uint16_t ViewColumns = 20, ViewRows = 12;
inline constexpr uint16_t ViewHeight = ViewRows * TileSize;
inline constexpr size_t ListCapacity = 20;
inline constexpr size_t MonsterCapacity = 5;

// Which way the hero faces. The numbers are the ones the state dump and the trace show; the
// player's walk frames come in pairs in the same order, so a facing's number is also the
// first walk frame of its pair.
enum class Facing : uint8_t { Up = 0, Down = 2, Left = 4, Right = 6 };

// ---- scan codes (set 1) ----
namespace scan {
inline constexpr uint8_t Esc = 0x01, EscUp = 0x81;
inline constexpr uint8_t Space = 0x39, SpaceUp = 0xB9;
inline constexpr uint8_t Up = 0x48, Down = 0x50, Left = 0x4B, Right = 0x4D;
inline constexpr uint8_t UpUp = 0xC8, DownUp = 0xD0, LeftUp = 0xCB, RightUp = 0xCD;
inline constexpr uint8_t IUp = 0x97, SUp = 0x9F, LUp = 0xA6, PUp = 0x99, KUp = 0xA5;
inline constexpr uint8_t ZUp = 0xAC, NUp = 0xB1;
}  // namespace scan

// ---- records ----
// Which bank a map record lies in, and where.
enum class Bank : uint8_t { MapBank = 0, AreaBuffer = 1 };
struct BankRef {
  Bank bank = Bank::MapBank;
  uint16_t offset = 0;
  friend bool operator==(const BankRef&, const BankRef&) = default;
};

struct ExitRecord {
  uint16_t x = 0, y = 0, arrivalX = 0, arrivalY = 0, area = 0;
};
struct BlockRecord {
  uint16_t x = 0, y = 0;
  uint8_t tile = 0;
  uint8_t underTile = 0;
};
struct LockRecord {
  uint16_t x = 0, y = 0;
  uint8_t openTile = 0, requiredItem = 0, rewardItem = 0;
};
// In characterList the sprite byte holds the underTile once the tile is composed.
struct CharacterRecord {
  uint16_t x = 0, y = 0;
  uint8_t sprite = 0;
  uint8_t textIndex = 0;
};
struct MonsterRecord {
  uint16_t x = 0, y = 0;
  uint16_t offsetX = 0, offsetY = 0;
  uint8_t kind = 0, paramA = 0, paramB = 0, paramC = 0;
  uint8_t frameBase = 0;
  uint16_t frameOffset = 0;
};

inline constexpr size_t ExitRecordSize = 10, BlockRecordSize = 5, LockRecordSize = 7, CharacterRecordSize = 6,
                        OverrideRecordSize = 6;

// ---- the run-time state ----
struct GameState {
  // start-up, main loop
  std::array<uint8_t, 20> playerName{'$'};
  uint8_t nameLength = 0;
  uint16_t arrivalX = 0, arrivalY = 0;
  uint16_t viewX = 0, viewY = 0;
  uint16_t shipX = 0, shipY = 0;
  uint8_t health = 0;
  uint16_t maxHealth = 0;
  uint16_t currentArea = 0;
  uint16_t speed = 1;
  uint16_t standing = 1;
  uint8_t lastScancode = 255;
  uint8_t keyLeft = 255, keyRight = 255, keyUp = 255, keyDown = 255;
  uint8_t quitRequested = 255;
  // slot k (1..21) at index k - 1
  std::array<uint8_t, 21> inventory{};
  uint16_t onShip = 0;
  // The tile where the ship was last boarded: a load while aboard moors it there again.
  uint16_t boardedX = 0, boardedY = 0;
  uint8_t battleMode = 0;
  uint8_t inventoryOpen = 0;
  uint8_t fadedIn = 0;
  uint8_t fadeActive = 0;

  // keyboard and timer handlers
  Facing facing = Facing::Up;
  uint16_t speedTicks = 0;
  uint8_t cycleTicks = 0;
  uint8_t cyclePhase = 0;
  FarPtr oldKeyboardVector{};
  FarPtr oldTimerVector{};

  // movement
  uint16_t fineX = 0, fineY = 0;
  uint16_t blockedMask = 0;
  uint8_t walkStepDone = 0;
  uint16_t walkCounter = 0;
  uint16_t walkPhase = 0;

  // save and load
  uint16_t saveReserved = 0;

  // palette
  std::array<uint8_t, 768> paletteWork{};

  // player sprite
  uint8_t swingCounter = 0;

  // the current area
  BankRef currentMap{};
  uint16_t mapWidth = 0, mapHeight = 0;
  uint8_t exitCount = 0, blockCount = 0, lockCount = 0, characterCount = 0;
  std::array<ExitRecord, ListCapacity> exitList{};
  std::array<BlockRecord, ListCapacity> blockList{};
  std::array<LockRecord, ListCapacity> lockList{};
  std::array<CharacterRecord, ListCapacity> characterList{};
  BankRef recordBlockList{};
  BankRef recordLockList{};

  // locks and chests
  std::array<uint8_t, 40> foundText{};

  // conversation
  uint8_t menuShown = 0;
  uint8_t menuLine = 0;
  uint8_t partnerText = 0;
  uint8_t prefixCycle = 0;
  std::array<uint8_t, 40> answerBuffer{};

  // inventory screen
  std::array<uint8_t, 21> inventoryList{};
  uint8_t listCount = 0;
  uint8_t listPage = 0;
  uint8_t selectedRow = 0;

  // battle
  std::array<MonsterRecord, MonsterCapacity> monsterList{};
  uint8_t monsterCount = 0;
  uint16_t countCursor = 0, kindCursor = 0, placeCursor = 0;
  uint16_t paramACursor = 0, paramBCursor = 0, paramCCursor = 0;
};

// Visits every field of GameState with its name, in declaration order. The one list of
// names: the state dump, the trace hash and the tests use it.
template <class State, class F>
void forEachField(State& s, F&& f) {
  f("playerName", s.playerName);
  f("nameLength", s.nameLength);
  f("arrivalX", s.arrivalX);
  f("arrivalY", s.arrivalY);
  f("viewX", s.viewX);
  f("viewY", s.viewY);
  f("shipX", s.shipX);
  f("shipY", s.shipY);
  f("health", s.health);
  f("maxHealth", s.maxHealth);
  f("currentArea", s.currentArea);
  f("speed", s.speed);
  f("standing", s.standing);
  f("lastScancode", s.lastScancode);
  f("keyLeft", s.keyLeft);
  f("keyRight", s.keyRight);
  f("keyUp", s.keyUp);
  f("keyDown", s.keyDown);
  f("quitRequested", s.quitRequested);
  f("inventory", s.inventory);
  f("onShip", s.onShip);
  f("boardedX", s.boardedX);
  f("boardedY", s.boardedY);
  f("battleMode", s.battleMode);
  f("inventoryOpen", s.inventoryOpen);
  f("fadedIn", s.fadedIn);
  f("fadeActive", s.fadeActive);
  f("facing", static_cast<std::underlying_type_t<Facing>>(s.facing));  // its number, a copy
  f("speedTicks", s.speedTicks);
  f("cycleTicks", s.cycleTicks);
  f("cyclePhase", s.cyclePhase);
  f("oldKeyboardVector", s.oldKeyboardVector);
  f("oldTimerVector", s.oldTimerVector);
  f("fineX", s.fineX);
  f("fineY", s.fineY);
  f("blockedMask", s.blockedMask);
  f("walkStepDone", s.walkStepDone);
  f("walkCounter", s.walkCounter);
  f("walkPhase", s.walkPhase);
  f("saveReserved", s.saveReserved);
  f("paletteWork", s.paletteWork);
  f("swingCounter", s.swingCounter);
  f("currentMap", s.currentMap);
  f("mapWidth", s.mapWidth);
  f("mapHeight", s.mapHeight);
  f("exitCount", s.exitCount);
  f("blockCount", s.blockCount);
  f("lockCount", s.lockCount);
  f("characterCount", s.characterCount);
  f("exitList", s.exitList);
  f("blockList", s.blockList);
  f("lockList", s.lockList);
  f("characterList", s.characterList);
  f("recordBlockList", s.recordBlockList);
  f("recordLockList", s.recordLockList);
  f("foundText", s.foundText);
  f("menuShown", s.menuShown);
  f("menuLine", s.menuLine);
  f("partnerText", s.partnerText);
  f("prefixCycle", s.prefixCycle);
  f("answerBuffer", s.answerBuffer);
  f("inventoryList", s.inventoryList);
  f("listCount", s.listCount);
  f("listPage", s.listPage);
  f("selectedRow", s.selectedRow);
  f("monsterList", s.monsterList);
  f("monsterCount", s.monsterCount);
  f("countCursor", s.countCursor);
  f("kindCursor", s.kindCursor);
  f("placeCursor", s.placeCursor);
  f("paramACursor", s.paramACursor);
  f("paramBCursor", s.paramBCursor);
  f("paramCCursor", s.paramCCursor);
}

// Field visitors for the records, for the same users.
template <class R, class F>
void forEachRecordField(R& r, F&& f) requires std::is_same_v<std::remove_const_t<R>, ExitRecord> {
  f("x", r.x);
  f("y", r.y);
  f("arrivalX", r.arrivalX);
  f("arrivalY", r.arrivalY);
  f("area", r.area);
}
template <class R, class F>
void forEachRecordField(R& r, F&& f) requires std::is_same_v<std::remove_const_t<R>, BlockRecord> {
  f("x", r.x);
  f("y", r.y);
  f("tile", r.tile);
  f("underTile", r.underTile);
}
template <class R, class F>
void forEachRecordField(R& r, F&& f) requires std::is_same_v<std::remove_const_t<R>, LockRecord> {
  f("x", r.x);
  f("y", r.y);
  f("openTile", r.openTile);
  f("requiredItem", r.requiredItem);
  f("rewardItem", r.rewardItem);
}
template <class R, class F>
void forEachRecordField(R& r, F&& f) requires std::is_same_v<std::remove_const_t<R>, CharacterRecord> {
  f("x", r.x);
  f("y", r.y);
  f("sprite", r.sprite);
  f("textIndex", r.textIndex);
}
template <class R, class F>
void forEachRecordField(R& r, F&& f) requires std::is_same_v<std::remove_const_t<R>, MonsterRecord> {
  f("x", r.x);
  f("y", r.y);
  f("offsetX", r.offsetX);
  f("offsetY", r.offsetY);
  f("kind", r.kind);
  f("paramA", r.paramA);
  f("paramB", r.paramB);
  f("paramC", r.paramC);
  f("frameBase", r.frameBase);
  f("frameOffset", r.frameOffset);
}
template <class R, class F>
void forEachRecordField(R& r, F&& f) requires std::is_same_v<std::remove_const_t<R>, FarPtr> {
  f("offset", r.offset);
  f("segment", r.segment);
}
template <class R, class F>
void forEachRecordField(R& r, F&& f) requires std::is_same_v<std::remove_const_t<R>, BankRef> {
  uint8_t bank = static_cast<uint8_t>(r.bank);
  f("bank", bank);
  f("offset", r.offset);
}

using Frame = std::array<uint8_t, FrameSize>;

class LoopWatch;

// The one context of a running game: its state, the writable copies of the two data
// blocks that change at run time, the frame buffers, and the PC it runs on.
struct Game {
  Game(Pc& pc, const DataBlocks& data);
  Game(const Game&) = delete;  // the handlers it registers point at this object
  Game& operator=(const Game&) = delete;

  Pc& pc;
  const DataBlocks& data;
  GameState s;
  std::array<uint8_t, TileBankSize> tileBank;         // writable copy
  std::array<uint8_t, MapBankCapacity> mapBank{};     // writable copy
  std::array<uint8_t, MapBankCapacity> areaBuffer{};  // the built dungeon
  // On a cache line, as video memory is: the copy between them and the map's stores at a whole
  // tile's offset meet no line's end.
  alignas(64) Frame backBuffer{};
  FarPtr keyboardRoutine{};
  FarPtr timerRoutine{};
  // Told of the loops that wait on the player (game/loop_mark.h); none by default.
  LoopWatch* loopWatch = nullptr;

  // The bytes of a bank, and of the current map record.
  uint8_t* bank(Bank b) { return b == Bank::MapBank ? mapBank.data() : areaBuffer.data(); }
  uint8_t* at(BankRef r) { return bank(r.bank) + r.offset; }
  // map(x, y) of the current area; x and y must lie inside the map.
  uint8_t& map(uint16_t x, uint16_t y) { return at(s.currentMap)[4 + static_cast<size_t>(y) * s.mapWidth + x]; }
  bool isDark() const { return s.currentArea < AreaCount && data.darkAreaFlags[s.currentArea] == 1; }
  bool owns(uint8_t item) const { return item >= 1 && item <= 21 && s.inventory[item - 1] == item; }
};

// Little-endian words inside the banks.
inline uint16_t readWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void writeWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace isles
