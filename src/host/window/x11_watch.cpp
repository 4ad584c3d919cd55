// SPDX-License-Identifier: MIT
#include "host/window/x11_watch.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <cerrno>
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

  void* library = nullptr;
  SetErrorHandler setErrorHandler = nullptr;
  SetIOErrorHandler setIOErrorHandler = nullptr;
  SetIOErrorExitHandler setIOErrorExitHandler = nullptr;
  InternAtom internAtom = nullptr;
  GetWindowProperty getWindowProperty = nullptr;
  Free free = nullptr;
  EventsQueued eventsQueued = nullptr;

  bool load() {
    library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return false;
    setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(library, "XSetErrorHandler"));
    setIOErrorHandler = reinterpret_cast<SetIOErrorHandler>(dlsym(library, "XSetIOErrorHandler"));
    setIOErrorExitHandler = reinterpret_cast<SetIOErrorExitHandler>(dlsym(library, "XSetIOErrorExitHandler"));
    internAtom = reinterpret_cast<InternAtom>(dlsym(library, "XInternAtom"));
    getWindowProperty = reinterpret_cast<GetWindowProperty>(dlsym(library, "XGetWindowProperty"));
    free = reinterpret_cast<Free>(dlsym(library, "XFree"));
    eventsQueued = reinterpret_cast<EventsQueued>(dlsym(library, "XEventsQueued"));
    return setErrorHandler != nullptr && setIOErrorHandler != nullptr;
  }
};

// Xlib's handlers are plain functions: what they learn is kept here. There is one window.
volatile bool displayLost = false;
Window watchedWindow = 0;

int onError(Display*, XErrorEvent* error) {
  // A window destroyed by another client: every request on it fails from now on. Other
  // errors (a refused focus, a property that vanished) are not worth ending the game for.
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == watchedWindow) {
    displayLost = true;
  }
  return 0;
}

int onIOError(Display*) {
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

X11Watch::X11Watch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  if (!xlib.load()) return;
  Display* const display = info.info.x11.display;
  displayLost = false;
  watchedWindow = info.info.x11.window;
  xlib.setErrorHandler(onError);
  xlib.setIOErrorHandler(onIOError);
  if (xlib.setIOErrorExitHandler != nullptr) xlib.setIOErrorExitHandler(display, onIOErrorExit, nullptr);
  windowManager_ = hasWindowManager(xlib, display);
  display_ = display;
  connection_ = ConnectionNumber(display);
  active_ = true;
}

X11Watch::~X11Watch() {
  if (!active_) return;
  // The handlers stay while SDL closes the display: a dead connection reports again then.
  watchedWindow = 0;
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
