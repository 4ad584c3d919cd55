// SPDX-License-Identifier: MIT
// The host without a window: virtual time runs as fast as the program lets it, the key
// bytes come from a script, and the run ends when a given retrace begins.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "host/common/input_script.h"
#include "pc/pc.h"

namespace isles {

// Called at the start of every retrace, before its key bytes are pushed (for the trace).
using RetraceObserver = std::function<void(const Pc& pc, uint64_t frame)>;
// Where the text of DOS function 09h goes.
using ConsoleSink = std::function<void(std::string_view text)>;

class HeadlessHost final : public Host {
 public:
  // Ends the run (RunEnded{FrameLimit}) when retrace `frameLimit` begins.
  HeadlessHost(std::vector<ScriptEvent> events, uint64_t frameLimit, RetraceObserver observer = {},
               ConsoleSink console = {});

  void retrace(Pc& pc, uint64_t frame) override;
  void consoleText(std::string_view text) override;
  // The script goes on from the frame the run is brought to, earlier or later.
  void resumed(Pc& pc) override;

  uint64_t frameLimit() const { return frameLimit_; }

 private:
  std::vector<ScriptEvent> events_;
  size_t next_ = 0;
  bool stopped_ = false;  // a stop signal ended the run
  uint64_t frameLimit_;
  RetraceObserver observer_;
  ConsoleSink console_;
};

}  // namespace isles
