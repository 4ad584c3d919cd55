// SPDX-License-Identifier: MIT
// The remembered window (window.toml in the player's state folder): where the window was,
// how large, and whether it was fullscreen, to open it there again; with it what the
// settings said of the window then, so that a setting changed since wins over the memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "host/common/live_host.h"

namespace isles {

// What the settings file said of the window's size and fullscreen (unset: nothing).
struct WindowBasis {
  std::optional<int> scale;
  std::optional<bool> fullscreen;
  friend bool operator==(const WindowBasis&, const WindowBasis&) = default;
};

struct RememberedWindow {
  WindowPlace place;  // x, y: the window's own top-left corner, inside any frame a window manager adds
  WindowBasis basis;
  friend bool operator==(const RememberedWindow&, const RememberedWindow&) = default;
};

// The remembered window, or nullopt when there is none or it cannot be read (a number out
// of range, a line missing). A file without the settings it came from has an empty basis.
std::optional<RememberedWindow> readWindowPlace(const std::filesystem::path& file);
// Replaces the file as a whole (a new file renamed over the old), making its folder.
bool writeWindowPlace(const std::filesystem::path& file, const RememberedWindow& remembered);

// How the window opens: from the command line, the settings and the remembered window.
struct WindowStart {
  int scale = 3;
  bool fullscreen = false;  // asked for on the command line, or by the settings with no memory
  std::optional<WindowPlace> place;
  friend bool operator==(const WindowStart&, const WindowStart&) = default;
};
// The command line wins over the memory and the memory over the settings, unless the
// settings changed since the window was remembered: then they win. What the command line or
// the settings do not change of the memory stays (the place when the size changes).
WindowStart windowStart(std::optional<int> commandScale, bool commandFullscreen, const WindowBasis& settings,
                        const std::optional<RememberedWindow>& remembered);

// When the window's place is written: once the window has stood still for a while after a
// change (a move is many changes in a row), and at the end; never when it is what was
// written last.
class PlaceKeeper {
 public:
  // Half a second of retraces.
  static constexpr uint64_t SettleFrames = 35;

  explicit PlaceKeeper(std::optional<WindowPlace> written = std::nullopt) : written_(written) {}
  // The window moved, or changed its size or fullscreen, at retrace `frame`.
  void changed(uint64_t frame) { changedAt_ = frame; }
  // Whether a change waits to be written.
  bool waiting() const { return changedAt_.has_value(); }
  // Whether it waits and the window has stood still since for SettleFrames.
  bool settled(uint64_t frame) const { return changedAt_ && frame >= *changedAt_ + SettleFrames; }
  // The place as it is now: true when it is to be written. The wait ends either way.
  bool take(const WindowPlace& place);

 private:
  std::optional<WindowPlace> written_;
  std::optional<uint64_t> changedAt_;
};

}  // namespace isles
