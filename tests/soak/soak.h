// SPDX-License-Identifier: MIT
// A soak of random play: a seeded generator of plausible key input, the game's
// invariants checked after every pass, and a runner that plays game after game until a
// number of passes is reached. Shared by the soak test and the isles-soak tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/game.h"

namespace isles::soak {

// Key input a player might give, drawn from one seed: mostly the arrows, Space and I,
// now and then S, L, K, P, Esc, Z and N; keys held for a while, repeated as the
// keyboard's typematic does, released without a press, pressed again while held; the
// cursor block's arrows with their 0xE0 prefix as often as the keypad's.
class PlayGenerator {
 public:
  explicit PlayGenerator(uint64_t seed) : rng_(seed) {}

  // The name typed at the start of a game, then Enter: the bytes for one retrace.
  // Every other game starts with the cheat code, so that items and spells get used.
  void startGame();
  // The bytes for the next retrace.
  void nextFrame(bool playing, std::vector<uint8_t>& out);

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  void keyEvent(std::vector<uint8_t>& out);

  std::mt19937_64 rng_;
  uint64_t games_ = 0;
  std::vector<uint8_t> nameBytes_;  // scan codes still to tap during the name entry
  size_t nameAt_ = 0;
  uint8_t nameStep_ = 0;    // 0: press next, 1: release it
  std::set<uint8_t> held_;  // make codes currently held
};

// Checks what must hold of a game between two passes: the view and the fine offset on the
// map, the lists within their capacity, the inventory in order, health within its bounds,
// the speed and the facing among their values, and so on. It remembers what it saw last,
// to tell a heart container found from maxHealth going astray.
class InvariantChecker {
 public:
  // Without `healthBound`, health may exceed maxHealth: a loaded record's health is
  // taken as it stands, so only play that saves its own games keeps the bound.
  explicit InvariantChecker(bool healthBound = true) : healthBound_(healthBound) {}
  void startGame() { seen_ = false; }
  // Empty when every invariant holds, else what is wrong.
  std::string check(const Game& g);

 private:
  bool healthBound_;
  bool seen_ = false;
  uint16_t lastMaxHealth_ = 0;
};

// Whether the game has installed its keyboard handler: from then on the invariants hold
// between passes.
bool running(const Game& g);

struct SoakReport {
  uint64_t passes = 0;       // retraces of running games
  uint64_t games = 0;        // games ended by a confirmed quit
  std::set<uint16_t> areas;  // areas entered
  uint64_t battlePasses = 0;
  uint64_t inventoryPasses = 0;
  uint16_t mostHearts = 0;
  uint64_t finalHash = 0;  // stateHash of the game the run ended in
  std::string failure;     // empty: every pass kept every invariant
  uint64_t failedPass = 0;
};

// Plays games on `data`, one after another, for `passes` retraces, every game in `dir`
// (its save file removed first). The same seed gives the same run, pass for pass.
SoakReport runSoak(uint64_t seed, uint64_t passes, const DataBlocks& data, const std::filesystem::path& dir);

// One line: the seed, the pass and what failed, or the figures of a clean run.
std::string describe(uint64_t seed, const SoakReport& report);

}  // namespace isles::soak
