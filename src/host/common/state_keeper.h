// SPDX-License-Identifier: MIT
// Keeps the running game so that it can be saved at any retrace and brought back
// (state_record.h tells how), for every host: it stands between the PC and the host, and
// the game tells it of its loops (Game::loopWatch).
//
// A host asks for the game to go on from another state through StateControl::resume,
// from inside a retrace. Once that retrace is over the keeper throws ResumeRequested out of
// the program, and playGame (play.h) catches it and has the keeper replay the state from
// power-on: without pacing, without the host seeing a retrace, with the record's key bytes
// and file calls; the host is back in charge from the state's retrace on, told so by
// Host::resumed.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "game/game.h"
#include "game/loop_mark.h"
#include "host/common/state_record.h"
#include "pc/pc.h"

namespace isles {

// Thrown out of the program from a retrace when a host has asked for another state.
struct ResumeRequested {};

// The replay of a state did not come out as it was taken: a damaged or made-up state that
// got past the checks, or a program that no longer runs as the one that saved it did.
struct StateDiverged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a host may ask of the keeper, from inside its retrace only: between two retraces the
// game has run on from the last one, and a state of "now" would not be one of a retrace.
class StateControl {
 public:
  // The running game as the current retrace began. Cheap: the large parts are shared.
  virtual SavedState capture() const = 0;
  // The run goes on from `state` once the current retrace is over; the rewind buffer then
  // starts again from it.
  virtual void resume(SavedState state) = 0;
  // One step back in time, two frames for each retrace it is asked at (two seconds of play
  // a second), as far back as the rewind buffer goes: false when there is nothing further
  // back. Asked again at the retrace that step goes on at, it goes on back from there.
  virtual bool rewindStep() = 0;
  // How far back the rewind buffer goes, in frames.
  virtual uint64_t rewindReach() const = 0;

 protected:
  ~StateControl() = default;
};

class StateKeeper final : public Host, public LoopWatch, public StateControl {
 public:
  // A pass begins with a snapshot when the last one is at least this old: what a load
  // replays from one snapshot is about this much.
  static constexpr uint64_t SnapshotFrames = 35;
  // The rewind buffer keeps the state of every second frame for this long.
  static constexpr uint64_t RewindEvery = 2;
  static constexpr uint64_t RewindFrames = 64 * 70;

  StateKeeper() = default;
  StateKeeper(const StateKeeper&) = delete;
  StateKeeper& operator=(const StateKeeper&) = delete;

  // The host the PC is connected to through the keeper.
  void connect(Host& host) { host_ = &host; }
  // Takes the game at power-on (before mainLoop) and has it tell the keeper of its loops.
  // `recording`: keep what a state needs (off for a run that only loads one).
  void bind(Pc& pc, Game& game, bool recording);
  void keepRewind(bool on) { rewinding_ = on; }

  // Before mainLoop (again): the run is replayed from power-on to `state`. A state whose
  // replay diverges throws StateDiverged out of the program.
  void beginReplay(SavedState state);
  // After ResumeRequested: the state asked for, to replay (and the one the run was in,
  // should the replay diverge).
  SavedState takeRequest();
  const std::optional<SavedState>& fallback() const { return fallback_; }
  void dropFallback() { fallback_.reset(); }

  // The state as the last retrace began, if the run was ended there (by its frame limit or
  // its window); nullopt if it ended otherwise (the program exited) or is replaying.
  std::optional<SavedState> stateAtEnd() const;
  bool replaying() const { return replay_.has_value(); }
  // The loops the program is in now, outermost first.
  std::vector<Place> loops() const;
  // The bytes the rewind buffer holds (each shared part once).
  size_t rewindBytes() const;
  uint64_t rewindCount() const { return rewind_.size(); }

  // Host
  void pace(Pc& pc, uint64_t ns) override;
  void retrace(Pc& pc, uint64_t frame) override;
  void consoleText(std::string_view text) override;
  void fileCommitted() override;
  void keyByteQueued(Pc& pc, uint8_t byte) override;
  void consoleWait(Pc& pc, ConsoleWait step) override;
  void fileCallMade(const FileCall& call) override;
  std::optional<FileCall> fileCallReplayed(DosCall call) override;
  void resumed(Pc& pc) override;

  // LoopWatch
  void entered(Loop loop) override { enter(placeOf(loop)); }
  void passBegins(Loop loop) override { pass(placeOf(loop)); }
  void left(Loop loop) noexcept override { leave(placeOf(loop)); }

  // StateControl
  SavedState capture() const override;
  void resume(SavedState state) override;
  bool rewindStep() override;
  uint64_t rewindReach() const override;

 private:
  struct Replay {
    SavedState state;
    size_t segment = 0;  // the one being replayed
    size_t key = 0;      // the next of its keys
    size_t file = 0;     // the next of its file calls
  };

  void enter(Place place);
  void pass(Place place);
  void leave(Place place) noexcept;
  void snapshotHere(const Activation& a);
  void arrive(const Activation& a);
  void goLive(Pc& pc);
  [[noreturn]] void diverged(const std::string& why) const;
  Segment& last() { return record_.segments.back(); }

  Host* host_ = nullptr;
  Pc* pc_ = nullptr;
  Game* game_ = nullptr;
  std::shared_ptr<const Snapshot> powerOn_;
  std::shared_ptr<const Snapshot> latest_;  // the newest snapshot, to share parts with
  bool recording_ = false;
  bool rewinding_ = false;
  // Set as the program is unwound (the run ended, or another state was asked for): what
  // the unwinding does is not the game's.
  bool frozen_ = false;
  std::optional<uint64_t> endedAt_;

  Record record_;
  uint64_t lastRetrace_ = 0;
  uint64_t lastSnapshotFrame_ = 0;
  std::optional<Replay> replay_;
  std::optional<SavedState> request_;
  std::optional<SavedState> fallback_;
  std::deque<SavedState> rewind_;
};

}  // namespace isles
