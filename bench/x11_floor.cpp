// SPDX-License-Identifier: MIT
// isles_x11_floor: the least a client can do on an X display, for the window's figures to
// be set against in the same run.
//
//   isles_x11_floor shm WIDTH HEIGHT SECONDS   a WIDTH x HEIGHT window at the top left whose
//                                              every pixel changes 70.086 times a second: the
//                                              image written whole, then put through MIT-SHM
//                                              and waited for (XSync), as one image must be
//                                              before it is written again
//   isles_x11_floor idle SECONDS               wakes 70.086 times a second and does nothing
//
// The pace is that of the game's retraces, each frame due at a time of its own from the
// start (clock_nanosleep to an absolute time), so that a late frame does not move the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double RetraceHz = 25'175'000.0 / (800 * 449);

timespec plus(timespec t, int64_t ns) {
  ns += t.tv_nsec;
  t.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
  t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  return t;
}

// Calls `frame(i)` at each retrace's time for `seconds`.
template <typename Frame>
void paced(double seconds, Frame frame) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const auto frames = static_cast<int64_t>(seconds * RetraceHz);
  for (int64_t i = 1; i <= frames; ++i) {
    const timespec due = plus(start, static_cast<int64_t>(static_cast<double>(i) * 1e9 / RetraceHz));
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
    }
    frame(i);
  }
}

int fail(const char* what) {
  std::fprintf(stderr, "isles_x11_floor: %s\n", what);
  return 1;
}

int shm(int width, int height, double seconds) {
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) return fail("no display");
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (XShmQueryVersion(display, &major, &minor, &pixmaps) == 0) return fail("no MIT-SHM on the display");
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // placed where it is asked to be, as on a bare server
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWEventMask, &attributes);
  XMapWindow(display, window);
  for (XEvent e{}; e.type != MapNotify;) XNextEvent(display, &e);
  const GC gc = XCreateGC(display, window, 0, nullptr);

  XShmSegmentInfo info{};
  XImage* const image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                        nullptr, &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr || image->bits_per_pixel != 32) return fail("no 32-bit shared image");
  info.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height), IPC_CREAT | 0600);
  if (info.shmid < 0) return fail("no shared memory");
  void* const memory = shmat(info.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) return fail("the shared memory cannot be attached");
  info.shmaddr = image->data = static_cast<char*>(memory);
  info.readOnly = False;
  if (XShmAttach(display, &info) == 0) return fail("the server cannot attach the image");
  XSync(display, False);
  shmctl(info.shmid, IPC_RMID, nullptr);  // gone once both sides let go

  auto* const pixels = reinterpret_cast<uint32_t*>(image->data);
  const size_t count = static_cast<size_t>(image->bytes_per_line / 4) * static_cast<size_t>(height);
  paced(seconds, [&](int64_t i) {
    const auto value = static_cast<uint32_t>(i * 0x010305);
    for (size_t p = 0; p < count; ++p) pixels[p] = value;
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                 False);
    XSync(display, False);
  });
  XShmDetach(display, &info);
  shmdt(info.shmaddr);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "shm" && argc == 5) return shm(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
  if (mode == "idle" && argc == 3) {
    paced(std::atof(argv[2]), [](int64_t) {});
    return 0;
  }
  std::fprintf(stderr, "usage: isles_x11_floor shm WIDTH HEIGHT SECONDS | idle SECONDS\n");
  return 2;
}
