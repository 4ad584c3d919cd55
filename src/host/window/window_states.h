// SPDX-License-Identifier: MIT
// The window's save state slots: nine of them, in the states folder of the player's data
// folder (slotN.state, and slotN.png, its thumbnail, beside it). F5 keeps the running
// game in the current slot, F9 goes on from the one kept there, F6 and F7 choose the
// slot. A state is taken at once, at the retrace; it is written, and its thumbnail, on a
// thread of its own, so that the game does not wait on the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/common/overlay.h"
#include "host/common/screenshot.h"
#include "host/common/state_file.h"
#include "host/common/state_keeper.h"

namespace isles {

class WindowStates {
 public:
  // What the player is told of a slot: a line for standard output (or error, `warning`),
  // shown over the picture too, and the slot to show.
  struct Told {
    std::string line;
    bool warning = false;
    SlotView slot;
  };

  WindowStates(StateControl& control, const StateOwner& owner, std::filesystem::path folder);
  // Waits for the writes under way: a state the player saved is on the disk when the
  // program ends.
  ~WindowStates();
  WindowStates(const WindowStates&) = delete;
  WindowStates& operator=(const WindowStates&) = delete;

  // The actions, each at a retrace, with the picture as it is shown there.
  Told save(const Pc& pc);
  Told load();
  Told choose(int step);
  // What the writes finished since the last call came to.
  std::vector<Told> finished();

  int slot() const { return slot_; }
  std::filesystem::path stateFile(int slot) const;
  std::filesystem::path thumbnailFile(int slot) const;

 private:
  struct Job {
    int slot;
    SavedState state;
    OverlayImage thumbnail;
  };
  struct Done {
    int slot;
    std::optional<std::string> failed;
  };

  void work();
  void waitForWrites();
  SlotView view(int slot, std::string note);

  StateControl& control_;
  const StateOwner owner_;
  const std::filesystem::path folder_;
  int slot_ = 1;
  // The thumbnails of the slots as last read or written, by slot (index slot - 1).
  std::vector<std::optional<OverlayImage>> thumbnails_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace isles
