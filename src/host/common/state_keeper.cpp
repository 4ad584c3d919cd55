// SPDX-License-Identifier: MIT
#include "host/common/state_keeper.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace isles {

namespace {

// The activations of two records agree where a replay can tell: what they are, and when.
bool sameActivations(const std::vector<Activation>& a, const std::vector<Activation>& b) {
  // The form with four iterators also compares the lengths. keysBefore and filesBefore are left
  // out because enter() sets them to 0 during a replay.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Activation& x, const Activation& y) {
    return x.place == y.place && x.serial == y.serial && x.arrivedAt == y.arrivedAt;
  });
}

// A state as a retrace begins has none of that retrace's key bytes.
SavedState before(Record record, uint64_t frame) {
  // Works on a copy of the record and needs at least one segment, which bind() provides. For frame
  // 120, keys at 118, 120 and 120 leave only 118. A key kept at the state's own frame would never
  // be pushed in the replay, and goLive() would find it unused.
  std::vector<ScriptEvent>& keys = record.segments.back().keys;
  while (!keys.empty() && keys.back().frame >= frame) keys.pop_back();
  return SavedState{std::move(record), frame};
}

}  // namespace

void StateKeeper::bind(Pc& pc, Game& game, bool recording) {
  pc_ = &pc;
  game_ = &game;
  game.loopWatch = this;
  recording_ = recording;
  // Every replay starts from this snapshot, so bind() has to come before the machine has run and
  // before beginReplay().
  powerOn_ = takeSnapshot(pc, game, nullptr);
  latest_ = powerOn_;
  record_ = Record{};
  // The first segment, from power-on, has no snapshot. snapshotHere() never removes it, so the
  // record has a last segment to add to.
  record_.segments.emplace_back();
}

void StateKeeper::beginReplay(SavedState state) {
  const std::vector<Segment>& segments = state.record.segments;
  if (segments.empty() || segments.front().snapshot) throw StateDiverged("the state does not start at power-on");
  for (size_t i = 1; i < segments.size(); ++i) {
    if (!segments[i].snapshot) throw StateDiverged("a part of the state has no snapshot");
  }
  // Serials are counted from 0 again, so that the loops get the same numbers as when the state was
  // taken. The old segments stay in record_ until goLive() replaces them, and nothing is added to
  // them while replay_ is set.
  putBack(*powerOn_, *pc_, *game_);
  record_.active.clear();
  record_.serials = 0;
  frozen_ = false;
  endedAt_.reset();
  // Drops the states at or after the one being loaded, as the play from there will be new. With
  // states at 100, 102 and 104, going back to 102 leaves 100.
  rewind_.erase(
      std::find_if(rewind_.begin(), rewind_.end(), [&](const SavedState& s) { return s.frame >= state.frame; }),
      rewind_.end());
  replay_ = Replay{std::move(state)};
}

SavedState StateKeeper::takeRequest() {
  // What is being left is kept first, so there is a state to return to; goLive() drops it once the
  // replay has succeeded. A request must be waiting when this is called.
  fallback_ = capture();
  SavedState state = std::move(*request_);
  request_.reset();
  return state;
}

std::optional<SavedState> StateKeeper::stateAtEnd() const {
  // There is such a state only after the host's retrace has thrown, in a recorded run that was not
  // replaying.
  if (!endedAt_ || !recording_ || replay_) return std::nullopt;
  return before(record_, *endedAt_);
}

std::vector<Place> StateKeeper::loops() const {
  std::vector<Place> places;
  for (const Activation& a : record_.active) places.push_back(a.place);
  return places;
}

size_t StateKeeper::rewindBytes() const {
  std::vector<const void*> seen;
  size_t total = 0;
  for (const SavedState& s : rewind_) {
    total += sizeof(SavedState) + s.record.active.size() * sizeof(Activation);
    for (const Segment& segment : s.record.segments) {
      total += sizeof(Segment) + segment.keys.size() * sizeof(ScriptEvent) + segment.files.size() * sizeof(FileCall);
      for (const FileCall& f : segment.files) total += f.bytes.size();
      // States in the rewind share snapshots, so each one is counted the first time it is met.
      if (segment.snapshot && std::find(seen.begin(), seen.end(), segment.snapshot.get()) == seen.end()) {
        seen.push_back(segment.snapshot.get());
        total += snapshotBytes(*segment.snapshot, seen);
      }
    }
  }
  return total;
}

// --- Host ---

void StateKeeper::pace(Pc& pc, uint64_t ns) {
  // A replay does not wait, so it runs as fast as the machine can.
  if (!replay_) host_->pace(pc, ns);
}

void StateKeeper::retrace(Pc& pc, uint64_t frame) {
  if (replay_) {
    Replay& r = *replay_;
    // Before the state's frame the recorded keys are pushed and the host is not told. At that
    // frame goLive() ends the replay and the rest runs as an ordinary retrace, so the state's own
    // frame is the first the host sees.
    if (frame < r.state.frame) {
      const std::vector<ScriptEvent>& keys = r.state.record.segments[r.segment].keys;
      while (r.key < keys.size() && keys[r.key].frame <= frame) pc.pushKeyByte(keys[r.key++].byte);
      return;
    }
    goLive(pc);
  }
  lastRetrace_ = frame;
  if (rewinding_ && recording_ && frame % RewindEvery == 0) {
    // Captured before the host's retrace, which may queue keys of its own. The loop after it ends
    // at the latest at the state just added.
    rewind_.push_back(capture());
    while (rewind_.front().frame + RewindFrames < frame) rewind_.pop_front();
  }
  try {
    host_->retrace(pc, frame);
  } catch (...) {
    // From here on enter(), pass() and leave() do nothing, so record_ still has the loops of this
    // retrace while the stack unwinds. Without that, stateAtEnd() would give a state with loops
    // missing.
    frozen_ = true;
    endedAt_ = frame;
    throw;
  }
  // A request made during the host's retrace is acted on only after it returns. The exception
  // leaves the running game, and the state is then fetched with takeRequest().
  if (request_) {
    frozen_ = true;
    throw ResumeRequested{};
  }
}

void StateKeeper::goLive(Pc& pc) {
  Replay& r = *replay_;
  const std::vector<Segment>& segments = r.state.record.segments;
  // Having reached the right frame is not enough: each snapshot must have been put in, each key
  // and file call used, and the same loops be active. Otherwise new recording would be added to a
  // history that does not lead here.
  if (r.segment + 1 != segments.size()) diverged("the replay did not come to every snapshot");
  const Segment& last = segments.back();
  if (r.key != last.keys.size() || r.file != last.files.size()) diverged("the replay did not use every key or file");
  if (!sameActivations(record_.active, r.state.record.active) || record_.serials != r.state.record.serials) {
    diverged("the replay is not inside the loops the state was taken in");
  }
  // Read before the record is moved out of replay_, since `last` refers into it. The next snapshot
  // is taken against this one, or against power-on if the state had none.
  latest_ = last.snapshot ? last.snapshot : powerOn_;
  lastSnapshotFrame_ = last.snapshot ? last.snapshot->pc.lastFrame.value_or(0) : 0;
  record_ = std::move(r.state.record);
  replay_.reset();
  fallback_.reset();
  host_->resumed(pc);
}

void StateKeeper::diverged(const std::string& why) const {
  throw StateDiverged("the state does not play back as it was taken (" + why + ")");
}

void StateKeeper::consoleText(std::string_view text) {
  if (!replay_) host_->consoleText(text);
}

void StateKeeper::fileCommitted() {
  if (!replay_) host_->fileCommitted();
}

void StateKeeper::keyByteQueued(Pc& pc, uint8_t byte) {
  if (replay_ || !recording_ || frozen_) return;
  // Before the first retrace there is no frame number, and such keys count as frame 0.
  last().keys.push_back({pc.frame().value_or(0), byte});
}

void StateKeeper::consoleWait(Pc&, ConsoleWait step) {
  switch (step) {
    case ConsoleWait::Begins:
      enter(ConsoleWaitPlace);
      pass(ConsoleWaitPlace);
      break;
    case ConsoleWait::GoesOn: pass(ConsoleWaitPlace); break;
    case ConsoleWait::Ends: leave(ConsoleWaitPlace); break;
  }
}

void StateKeeper::fileCallMade(const FileCall& call) {
  if (replay_ || !recording_ || frozen_) return;
  last().files.push_back(call);
}

std::optional<FileCall> StateKeeper::fileCallReplayed(DosCall call) {
  if (!replay_) return std::nullopt;
  Replay& r = *replay_;
  const std::vector<FileCall>& files = r.state.record.segments[r.segment].files;
  // The replayed program has to make the same calls in the same order. The recorded result is
  // returned in place of a new call, so files changed since then do not alter the replay.
  if (r.file >= files.size() || files[r.file].call != call) diverged("a file call that was not made then");
  return files[r.file++];
}

void StateKeeper::resumed(Pc& pc) { host_->resumed(pc); }

// --- the loops ---

void StateKeeper::enter(Place place) {
  if (frozen_ || pc_ == nullptr) return;
  // In a replay the counts are 0, because last() is then a segment of the old record and not of
  // the state being played.
  const bool counting = !replay_ && recording_;
  record_.active.push_back(Activation{place, record_.serials++, pc_->now(), counting ? last().keys.size() : 0,
                                      counting ? last().files.size() : 0});
}

void StateKeeper::pass(Place place) {
  if (frozen_ || pc_ == nullptr) return;
  // Only the innermost loop can pass. Live, a pass of another loop is ignored; in a replay it
  // means that the program took another path.
  if (record_.active.empty() || record_.active.back().place != place) {
    if (replay_) diverged("a pass of a loop it is not in");
    return;
  }
  const Activation& a = record_.active.back();
  if (replay_) {
    arrive(a);
    return;
  }
  if (!recording_) return;
  const uint64_t frame = pc_->frame().value_or(0);
  // Needs SnapshotFrames frames since the last snapshot and no open file, as the PC state written
  // to a state file holds nothing about open files.
  if (frame >= lastSnapshotFrame_ + SnapshotFrames && pc_->openFiles() == 0) snapshotHere(a);
}

void StateKeeper::leave(Place place) noexcept {
  if (frozen_ || record_.active.empty() || record_.active.back().place != place) return;
  record_.active.pop_back();
}

// The segments after this loop's first pass are what the new snapshot makes unneeded;
// the one it began in keeps only what came before it.
void StateKeeper::snapshotHere(const Activation& a) {
  // For a loop with serial 5 and segments with serials 3, 5 and 8, the last two go and the one
  // with 3 is cut to what it held when loop 5 began. A replay then uses just those keys and files
  // before it reaches loop 5 and jumps to the new snapshot.
  std::vector<Segment>& segments = record_.segments;
  while (segments.size() > 1 && segments.back().serial >= a.serial) segments.pop_back();
  // (A count from a state file is no more than what the segment holds.)
  segments.back().keys.resize(std::min(segments.back().keys.size(), a.keysBefore));
  segments.back().files.resize(std::min(segments.back().files.size(), a.filesBefore));
  latest_ = takeSnapshot(*pc_, *game_, latest_.get());
  segments.push_back(Segment{a.place, a.serial, a.arrivedAt, record_.serials, latest_, {}, {}});
  lastSnapshotFrame_ = pc_->frame().value_or(0);
}

// In a replay: the first pass of a loop whose later pass the state kept is where that
// pass's snapshot is put in.
void StateKeeper::arrive(const Activation& a) {
  Replay& r = *replay_;
  const std::vector<Segment>& segments = r.state.record.segments;
  // Serials repeat exactly in a replay, so the number alone finds the loop. Only the next segment
  // is looked for; a pass of any other loop just runs on.
  if (r.segment + 1 >= segments.size() || segments[r.segment + 1].serial != a.serial) return;
  const Segment& next = segments[r.segment + 1];
  if (next.place != a.place || next.arrivedAt != a.arrivedAt) diverged("a loop began elsewhere or at another time");
  const Segment& current = segments[r.segment];
  // The segment was cut at this loop's beginning, so all it still holds must have been used by
  // now.
  if (r.key != current.keys.size() || r.file != current.files.size()) {
    diverged("a loop began before every key or file before it was used");
  }
  try {
    putBack(*next.snapshot, *pc_, *game_);
  } catch (const std::invalid_argument& e) {
    diverged(std::string("a snapshot the machine cannot be in: ") + e.what());
  }
  // The replay skipped the loops between the first pass and the snapshot. Taking over the count
  // from then gives later loops the serials they had.
  record_.serials = next.serials;
  ++r.segment;
  r.key = 0;
  r.file = 0;
}

// --- StateControl ---

SavedState StateKeeper::capture() const { return before(record_, lastRetrace_); }

// A state loaded is another history: the rewind goes back through its own from here on.
void StateKeeper::resume(SavedState state) {
  rewind_.clear();
  // Takes effect at the end of the current retrace(), which throws ResumeRequested when it finds a
  // request.
  request_ = std::move(state);
}

bool StateKeeper::rewindStep() {
  // The newest state at least two frames back. Its retrace is the next one the host sees,
  // and a step asked for there goes on back from it: two frames of play a retrace.
  auto it = std::find_if(rewind_.rbegin(), rewind_.rend(),
                         [&](const SavedState& s) { return s.frame + RewindEvery <= lastRetrace_; });
  // With nothing two frames back, the oldest state is used if it is earlier than now: at frame 101
  // with only 100 kept, it goes to 100. At frame 100 it returns false, as there is nothing
  // earlier.
  if (it == rewind_.rend()) {
    if (rewind_.empty() || rewind_.front().frame >= lastRetrace_) return false;
    it = std::prev(rewind_.rend());
  }
  request_ = *it;
  return true;
}

uint64_t StateKeeper::rewindReach() const { return rewind_.empty() ? 0 : lastRetrace_ - rewind_.front().frame; }

}  // namespace isles
