// SPDX-License-Identifier: MIT
// What SDL does not tell us about an X display: that its connection broke (the server
// ended, or another client killed ours) or that our window was destroyed under us, and
// whether a window manager is there to make a window fullscreen. Without this, Xlib ends
// the whole process at the first such error, before the game can write what it was asked
// to. And a way to sleep until the server has something for us, so that the window is
// asked for its events when they come rather than at every retrace.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>

// Xlib's own type, so that this header does not bring in Xlib's macros.
struct _XDisplay;
using Display = _XDisplay;

namespace isles {

class X11Watch {
 public:
  // Called before SDL opens an X display. Until watch() is called, a display that goes
  // away ends the program there and then, with `goneText` on standard error and exit code
  // 2, as a display that is not there does: nothing of the game has run. Xlib would end it
  // with its own two lines and exit code 1. False when Xlib is not to be had.
  static bool guardSetUp(const char* goneText);

  // Watches the display of `window` when it is on X11; does nothing on another driver.
  explicit X11Watch(SDL_Window* window);
  ~X11Watch();
  X11Watch(const X11Watch&) = delete;
  X11Watch& operator=(const X11Watch&) = delete;

  // The window is set up: from now on a display that goes away is only noted (lost()), for
  // the game to end as a closed window ends it.
  void watch();

  // The window manager is asked to put the window's own top-left corner, not its frame's,
  // where the window is made or moved to, so that a place remembered from
  // SDL_GetWindowPosition opens there again instead of a frame's height lower at every
  // start. Called before the window is first shown; it holds for as long as the window.
  void placeExactly();

  // The frame the window manager has put around the window, once it has said (none
  // without one).
  struct Frame {
    int left = 0, right = 0, top = 0, bottom = 0;
  };
  std::optional<Frame> frame() const;
  // Moves the window's own top-left corner to x, y (after placeExactly()).
  void moveTo(int x, int y);

  // The connection broke or the window is gone: nothing more can be shown.
  bool lost() const;
  // Whether a window manager runs on the display (false when not on X11: the other
  // drivers have one built in).
  bool windowManager() const { return windowManager_; }

  // Whether waitForEvents() can be used: on X11, while the connection lasts.
  bool canWait() const;
  // Sleeps until the server has sent something (events for SDL to read), a signal comes
  // or `deadline` passes; false only once the deadline has passed. `spoke`: whether the
  // program has talked to the server since SDL last read its events; Xlib may then hold
  // events it read with a reply, and requests may still be buffered.
  bool waitForEvents(std::chrono::steady_clock::time_point deadline, bool spoke);

 private:
  bool active_ = false;
  unsigned long window_ = 0;
  bool windowManager_ = true;
  Display* display_ = nullptr;
  int connection_ = -1;  // the file descriptor of the connection to the server
};

}  // namespace isles
