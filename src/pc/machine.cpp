// SPDX-License-Identifier: MIT
// The machine: clock, interrupt controller, keyboard controller and the VGA registers.
#include <algorithm>

#include "pc/open_file.h"
#include "pc/pc.h"
#include "pc/ports.h"

namespace isles {

namespace {

using ports::CrtcStartHigh;
using ports::CrtcStartLow;
using ports::EndOfInterrupt;
using ports::InterruptController;
using ports::KeyboardData;

constexpr uint64_t NanosPerSecond = 1'000'000'000;
constexpr uint64_t PixelClockHz = 25'175'000;
constexpr uint64_t TimerClockHz = 1'193'182;
constexpr uint64_t TimerDivisor = 65536;

// Ports.
constexpr uint16_t KeyboardStatus = 0x64;
constexpr uint16_t DacWriteIndex = 0x3C8;
constexpr uint16_t DacData = 0x3C9;
constexpr uint16_t CrtcIndex = 0x3D4;
constexpr uint16_t CrtcData = 0x3D5;
constexpr uint16_t InputStatus1 = 0x3DA;

constexpr uint8_t RetraceBit = 0x08;
constexpr uint8_t FloatingBus = 0xFF;

constexpr size_t PictureSize = 64000;

// Where registered routines live in the vector table's address space.
constexpr uint16_t RoutineSegment = 0xF000;

// floor(n * num / den), exactly, for a result below 2^64 and den below 2^32, with 64-bit
// arithmetic only: 128-bit division is a call to a long routine where the machine has no
// such instruction (WebAssembly), and the clock is asked for the time of the next event
// many times a pass. With n = q den + r and num = a den + b, n num / den is
// q num + r a + r b / den, the last product below den^2.
constexpr uint64_t scaleDown(uint64_t n, uint64_t num, uint64_t den) {
  const uint64_t q = n / den, r = n % den;
  return q * num + r * (num / den) + r * (num % den) / den;
}

// End of retrace `frame`: two lines after its start.
uint64_t retraceEnd(uint64_t frame) {
  return scaleDown(frame * timing::FrameClocks + timing::RetraceClocks, NanosPerSecond, PixelClockHz);
}

}  // namespace

namespace timing {

uint64_t retraceStart(uint64_t frame) { return scaleDown(frame, FrameClocks * NanosPerSecond, PixelClockHz); }

uint64_t timerTick(uint64_t tick) { return scaleDown(tick, TimerDivisor * NanosPerSecond, TimerClockHz); }

}  // namespace timing

Pc::Pc(Host& host, std::filesystem::path currentDirectory)
    : host_(host), currentDirectory_(std::move(currentDirectory)) {
  state_.vectors[TimerVector] = registerRoutine([this] { biosTimerHandler(); });
  state_.vectors[KeyboardVector] = registerRoutine([this] { biosKeyboardHandler(); });
}

// --- CPU ---

uint8_t Pc::in(uint16_t port) {
  switch (port) {
    case KeyboardData: {
      const uint8_t value = state_.port60;
      state_.outputBufferFull = false;
      loadKeyboardController();
      return value;
    }
    case KeyboardStatus: return state_.outputBufferFull ? 0x01 : 0x00;
    case CrtcIndex: return state_.crtcIndex;
    case CrtcData: return state_.crtcIndex < state_.crtc.size() ? state_.crtc[state_.crtcIndex] : FloatingBus;
    case InputStatus1: {
      // The bit as it is now; then the wait a polling loop would spend until it changes.
      const bool bit = retraceBit();
      advanceTo(nextRetraceChange());
      return bit ? RetraceBit : 0;
    }
    default: return FloatingBus;
  }
}

void Pc::out(uint16_t port, uint8_t value) {
  switch (port) {
    case InterruptController:
      if (value == EndOfInterrupt) endOfInterrupt();
      break;
    case DacWriteIndex:
      state_.dacWriteIndex = value;
      state_.dacComponent = 0;
      break;
    case DacData:
      state_.dac[size_t{state_.dacWriteIndex} * 3 + state_.dacComponent] = value & 0x3F;
      if (++state_.dacComponent == 3) {
        state_.dacComponent = 0;
        state_.dacWriteIndex = static_cast<uint8_t>(state_.dacWriteIndex + 1);  // wraps at 256
      }
      break;
    case CrtcIndex: state_.crtcIndex = value; break;
    case CrtcData:
      if (state_.crtcIndex < state_.crtc.size()) state_.crtc[state_.crtcIndex] = value;
      break;
    default: break;
  }
}

void Pc::cli() { state_.interruptFlag = false; }

void Pc::sti() {
  state_.interruptFlag = true;
  deliverPending();
}

void Pc::hlt() {
  const uint64_t before = state_.deliveries;
  deliverPending();
  // With interrupts disabled the processor still wakes when the controller raises a line.
  const auto woken = [&] { return state_.deliveries != before || (!state_.interruptFlag && irqRequested()); };
  while (!woken()) runNextEvent();
}

FarPtr Pc::registerRoutine(std::function<void()> routine) {
  routines_.push_back(std::move(routine));
  return FarPtr{static_cast<uint16_t>(routines_.size() - 1), RoutineSegment};
}

// --- clock and events ---

uint64_t Pc::nextEventTime() const {
  return std::min(timing::retraceStart(state_.nextFrame), timing::timerTick(state_.nextTick));
}

void Pc::runNextEvent() {
  const uint64_t t = nextEventTime();
  if (t > state_.now) {
    host_.pace(*this, t);
    state_.now = t;
  }
  // A retrace and a tick at the same instant: the retrace first.
  if (timing::retraceStart(state_.nextFrame) == t) {
    const uint64_t f = state_.nextFrame++;
    state_.lastFrame = f;
    host_.retrace(*this, f);
  } else {
    ++state_.nextTick;
    raise(Irq::Timer);
  }
  deliverPending();
}

void Pc::advanceTo(uint64_t target) {
  while (nextEventTime() <= target) runNextEvent();
  if (target > state_.now) {
    host_.pace(*this, target);
    state_.now = target;
  }
}

bool Pc::retraceBit() const { return state_.lastFrame && state_.now < retraceEnd(*state_.lastFrame); }

uint64_t Pc::nextRetraceChange() const {
  return retraceBit() ? retraceEnd(*state_.lastFrame) : timing::retraceStart(state_.nextFrame);
}

// --- interrupt controller ---

bool Pc::irqRequested() const {
  for (size_t i = 0; i < state_.pending.size(); ++i) {
    if (state_.pending[i] && !state_.inService[i]) return true;
  }
  return false;
}

std::optional<Pc::Irq> Pc::deliverable() const {
  if (!state_.interruptFlag) return std::nullopt;
  // The lower line number outranks: the timer before the keyboard.
  for (size_t i = 0; i < state_.pending.size(); ++i) {
    if (state_.pending[i] && !state_.inService[i]) return static_cast<Irq>(i);
  }
  return std::nullopt;
}

void Pc::deliverPending() {
  while (const auto irq = deliverable()) deliver(*irq);
}

void Pc::deliver(Irq irq) {
  const size_t line = static_cast<size_t>(irq);
  state_.pending[line] = false;
  state_.inService[line] = true;
  ++state_.deliveries;
  const uint8_t vector = irq == Irq::Timer ? TimerVector : KeyboardVector;
  const FarPtr target = state_.vectors[vector];
  // The flags pushed by the interrupt come back with the iret, also when the run is
  // unwound from inside the routine.
  struct Iret {
    bool& flag;
    ~Iret() { flag = true; }
  } iret{state_.interruptFlag};
  state_.interruptFlag = false;
  // A vector that points at no routine of ours behaves as a bare iret.
  if (target.segment == RoutineSegment && target.offset < routines_.size()) {
    routines_[target.offset]();
  }
}

void Pc::endOfInterrupt() {
  // An end of interrupt that names no line ends the highest-priority line in service.
  for (size_t i = 0; i < state_.inService.size(); ++i) {
    if (state_.inService[i]) {
      state_.inService[i] = false;
      break;
    }
  }
  deliverPending();
}

// --- keyboard controller ---

void Pc::loadKeyboardController() {
  if (state_.outputBufferFull || state_.keyQueue.empty()) return;
  state_.port60 = state_.keyQueue.front();
  state_.keyQueue.pop_front();
  state_.outputBufferFull = true;
  raise(Irq::Keyboard);
}

// --- VGA ---

uint16_t Pc::startAddress() const {
  return static_cast<uint16_t>((state_.crtc[CrtcStartHigh] << 8) | state_.crtc[CrtcStartLow]);
}

void Pc::displayedPicture(std::span<uint8_t, 64000> out) const {
  if (state_.videoMode != GraphicsMode) {
    // Text mode shows no picture of video memory.
    std::fill(out.begin(), out.end(), uint8_t{0});
    return;
  }
  // The picture starts four bytes per unit of the start address in, wrapping within the
  // 64 KiB of video memory.
  const size_t start = (size_t{startAddress()} * 4) % VideoMemorySize;
  const size_t first = std::min(PictureSize, VideoMemorySize - start);
  std::copy_n(videoMemory_.begin() + static_cast<std::ptrdiff_t>(start), first, out.begin());
  std::copy_n(videoMemory_.begin(), PictureSize - first, out.begin() + static_cast<std::ptrdiff_t>(first));
}

}  // namespace isles
