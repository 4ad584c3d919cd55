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

__extension__ typedef unsigned __int128 Wide;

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

// End of retrace `frame`: two lines after its start.
uint64_t retraceEnd(uint64_t frame) {
  const Wide clocks = Wide{frame} * timing::FrameClocks + timing::RetraceClocks;
  return static_cast<uint64_t>(clocks * NanosPerSecond / PixelClockHz);
}

}  // namespace

namespace timing {

uint64_t retraceStart(uint64_t frame) {
  return static_cast<uint64_t>(Wide{frame} * FrameClocks * NanosPerSecond / PixelClockHz);
}

uint64_t timerTick(uint64_t tick) {
  return static_cast<uint64_t>(Wide{tick} * TimerDivisor * NanosPerSecond / TimerClockHz);
}

}  // namespace timing

Pc::Pc(Host& host, std::filesystem::path currentDirectory)
    : host_(host), currentDirectory_(std::move(currentDirectory)) {
  vectors_[TimerVector] = registerRoutine([this] { biosTimerHandler(); });
  vectors_[KeyboardVector] = registerRoutine([this] { biosKeyboardHandler(); });
}

// --- CPU ---

uint8_t Pc::in(uint16_t port) {
  switch (port) {
    case KeyboardData: {
      const uint8_t value = port60_;
      outputBufferFull_ = false;
      loadKeyboardController();
      return value;
    }
    case KeyboardStatus: return outputBufferFull_ ? 0x01 : 0x00;
    case CrtcIndex: return crtcIndex_;
    case CrtcData: return crtcIndex_ < crtc_.size() ? crtc_[crtcIndex_] : FloatingBus;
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
      dacWriteIndex_ = value;
      dacComponent_ = 0;
      break;
    case DacData:
      dac_[size_t{dacWriteIndex_} * 3 + dacComponent_] = value & 0x3F;
      if (++dacComponent_ == 3) {
        dacComponent_ = 0;
        dacWriteIndex_ = static_cast<uint8_t>(dacWriteIndex_ + 1);  // wraps at 256
      }
      break;
    case CrtcIndex: crtcIndex_ = value; break;
    case CrtcData:
      if (crtcIndex_ < crtc_.size()) crtc_[crtcIndex_] = value;
      break;
    default: break;
  }
}

void Pc::cli() { interruptFlag_ = false; }

void Pc::sti() {
  interruptFlag_ = true;
  deliverPending();
}

void Pc::hlt() {
  const uint64_t before = deliveries_;
  deliverPending();
  // With interrupts disabled the processor still wakes when the controller raises a line.
  const auto woken = [&] { return deliveries_ != before || (!interruptFlag_ && irqRequested()); };
  while (!woken()) runNextEvent();
}

FarPtr Pc::registerRoutine(std::function<void()> routine) {
  routines_.push_back(std::move(routine));
  return FarPtr{static_cast<uint16_t>(routines_.size() - 1), RoutineSegment};
}

// --- clock and events ---

uint64_t Pc::nextEventTime() const { return std::min(timing::retraceStart(nextFrame_), timing::timerTick(nextTick_)); }

void Pc::runNextEvent() {
  const uint64_t t = nextEventTime();
  if (t > now_) {
    host_.pace(*this, t);
    now_ = t;
  }
  // A retrace and a tick at the same instant: the retrace first.
  if (timing::retraceStart(nextFrame_) == t) {
    const uint64_t f = nextFrame_++;
    lastFrame_ = f;
    host_.retrace(*this, f);
  } else {
    ++nextTick_;
    raise(Irq::Timer);
  }
  deliverPending();
}

void Pc::advanceTo(uint64_t target) {
  while (nextEventTime() <= target) runNextEvent();
  if (target > now_) {
    host_.pace(*this, target);
    now_ = target;
  }
}

bool Pc::retraceBit() const { return lastFrame_ && now_ < retraceEnd(*lastFrame_); }

uint64_t Pc::nextRetraceChange() const {
  return retraceBit() ? retraceEnd(*lastFrame_) : timing::retraceStart(nextFrame_);
}

// --- interrupt controller ---

bool Pc::irqRequested() const {
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i] && !inService_[i]) return true;
  }
  return false;
}

std::optional<Pc::Irq> Pc::deliverable() const {
  if (!interruptFlag_) return std::nullopt;
  // The lower line number outranks: the timer before the keyboard.
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i] && !inService_[i]) return static_cast<Irq>(i);
  }
  return std::nullopt;
}

void Pc::deliverPending() {
  while (const auto irq = deliverable()) deliver(*irq);
}

void Pc::deliver(Irq irq) {
  const size_t line = static_cast<size_t>(irq);
  pending_[line] = false;
  inService_[line] = true;
  ++deliveries_;
  const uint8_t vector = irq == Irq::Timer ? TimerVector : KeyboardVector;
  const FarPtr target = vectors_[vector];
  // The flags pushed by the interrupt come back with the iret, also when the run is
  // unwound from inside the routine.
  struct Iret {
    bool& flag;
    ~Iret() { flag = true; }
  } iret{interruptFlag_};
  interruptFlag_ = false;
  // A vector that points at no routine of ours behaves as a bare iret.
  if (target.segment == RoutineSegment && target.offset < routines_.size()) {
    routines_[target.offset]();
  }
}

void Pc::endOfInterrupt() {
  // An end of interrupt that names no line ends the highest-priority line in service.
  for (size_t i = 0; i < inService_.size(); ++i) {
    if (inService_[i]) {
      inService_[i] = false;
      break;
    }
  }
  deliverPending();
}

// --- keyboard controller ---

void Pc::loadKeyboardController() {
  if (outputBufferFull_ || keyQueue_.empty()) return;
  port60_ = keyQueue_.front();
  keyQueue_.pop_front();
  outputBufferFull_ = true;
  raise(Irq::Keyboard);
}

// --- VGA ---

uint16_t Pc::startAddress() const { return static_cast<uint16_t>((crtc_[CrtcStartHigh] << 8) | crtc_[CrtcStartLow]); }

void Pc::displayedPicture(std::span<uint8_t, 64000> out) const {
  if (videoMode_ != GraphicsMode) {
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
