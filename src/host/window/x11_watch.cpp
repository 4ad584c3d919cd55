// SPDX-License-Identifier: MIT
#include "host/window/x11_watch.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace isles {

namespace {

// SDL loads Xlib itself; we take the few functions we need from the library it loaded,
// so that the program does not link against X11 and runs on Wayland without it.
struct Xlib {
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
  using SetIOErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                    unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  using EventsQueued = int (*)(Display*, int);
  using AllocSizeHints = XSizeHints* (*)();
  using GetWMNormalHints = Status (*)(Display*, Window, XSizeHints*, long*);
  using SetWMNormalHints = void (*)(Display*, Window, XSizeHints*);
  using MoveWindow = int (*)(Display*, Window, int, int);
  using Flush = int (*)(Display*);

  void* library = nullptr;
  SetErrorHandler setErrorHandler = nullptr;
  SetIOErrorHandler setIOErrorHandler = nullptr;
  SetIOErrorExitHandler setIOErrorExitHandler = nullptr;
  InternAtom internAtom = nullptr;
  GetWindowProperty getWindowProperty = nullptr;
  Free free = nullptr;
  EventsQueued eventsQueued = nullptr;
  AllocSizeHints allocSizeHints = nullptr;
  GetWMNormalHints getWMNormalHints = nullptr;
  SetWMNormalHints setWMNormalHints = nullptr;
  MoveWindow moveWindow = nullptr;
  Flush flush = nullptr;

  // `alreadyLoaded`: only if SDL has loaded it.
  bool load(bool alreadyLoaded) {
    if (library != nullptr) return true;
    library = dlopen("libX11.so.6", RTLD_LAZY | (alreadyLoaded ? RTLD_NOLOAD : 0));
    if (library == nullptr) return false;
    setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(library, "XSetErrorHandler"));
    setIOErrorHandler = reinterpret_cast<SetIOErrorHandler>(dlsym(library, "XSetIOErrorHandler"));
    setIOErrorExitHandler = reinterpret_cast<SetIOErrorExitHandler>(dlsym(library, "XSetIOErrorExitHandler"));
    internAtom = reinterpret_cast<InternAtom>(dlsym(library, "XInternAtom"));
    getWindowProperty = reinterpret_cast<GetWindowProperty>(dlsym(library, "XGetWindowProperty"));
    free = reinterpret_cast<Free>(dlsym(library, "XFree"));
    eventsQueued = reinterpret_cast<EventsQueued>(dlsym(library, "XEventsQueued"));
    allocSizeHints = reinterpret_cast<AllocSizeHints>(dlsym(library, "XAllocSizeHints"));
    getWMNormalHints = reinterpret_cast<GetWMNormalHints>(dlsym(library, "XGetWMNormalHints"));
    setWMNormalHints = reinterpret_cast<SetWMNormalHints>(dlsym(library, "XSetWMNormalHints"));
    moveWindow = reinterpret_cast<MoveWindow>(dlsym(library, "XMoveWindow"));
    flush = reinterpret_cast<Flush>(dlsym(library, "XFlush"));
    return setErrorHandler != nullptr && setIOErrorHandler != nullptr;
  }
};

// Xlib's handlers are plain functions: what they learn is kept here. There is one window.
volatile bool displayLost = false;
Window watchedWindow = 0;
// While the window is set up, a display that goes away ends the program with this line.
const char* setUpGoneText = nullptr;

int onError(Display*, XErrorEvent* error) {
  // A window destroyed by another client: every request on it fails from now on. Other
  // errors (a refused focus, a property that vanished) are not worth ending the game for.
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == watchedWindow) {
    displayLost = true;
  }
  return 0;
}

int onIOError(Display*) {
  if (setUpGoneText != nullptr) {
    // Halfway through SDL's setting up there is no way back to the program, and nothing
    // of the game to keep: end as a display that is not there ends it.
    std::fflush(nullptr);
    const size_t length = std::strlen(setUpGoneText);
    if (::write(STDERR_FILENO, setUpGoneText, length) == static_cast<ssize_t>(length)) {
      (void)!::write(STDERR_FILENO, "\n", 1);
    }
    std::_Exit(2);
  }
  displayLost = true;
  return 0;
}

// Returning from here keeps the process alive; Xlib marks the display dead, so the calls
// SDL still makes on it return at once.
void onIOErrorExit(Display*, void*) { displayLost = true; }

bool hasWindowManager(const Xlib& x, Display* display) {
  if (x.internAtom == nullptr || x.getWindowProperty == nullptr || x.free == nullptr) return true;
  const Atom check = x.internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = x.getWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                         &format, &items, &after, &data);
  const bool found = status == Success && type == XA_WINDOW && items == 1;
  if (data != nullptr) x.free(data);
  return found;
}

Xlib xlib;

}  // namespace

bool X11Watch::guardSetUp(const char* goneText) {
  if (!xlib.load(false)) return false;
  setUpGoneText = goneText;
  // Xlib's default for an error would end the program too; SDL hands on to these the
  // errors it does not expect itself.
  xlib.setErrorHandler(onError);
  xlib.setIOErrorHandler(onIOError);
  return true;
}

X11Watch::X11Watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  if (!xlib.load(true)) return;
  Display* const display = info.info.x11.display;
  displayLost = false;
  watchedWindow = info.info.x11.window;
  xlib.setErrorHandler(onError);
  xlib.setIOErrorHandler(onIOError);
  if (xlib.setIOErrorExitHandler != nullptr) xlib.setIOErrorExitHandler(display, onIOErrorExit, nullptr);
  windowManager_ = hasWindowManager(xlib, display);
  display_ = display;
  window_ = info.info.x11.window;
  connection_ = ConnectionNumber(display);
  active_ = true;
}

X11Watch::~X11Watch() {
  if (!active_) return;
  // The handlers stay while SDL closes the display: a dead connection reports again then.
  watchedWindow = 0;
}

void X11Watch::watch() { setUpGoneText = nullptr; }

void X11Watch::placeExactly() {
  if (!active_ || xlib.free == nullptr || xlib.allocSizeHints == nullptr || xlib.getWMNormalHints == nullptr ||
      xlib.setWMNormalHints == nullptr) {
    return;
  }
  XSizeHints* const hints = xlib.allocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (xlib.getWMNormalHints(display_, window_, hints, &supplied) == 0) hints->flags = 0;
  hints->flags |= PWinGravity;
  hints->win_gravity = StaticGravity;
  xlib.setWMNormalHints(display_, window_, hints);
  xlib.free(hints);
}

std::optional<X11Watch::Frame> X11Watch::frame() const {
  if (!active_ || displayLost || xlib.internAtom == nullptr || xlib.getWindowProperty == nullptr ||
      xlib.free == nullptr) {
    return std::nullopt;
  }
  const Atom extents = xlib.internAtom(display_, "_NET_FRAME_EXTENTS", True);
  if (extents == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = xlib.getWindowProperty(display_, window_, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                            &items, &after, &data);
  std::optional<Frame> out;
  if (status == Success && type == XA_CARDINAL && format == 32 && items == 4 && data != nullptr) {
    // Format 32 comes as longs; a window manager's frame is a few pixels, and a value
    // beyond that is not one.
    const auto* v = reinterpret_cast<const long*>(data);
    const auto side = [&](int i) { return static_cast<int>(std::clamp(v[i], 0L, 1024L)); };
    out = Frame{side(0), side(1), side(2), side(3)};
  }
  if (data != nullptr) xlib.free(data);
  return out;
}

// With the gravity placeExactly() gives, the window manager moves the window's own corner
// there, its frame around it.
void X11Watch::moveTo(int x, int y) {
  if (!active_ || displayLost || xlib.moveWindow == nullptr || xlib.flush == nullptr) return;
  xlib.moveWindow(display_, window_, x, y);
  xlib.flush(display_);
}

bool X11Watch::lost() const { return active_ && displayLost; }

bool X11Watch::canWait() const { return active_ && !displayLost && xlib.eventsQueued != nullptr && connection_ >= 0; }

bool X11Watch::waitForEvents(std::chrono::steady_clock::time_point deadline, bool spoke) {
  // Events Xlib has read already would not wake the poll: they are SDL's to read now.
  // Looking for them in all of Xlib's queues, and sending what is buffered, takes system
  // calls: only after talking to the server.
  if (xlib.eventsQueued(display_, spoke ? QueuedAfterFlush : QueuedAlready) > 0) return true;
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= decltype(left)::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    pollfd connection{connection_, POLLIN, 0};
    const int ready = ppoll(&connection, 1, &timeout, nullptr);
    if (ready == 0) return false;
    if (ready > 0) {
      // A broken connection stays readable: SDL's read tells Xlib, and us, once; from
      // then on there is nothing to wait for.
      if ((connection.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) connection_ = -1;
      return true;
    }
    if (errno == EINTR) return true;  // a signal: SDL makes some of them events (a quit)
    // Whatever else went wrong, the pace must not: the deadline is slept to as before.
    connection_ = -1;
    std::this_thread::sleep_until(deadline);
    return false;
  }
}

}  // namespace isles
