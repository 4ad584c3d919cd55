// What SDL does not tell us about an X display: that its connection broke (the server
// ended, or another client killed ours) or that our window was destroyed under us, and
// whether a window manager is there to make a window fullscreen. Without this, Xlib ends
// the whole process at the first such error, before the game can write what it was asked
// to.
#pragma once

#include <SDL.h>

namespace isles {

class X11Watch {
 public:
  // Watches the display of `window` when it is on X11; does nothing on another driver.
  explicit X11Watch(SDL_Window* window);
  ~X11Watch();
  X11Watch(const X11Watch&) = delete;
  X11Watch& operator=(const X11Watch&) = delete;

  // The connection broke or the window is gone: nothing more can be shown.
  bool lost() const;
  // Whether a window manager runs on the display (false when not on X11: the other
  // drivers have one built in).
  bool windowManager() const { return windowManager_; }

 private:
  bool active_ = false;
  bool windowManager_ = true;
};

}  // namespace isles
