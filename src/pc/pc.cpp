// The PC model: clock, interrupt controller, keyboard controller, VGA registers, and the
// BIOS and DOS services the game calls.
#include "pc/pc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace isles {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr uint64_t NanosPerSecond = 1'000'000'000;
constexpr uint64_t PixelClockHz = 25'175'000;
constexpr uint64_t TimerClockHz = 1'193'182;
constexpr uint64_t TimerDivisor = 65536;

// Ports.
constexpr uint16_t InterruptController = 0x20;
constexpr uint16_t KeyboardData = 0x60;
constexpr uint16_t KeyboardStatus = 0x64;
constexpr uint16_t DacWriteIndex = 0x3C8;
constexpr uint16_t DacData = 0x3C9;
constexpr uint16_t CrtcIndex = 0x3D4;
constexpr uint16_t CrtcData = 0x3D5;
constexpr uint16_t InputStatus1 = 0x3DA;

constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint8_t RetraceBit = 0x08;
constexpr uint8_t FloatingBus = 0xFF;
constexpr uint8_t CrtcStartHigh = 0x0C;
constexpr uint8_t CrtcStartLow = 0x0D;

constexpr uint8_t TextMode = 0x03;
constexpr size_t PictureSize = 64000;

// Where registered routines live in the vector table's address space.
constexpr uint16_t RoutineSegment = 0xF000;

constexpr uint16_t FirstHandle = 5;

// End of retrace `frame`: two lines after its start.
uint64_t retraceEnd(uint64_t frame) {
  const Wide clocks = Wide{frame} * timing::FrameClocks + timing::RetraceClocks;
  return static_cast<uint64_t>(clocks * NanosPerSecond / PixelClockHz);
}

// --- the BIOS keyboard translation, US layout ---

constexpr uint8_t ExtendedPrefix = 0xE0;
constexpr uint8_t BreakBit = 0x80;
constexpr uint8_t LeftShift = 0x2A;
constexpr uint8_t RightShift = 0x36;

struct KeyTable {
  std::array<uint8_t, 0x3A> normal{};
  std::array<uint8_t, 0x3A> shifted{};
};

constexpr KeyTable makeKeyTable() {
  KeyTable t;
  const auto row = [&t](uint8_t first, std::string_view normal, std::string_view shifted) {
    for (size_t i = 0; i < normal.size(); ++i) {
      t.normal[first + i] = static_cast<uint8_t>(normal[i]);
      t.shifted[first + i] = static_cast<uint8_t>(shifted[i]);
    }
  };
  row(0x01, "\x1B", "\x1B");
  row(0x02, "1234567890-=\b\t", "!@#$%^&*()_+\b\t");
  row(0x10, "qwertyuiop[]\r", "QWERTYUIOP{}\r");
  row(0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~");
  row(0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?");
  row(0x37, "*", "*");
  row(0x39, " ", " ");
  return t;
}

constexpr KeyTable Keys = makeKeyTable();

// Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete: on the keypad, or
// with the 0xE0 prefix in the separate cursor block.
bool isCursorKey(uint8_t scan) {
  return (scan >= 0x47 && scan <= 0x49) || scan == 0x4B || scan == 0x4D || (scan >= 0x4F && scan <= 0x53);
}

bool isFunctionKey(uint8_t scan) { return (scan >= 0x3B && scan <= 0x44) || scan == 0x57 || scan == 0x58; }

// The buffer entry a make code gives: character code in the low byte, scan code in the high
// byte; a key without a character has character code 0. Modifiers and unknown codes give none.
std::optional<uint16_t> translateMake(uint8_t scan, bool extended, bool shift) {
  const auto entry = [scan](uint8_t character) { return static_cast<uint16_t>((scan << 8) | character); };
  if (extended) {
    if (scan == 0x1C) return entry('\r');  // keypad Enter
    if (scan == 0x35) return entry('/');   // keypad slash
    if (isCursorKey(scan)) return entry(0);
    return std::nullopt;  // right Ctrl and Alt, the keyboard's fake shifts
  }
  if (scan < Keys.normal.size()) {
    const uint8_t character = shift ? Keys.shifted[scan] : Keys.normal[scan];
    if (character != 0) return entry(character);
  }
  if (scan == 0x4A) return entry('-');  // keypad minus
  if (scan == 0x4E) return entry('+');  // keypad plus
  if (isCursorKey(scan) || isFunctionKey(scan)) return entry(0);
  return std::nullopt;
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

struct Pc::OpenFile {
  int fd = -1;
  bool created = false;  // written to `temporary`, which replaces `target` on close
  bool failed = false;   // a write failed or came up short: the close discards it
  std::filesystem::path temporary;
  std::filesystem::path target;
};

Pc::Pc(Host& host, std::filesystem::path currentDirectory)
    : host_(host), currentDirectory_(std::move(currentDirectory)) {
  vectors_[TimerVector] = registerRoutine([this] { biosTimerHandler(); });
  vectors_[KeyboardVector] = registerRoutine([this] { biosKeyboardHandler(); });
}

Pc::~Pc() {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i]) discard(static_cast<uint16_t>(FirstHandle + i));
  }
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

// --- BIOS ---

void Pc::biosSetMode(uint8_t mode) {
  if (mode != GraphicsMode && mode != TextMode) return;  // no other mode is modelled
  videoMode_ = mode;
  crtc_[CrtcStartHigh] = 0;
  crtc_[CrtcStartLow] = 0;
  if (mode == GraphicsMode) videoMemory_.fill(0);
}

void Pc::biosTimerHandler() {
  ++biosTicks_;
  out(InterruptController, EndOfInterrupt);
}

void Pc::biosKeyboardHandler() {
  const uint8_t code = in(KeyboardData);
  if (code == ExtendedPrefix) {
    extendedPrefix_ = true;
  } else {
    const bool extended = extendedPrefix_;
    extendedPrefix_ = false;
    const uint8_t scan = code & static_cast<uint8_t>(~BreakBit);
    const bool released = (code & BreakBit) != 0;
    // With the prefix, 0x2A and 0x36 are the keyboard's fake shifts around cursor keys.
    if (!extended && (scan == LeftShift || scan == RightShift)) {
      (scan == LeftShift ? shiftLeft_ : shiftRight_) = !released;
    } else if (!released) {
      if (const auto key = translateMake(scan, extended, shiftLeft_ || shiftRight_)) {
        biosStoreKey(*key);
      }
    }
  }
  out(InterruptController, EndOfInterrupt);
}

void Pc::biosStoreKey(uint16_t key) {
  if (biosKeyCount_ == BiosKeyBufferSize) return;  // full: the key is lost
  biosKeys_[(biosKeyHead_ + biosKeyCount_) % BiosKeyBufferSize] = key;
  ++biosKeyCount_;
}

// --- DOS ---

uint8_t Pc::dosReadChar() {
  if (dosPendingScan_) {
    const uint8_t scan = *dosPendingScan_;
    dosPendingScan_.reset();
    return scan;
  }
  // DOS waits with interrupts enabled and gives the caller its own flag back.
  struct RestoreFlag {
    bool& flag;
    const bool saved;
    ~RestoreFlag() { flag = saved; }
  } restore{interruptFlag_, interruptFlag_};
  interruptFlag_ = true;
  readingConsole_ = true;
  const RestoreFlag reading{readingConsole_, false};
  deliverPending();
  while (biosKeyCount_ == 0) runNextEvent();
  const uint16_t key = biosKeys_[biosKeyHead_];
  biosKeyHead_ = static_cast<uint8_t>((biosKeyHead_ + 1) % BiosKeyBufferSize);
  --biosKeyCount_;
  const uint8_t character = static_cast<uint8_t>(key & 0xFF);
  if (character == 0) dosPendingScan_ = static_cast<uint8_t>(key >> 8);
  return character;
}

void Pc::dosPrint(const uint8_t* text) {
  // DOS reads the string within its segment.
  size_t length = 0;
  while (length < 0xFFFF && text[length] != '$') ++length;
  const std::string_view s(reinterpret_cast<const char*>(text), length);
  console_.append(s);
  host_.consoleText(s);
}

void Pc::dosSetVector(uint8_t vector, FarPtr routine) { vectors_[vector] = routine; }

FarPtr Pc::dosGetVector(uint8_t vector) { return vectors_[vector]; }

void Pc::dosExit(uint8_t code) {
  exitCode_ = code;
  throw ProgramExit{code};
}

// --- DOS files ---

std::optional<std::filesystem::path> Pc::resolve(const char* name) const {
  // A plain file name of the current directory: no drive, no directory, nothing that could
  // name a file outside it.
  if (name == nullptr) return std::nullopt;
  constexpr size_t MaxNameLength = 12;
  size_t length = 0;
  while (length <= MaxNameLength && name[length] != '\0') ++length;
  if (length == 0 || length > MaxNameLength) return std::nullopt;
  const std::string_view n(name, length);
  if (n.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
  if (n.find("..") != std::string_view::npos) return std::nullopt;
  return currentDirectory_ / std::string(n);
}

Pc::OpenFile* Pc::file(uint16_t handle) const {
  if (handle < FirstHandle) return nullptr;
  const size_t index = handle - FirstHandle;
  return index < files_.size() ? files_[index].get() : nullptr;
}

std::optional<uint16_t> Pc::freeHandle() const {
  for (size_t i = 0; i < MaxOpenFiles; ++i) {
    if (i >= files_.size() || !files_[i]) return static_cast<uint16_t>(FirstHandle + i);
  }
  return std::nullopt;
}

// Closes a handle without committing anything: a file being written is removed.
void Pc::discard(uint16_t handle) {
  auto& slot = files_[handle - FirstHandle];
  ::close(slot->fd);
  if (slot->created) ::unlink(slot->temporary.c_str());
  slot.reset();
}

namespace {

DosResult fail(uint16_t error) { return DosResult{true, error}; }
DosResult ok(uint16_t ax) { return DosResult{false, ax}; }

uint16_t errorFromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return dos_error::PathNotFound;
    case EMFILE:
    case ENFILE: return dos_error::TooManyOpenFiles;
    default: return dos_error::AccessDenied;
  }
}

}  // namespace

DosResult Pc::dosCreate(const char* name, uint16_t attributes) {
  (void)attributes;  // no attribute is kept on the host's files
  const auto target = resolve(name);
  if (!target) return fail(dos_error::PathNotFound);
  const auto handle = freeHandle();
  if (!handle) return fail(dos_error::TooManyOpenFiles);
  if (failing(DosCall::Create)) return fail(dos_error::AccessDenied);

  // A player's own save folder is made by the first save, not before.
  if (makeDirectory_) {
    std::error_code ec;
    if (!std::filesystem::is_directory(currentDirectory_, ec)) {
      std::filesystem::create_directories(currentDirectory_, ec);
      if (!ec) std::filesystem::permissions(currentDirectory_, std::filesystem::perms::owner_all, ec);
      if (ec) return fail(errorFromErrno(ec.value()));
    }
  }
  // Only a regular file is replaced: a FIFO, a device, a socket or a directory of that name
  // stays as it is and the create fails. stat opens nothing, so none of them can block it.
  struct stat existing {};
  if (::stat(target->c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return fail(dos_error::AccessDenied);
  }
  // The new content goes to a file of its own; the real name keeps the old file until the
  // close puts the new one in its place.
  int fd = -1;
  std::filesystem::path temporary;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = currentDirectory_ / ("." + target->filename().string() + "." + std::to_string(tempCounter_++) + ".tmp");
    fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(errorFromErrno(errno));
  }
  if (fd < 0) return fail(dos_error::AccessDenied);

  const size_t index = *handle - FirstHandle;
  if (files_.size() <= index) files_.resize(index + 1);
  files_[index] = std::make_unique<OpenFile>(OpenFile{fd, true, false, temporary, *target});
  return ok(*handle);
}

DosResult Pc::dosOpen(const char* name, uint8_t accessMode) {
  const auto target = resolve(name);
  if (!target) return fail(dos_error::PathNotFound);
  // Only reading is offered: writing goes through create, which never leaves a partial file.
  if ((accessMode & 0x07) != 0) return fail(dos_error::AccessDenied);
  const auto handle = freeHandle();
  if (!handle) return fail(dos_error::TooManyOpenFiles);
  if (failing(DosCall::Open)) return fail(dos_error::AccessDenied);

  // O_NONBLOCK so that a FIFO, which would wait for a writer, opens at once and is refused
  // with every other kind of file but a regular one; reads of a regular file never wait,
  // with it or without. The kind is that of what was opened, so it cannot change after.
  const int fd = ::open(target->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return fail(errno == ENOENT ? dos_error::FileNotFound : errorFromErrno(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(dos_error::AccessDenied);
  }
  const size_t index = *handle - FirstHandle;
  if (files_.size() <= index) files_.resize(index + 1);
  files_[index] = std::make_unique<OpenFile>(OpenFile{fd, false, false, {}, *target});
  return ok(*handle);
}

DosResult Pc::dosClose(uint16_t handle) {
  OpenFile* const f = file(handle);
  if (f == nullptr) return fail(dos_error::InvalidHandle);
  // A failed close still gives the handle back; a file being written is then dropped and
  // the real name keeps its old file.
  if (failing(DosCall::Close)) {
    discard(handle);
    return fail(dos_error::WriteFault);
  }
  if (!f->created) {
    discard(handle);
    return ok(0);
  }
  bool committed = !f->failed && ::fsync(f->fd) == 0;
  committed = ::close(f->fd) == 0 && committed;
  f->fd = -1;
  committed = committed && ::rename(f->temporary.c_str(), f->target.c_str()) == 0;
  if (committed) {
    // Make the rename itself durable; the new file is in place whatever this reports.
    const int dir = ::open(currentDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  } else {
    ::unlink(f->temporary.c_str());
  }
  files_[handle - FirstHandle].reset();
  if (committed) host_.fileCommitted();
  return committed ? ok(0) : fail(dos_error::WriteFault);
}

DosResult Pc::dosRead(uint16_t handle, uint8_t* buffer, uint16_t count) {
  OpenFile* const f = file(handle);
  if (f == nullptr) return fail(dos_error::InvalidHandle);
  if (failing(DosCall::Read)) return fail(dos_error::ReadFault);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(f->fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(dos_error::ReadFault);
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  return ok(static_cast<uint16_t>(done));
}

DosResult Pc::dosWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  OpenFile* const f = file(handle);
  if (f == nullptr) return fail(dos_error::InvalidHandle);
  if (!f->created) return fail(dos_error::AccessDenied);
  if (failing(DosCall::Write)) {
    f->failed = true;
    return fail(dos_error::WriteFault);
  }
  size_t done = 0;
  int error = 0;
  while (done < count) {
    const ssize_t n = ::write(f->fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (done == count) return ok(count);
  f->failed = true;
  // A full disk is not an error to DOS: the caller sees the smaller count. Anything else
  // that stops a write before it has stored a byte is a write fault.
  if (done == 0 && error != ENOSPC && error != EFBIG) return fail(dos_error::WriteFault);
  return ok(static_cast<uint16_t>(done));
}

}  // namespace isles
