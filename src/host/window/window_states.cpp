// SPDX-License-Identifier: MIT
#include "host/window/window_states.h"

#include <sys/stat.h>

#include <utility>

#include "base/png/png_file.h"
#include "base/quote.h"
#include "host/common/state_slots.h"

namespace isles {

namespace {

// A thumbnail the program wrote is 160x100 and a few KiB: nothing larger is read.
constexpr size_t MaxThumbnailBytes = 1 << 20;

// Used in the lines shown to the player, so the number is the slot as the player knows it, counted
// from 1, not the index into thumbnails_.
std::string slotText(int slot) { return "slot " + std::to_string(slot); }

}  // namespace

// thumbnails_ is given its full length here and does not grow later, so slot n is found at index n
// - 1 without a check.
WindowStates::WindowStates(StateControl& control, const StateOwner& owner, std::filesystem::path folder)
    : control_(control), owner_(owner), folder_(std::move(folder)), thumbnails_(SlotCount) {
  // Started in the body, when the mutex, the conditions and the queues that work() uses at once
  // have been built.
  worker_ = std::thread([this] { work(); });
}

WindowStates::~WindowStates() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // work() returns only on an empty queue, so this join lasts until the queued saves have been
  // handled, not just the one being written.
  worker_.join();
}

std::filesystem::path WindowStates::stateFile(int slot) const {
  return folder_ / ("slot" + std::to_string(slot) + ".state");
}

std::filesystem::path WindowStates::thumbnailFile(int slot) const {
  return folder_ / ("slot" + std::to_string(slot) + ".png");
}

WindowStates::Told WindowStates::save(const Pc& pc) {
  // The state and the picture are both taken on the caller's thread, so the worker writes from the
  // job's own members while the game runs on.
  Job job{slot_, control_.capture(), thumbnailOf(captureScreen(pc))};
  // Set before the job is moved away, and before view() below: with an entry in place, view() does
  // not read the older PNG from the disk. Slot 3 is index 2.
  thumbnails_[static_cast<size_t>(slot_ - 1)] = job.thumbnail;
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return {"", false, view(slot_, "saving")};
}

WindowStates::Told WindowStates::load() {
  // A state being written to the slot is what F9 loads.
  waitForWrites();
  const std::filesystem::path file = stateFile(slot_);
  std::error_code ec;
  // With the error_code form a folder that cannot be looked into does not throw; the slot is then
  // told as empty.
  if (!std::filesystem::exists(file, ec)) {
    return {"isles: " + slotText(slot_) + " is empty", false, view(slot_, "empty")};
  }
  try {
    SavedState state = readStateFile(file, owner_);
    // Copied out first, because the state is moved into resume() and the message still needs its
    // frame number.
    const uint64_t frame = state.frame;
    control_.resume(std::move(state));
    return {"isles: " + slotText(slot_) + " loaded (frame " + std::to_string(frame) + ")", false,
            view(slot_, "loaded")};
  } catch (const StateRefused& e) {
    return {"isles: " + slotText(slot_) + " " + quotedPath(file) + " cannot be loaded: " + e.what() +
                "; the game goes on as it was",
            true, view(slot_, "not loaded")};
  }
}

WindowStates::Told WindowStates::choose(int step) {
  slot_ = stepSlot(slot_, step);
  return {"", false, view(slot_, "")};
}

std::vector<WindowStates::Told> WindowStates::finished() {
  std::vector<Done> done;
  {
    const std::lock_guard lock(mutex_);
    // Only the swap is done under the lock. The stat and PNG reads that view() makes below would
    // otherwise hold up the worker.
    done.swap(done_);
  }
  std::vector<Told> told;
  for (const Done& d : done) {
    if (d.failed) {
      // What is on the disk is what the slot holds.
      thumbnails_[static_cast<size_t>(d.slot - 1)].reset();
      told.push_back(
          {"isles: the state could not be saved in " + slotText(d.slot) + " (" + *d.failed + "); the slot is as it was",
           true, view(d.slot, "not saved")});
    } else {
      told.push_back({"isles: state saved in " + slotText(d.slot) + ": " + stateFile(d.slot).string(), false,
                      view(d.slot, "saved")});
    }
  }
  return told;
}

void WindowStates::waitForWrites() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: work() takes a job out before it writes it, and busy_ covers the
  // time in between.
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

// The slot as the disk has it: a state there, when it was written, its thumbnail.
SlotView WindowStates::view(int slot, std::string note) {
  SlotView v;
  v.slot = slot;
  v.note = std::move(note);
  struct stat info {};
  // Asks v.note, since note has just been moved from.
  const bool saving = v.note == "saving";
  if (::stat(stateFile(slot).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    v.filled = true;
    v.savedAt = savedAtText(info.st_mtime);
  }
  // The file may not be there yet, or may be the previous state, so a slot being saved is shown as
  // filled, with the present time.
  if (saving) {
    v.filled = true;
    v.savedAt = savedAtText(static_cast<int64_t>(std::time(nullptr)));
  }
  std::optional<OverlayImage>& thumbnail = thumbnails_[static_cast<size_t>(slot - 1)];
  // Read at the first need and then kept. A PNG that cannot be read leaves the entry empty, so the
  // next view tries again. The worker does not touch thumbnails_, which is why no lock is taken.
  if (v.filled && !thumbnail) {
    ArgbPicture picture;
    std::string why;
    if (readPngFile(thumbnailFile(slot), MaxThumbnailBytes, ThumbnailWidth, ThumbnailHeight, picture, why)) {
      thumbnail = OverlayImage{static_cast<int>(picture.width), static_cast<int>(picture.height), picture.argb};
    }
  }
  if (v.filled && thumbnail) v.thumbnail = *thumbnail;
  return v;
}

// The writes, one after the other, off the game's thread: the state, then its thumbnail
// (a slot whose thumbnail could not be written still holds its state).
void WindowStates::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Reached with an empty queue only when stopping_ is set; with jobs left, stopping waits its
      // turn.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Set under the same lock as the pop, so waitForWrites() cannot see an empty queue and an
      // idle worker between the two.
      busy_ = true;
    }
    Done done{job.slot, std::nullopt};
    try {
      std::error_code ec;
      if (!std::filesystem::is_directory(folder_, ec)) {
        std::filesystem::create_directories(folder_, ec);
        // Only a folder made here is closed to other users; one that was there keeps its
        // permissions.
        if (!ec) std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
      }
      if (ec) {
        done.failed = "its folder " + quotedPath(folder_) + " cannot be made: " + ec.message();
      } else {
        done.failed = replaceStateFile(stateFile(job.slot), encodeState(job.state, owner_));
      }
      if (!done.failed) {
        // Kept in a named string because png holds just a pointer to its bytes until
        // replacePngFile() is done.
        const std::string rgb = thumbnailRgb(job.thumbnail);
        const PngPicture png{PngPicture::Format::Rgb, static_cast<uint32_t>(job.thumbnail.width),
                             static_cast<uint32_t>(job.thumbnail.height), reinterpret_cast<const uint8_t*>(rgb.data()),
                             nullptr};
        std::string why;
        replacePngFile(thumbnailFile(job.slot), png, why);
      }
    } catch (const std::exception& e) {
      // An exception that left the thread would end the program; here it becomes a failed save
      // that finished() reports.
      done.failed = e.what();
    }
    {
      const std::lock_guard lock(mutex_);
      done_.push_back(std::move(done));
      // Cleared together with storing the result, so after waitForWrites() returns, finished()
      // already has it.
      busy_ = false;
    }
    idle_.notify_all();
  }
}

}  // namespace isles
