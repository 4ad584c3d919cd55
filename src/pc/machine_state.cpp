// SPDX-License-Identifier: MIT
// The machine's state as a value: read out, checked, and put back.
#include <stdexcept>

#include "pc/open_file.h"
#include "pc/pc.h"

namespace isles {

namespace {
// Far more than a host ever has waiting at once (it pushes a few bytes a retrace), and
// more console text than any program of this machine writes.
constexpr size_t MaxKeyQueue = size_t{1} << 16;
constexpr size_t MaxConsole = size_t{1} << 20;
constexpr uint8_t TextMode = 0x03;
}  // namespace

std::optional<std::string> unsoundPcState(const PcState& s) {
  if (s.nextFrame == 0 ? s.lastFrame.has_value() : s.lastFrame != s.nextFrame - 1) {
    return "the last retrace is not the one before the next";
  }
  if (s.nextTick == 0) return "the timer has no next tick";
  // Time stands between the events that have run and those to come.
  if (s.lastFrame && s.now < timing::retraceStart(*s.lastFrame)) return "the clock is before the last retrace";
  if (s.now > timing::retraceStart(s.nextFrame)) return "the clock is past the next retrace";
  if (s.nextTick > 1 && s.now < timing::timerTick(s.nextTick - 1)) return "the clock is before the last timer tick";
  if (s.now > timing::timerTick(s.nextTick)) return "the clock is past the next timer tick";
  if (s.dacComponent >= 3) return "the DAC's component index is past blue";
  if (s.videoMode != GraphicsMode && s.videoMode != TextMode) return "the video mode is not one the machine has";
  if (s.biosKeyHead >= s.biosKeys.size() || s.biosKeyCount > s.biosKeys.size()) {
    return "the BIOS key buffer is past its size";
  }
  if (s.keyQueue.size() > MaxKeyQueue) return "too many key bytes are waiting";
  if (s.console.size() > MaxConsole) return "the console text is too long";
  return std::nullopt;
}

PcState Pc::state() const { return state_; }

void Pc::restore(const PcState& s) {
  if (const std::optional<std::string> why = unsoundPcState(s)) throw std::invalid_argument(*why);
  // A file open is a file of the host's; no moment of the machine can give it back.
  if (openFiles() != 0) throw std::invalid_argument("a file is open");
  state_ = s;
}

size_t Pc::openFiles() const {
  size_t n = 0;
  for (const auto& f : files_) n += f ? 1 : 0;
  return n;
}

}  // namespace isles
