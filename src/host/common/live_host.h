// What a host that plays to a person is given and reports (the window, and any other
// that paces the game to real time), so that the run can be set up without knowing
// which one it is: the hosts are chosen at link time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "pc/pc.h"

namespace isles {

struct WindowOptions {
  int scale = 3;  // initial window size: 320 * scale x 240 * scale
  bool fullscreen = false;
  bool integerScaling = false;
};

// No window can be opened; what() is the one sentence to show the user.
struct NoDisplay : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct WindowStats {
  uint64_t retraces = 0;
  uint64_t framesPresented = 0;  // retraces that put a picture on the window: an unchanged one is not put again
  double seconds = 0;  // wall time from the first retrace to the last
};

struct LiveHostSetup {
  WindowOptions window;
  std::vector<ScriptEvent> scripted;     // a script or demo played in the window
  std::optional<uint64_t> frameLimit;    // RunEnded{FrameLimit} when this retrace begins
  RetraceObserver observer;
  ConsoleSink console;
  std::ostream* record = nullptr;        // one demo line per byte pushed
};

class LiveHost : public Host {
 public:
  virtual WindowStats stats() const = 0;
};

// Makes the live host; throws NoDisplay when it cannot be shown.
using LiveHostFactory = std::function<std::unique_ptr<LiveHost>(LiveHostSetup)>;

}  // namespace isles
