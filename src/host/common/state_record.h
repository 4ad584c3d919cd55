// SPDX-License-Identifier: MIT
// The running game kept so that it can be brought back: snapshots of the PC and the Game
// taken at the tops of passes, and the key bytes and file calls between them.
//
// A C++ stack cannot be kept, so the program is brought back to a moment by running it
// again from power-on, and wherever it reaches the first pass of a loop whose later pass
// was kept, putting that later pass's snapshot in and going on from there: a pass's top
// holds nothing the Game and the PC do not hold (game/loop_mark.h), so the program cannot
// tell the two apart. What is left to replay is a few frames from each snapshot, and the
// key bytes and file calls of those frames come from the record, not from the player or
// the disk. Loading a state taken hours in costs about a start-up.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/game.h"
#include "game/loop_mark.h"
#include "host/common/input_script.h"
#include "pc/pc.h"

namespace isles {

// Where a pass begins: the top of one of the game's loops (its number), or a step of the
// wait for a key in DOS function 07h.
using Place = uint8_t;
inline constexpr Place ConsoleWaitPlace = 0x80;
constexpr Place placeOf(Loop loop) { return static_cast<Place>(loop); }
constexpr bool knownPlace(Place p) { return p < LoopCount || p == ConsoleWaitPlace; }

using VideoBytes = std::array<uint8_t, Pc::VideoMemorySize>;
using TileBankBytes = std::array<uint8_t, TileBankSize>;
using BankBytes = std::array<uint8_t, MapBankCapacity>;

// The PC and the Game at one moment. The large parts are shared with the snapshot before
// as long as they hold the same bytes: the banks change seldom, and the back buffer is
// most often what was last copied to video memory.
struct Snapshot {
  PcState pc;
  GameState game;
  std::shared_ptr<const VideoBytes> videoMemory;
  std::shared_ptr<const TileBankBytes> tileBank;
  std::shared_ptr<const BankBytes> mapBank;
  std::shared_ptr<const BankBytes> areaBuffer;
  std::shared_ptr<const Frame> backBuffer;  // null: the first 64000 bytes of video memory
};

// Takes the PC and the Game as they are, sharing with `previous` what has not changed.
std::shared_ptr<const Snapshot> takeSnapshot(const Pc& pc, const Game& game, const Snapshot* previous);
// Puts them back. The PC refuses a state it could not be in (std::invalid_argument).
void putBack(const Snapshot& snapshot, Pc& pc, Game& game);
// The bytes the snapshot holds, counting each shared part once in `seen`.
size_t snapshotBytes(const Snapshot& snapshot, std::vector<const void*>& seen);

// From the moment of `snapshot` (power-on for the first segment), the run is replayed with
// these key bytes (frame by frame) and these file calls (one by one) until the next
// segment's loop begins its first pass.
struct Segment {
  Place place = 0;
  uint64_t serial = 0;     // which activation of a loop, counted from power-on
  uint64_t arrivedAt = 0;  // when its first pass began (ns): the replay must arrive then
  uint64_t serials = 0;    // activations begun when the snapshot was taken
  std::shared_ptr<const Snapshot> snapshot;
  std::vector<ScriptEvent> keys;
  std::vector<FileCall> files;
};

// A loop the program is in, outermost first.
struct Activation {
  Place place = 0;
  uint64_t serial = 0;
  uint64_t arrivedAt = 0;
  // How many keys and file calls the last segment had when it began: a segment of its own
  // takes over from there.
  size_t keysBefore = 0;
  size_t filesBefore = 0;
  friend bool operator==(const Activation&, const Activation&) = default;
};

struct Record {
  std::vector<Segment> segments;  // never empty: the first is from power-on
  std::vector<Activation> active;
  uint64_t serials = 0;
};

// The running game as retrace `frame` begins, before that retrace's key bytes.
struct SavedState {
  Record record;
  uint64_t frame = 0;
};

}  // namespace isles
