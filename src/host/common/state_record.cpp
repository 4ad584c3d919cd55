// SPDX-License-Identifier: MIT
#include "host/common/state_record.h"

#include <algorithm>
#include <cstring>

namespace isles {

namespace {

// The previous part when the bytes are the same, else a copy of them.
template <class Bytes>
std::shared_ptr<const Bytes> shared(const uint8_t* bytes, const std::shared_ptr<const Bytes>& previous) {
  // The whole part is compared, so one changed byte means a full copy. The first snapshot has no
  // previous part and always copies.
  if (previous && std::memcmp(previous->data(), bytes, previous->size()) == 0) return previous;
  auto copy = std::make_shared<Bytes>();
  std::memcpy(copy->data(), bytes, copy->size());
  return copy;
}

// Parts are told apart by address, not by content: a part that two snapshots share adds its size
// only the first time. A null part adds nothing.
template <class Bytes>
void add(const std::shared_ptr<const Bytes>& part, size_t& total, std::vector<const void*>& seen) {
  if (!part || std::find(seen.begin(), seen.end(), part.get()) != seen.end()) return;
  seen.push_back(part.get());
  total += sizeof(Bytes);
}

}  // namespace

std::shared_ptr<const Snapshot> takeSnapshot(const Pc& pc, const Game& game, const Snapshot* previous) {
  auto s = std::make_shared<Snapshot>();
  s->pc = pc.state();
  s->game = game.s;
  // Stands in for a missing `previous`: its parts are all null, so each `shared` below makes a
  // copy.
  const Snapshot empty;
  const Snapshot& before = previous != nullptr ? *previous : empty;
  s->videoMemory = shared<VideoBytes>(pc.videoMemory().data(), before.videoMemory);
  s->tileBank = shared<TileBankBytes>(game.tileBank.data(), before.tileBank);
  s->mapBank = shared<BankBytes>(game.mapBank.data(), before.mapBank);
  s->areaBuffer = shared<BankBytes>(game.areaBuffer.data(), before.areaBuffer);
  // Left null when it equals the start of video memory; putBack relies on that to rebuild it from
  // there.
  if (std::memcmp(game.backBuffer.data(), s->videoMemory->data(), game.backBuffer.size()) != 0) {
    s->backBuffer = shared<Frame>(game.backBuffer.data(), before.backBuffer);
  }
  return s;
}

void putBack(const Snapshot& snapshot, Pc& pc, Game& game) {
  // First, because it throws on a state it refuses, and the Game and video memory are then still
  // untouched.
  pc.restore(snapshot.pc);
  std::memcpy(pc.videoMemory().data(), snapshot.videoMemory->data(), Pc::VideoMemorySize);
  game.s = snapshot.game;
  game.tileBank = *snapshot.tileBank;
  game.mapBank = *snapshot.mapBank;
  game.areaBuffer = *snapshot.areaBuffer;
  if (snapshot.backBuffer) {
    game.backBuffer = *snapshot.backBuffer;
  } else {
    std::memcpy(game.backBuffer.data(), snapshot.videoMemory->data(), game.backBuffer.size());
  }
}

size_t snapshotBytes(const Snapshot& snapshot, std::vector<const void*>& seen) {
  // The struct itself is added at every call; only the parts are looked up in `seen`. Pass each
  // snapshot once, with the same `seen` for a total.
  size_t total = sizeof(Snapshot) + snapshot.pc.keyQueue.size() + snapshot.pc.console.size();
  add(snapshot.videoMemory, total, seen);
  add(snapshot.tileBank, total, seen);
  add(snapshot.mapBank, total, seen);
  add(snapshot.areaBuffer, total, seen);
  add(snapshot.backBuffer, total, seen);
  return total;
}

}  // namespace isles
