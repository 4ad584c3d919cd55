// SPDX-License-Identifier: MIT
#include "host/common/host_headless.h"

#include <algorithm>
#include <utility>

#include "host/common/stop_signal.h"

namespace isles {

HeadlessHost::HeadlessHost(std::vector<ScriptEvent> events, uint64_t frameLimit, RetraceObserver observer,
                           ConsoleSink console)
    : events_(std::move(events)),
      frameLimit_(frameLimit),
      observer_(std::move(observer)),
      console_(std::move(console)) {}

void HeadlessHost::retrace(Pc& pc, uint64_t frame) {
  // Stopped from outside: the run ends as a closed window ends it (once: the game's
  // ending still runs).
  if (!stopped_ && stopSignalled()) {
    stopped_ = true;
    throw RunEnded{RunEnded::Why::WindowClosed};
  }
  if (observer_) observer_(pc, frame);
  if (frame >= frameLimit_) throw RunEnded{RunEnded::Why::FrameLimit};
  // The events of this frame, in script order.
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    pc.pushKeyByte(events_[next_].byte);
    ++next_;
  }
}

void HeadlessHost::resumed(Pc& pc) {
  const uint64_t frame = pc.frame().value_or(0);
  next_ = static_cast<size_t>(std::lower_bound(events_.begin(), events_.end(), frame,
                                               [](const ScriptEvent& e, uint64_t f) { return e.frame < f; }) -
                              events_.begin());
}

void HeadlessHost::consoleText(std::string_view text) {
  if (console_) console_(text);
}

}  // namespace isles
