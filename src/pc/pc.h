// SPDX-License-Identifier: MIT
// A small, deterministic model of the PC services the game was written against:
// virtual time, the VGA in mode 13h, the keyboard controller, the timer, the interrupt
// controller, and the BIOS and DOS services the game calls.
//
// Virtual time moves only while the program waits: a read of the input status register
// (0x3DA), hlt, and the DOS console read. Interrupts that fall due while time moves are
// dispatched in time order, each handler running to its end, only while interrupts are
// enabled.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/vga.h"

namespace isles {

class Pc;

// A real-mode far pointer, as the vector table holds it.
struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;
  friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// Thrown by a host to end the run (frame limit reached, window closed). Unwinds the
// program from whatever it was waiting in; the state stays as it was.
struct RunEnded {
  enum class Why : uint8_t { FrameLimit, WindowClosed, DisplayLost } why = Why::FrameLimit;
};

// Thrown by DOS function 4Ch: the program has ended with this code.
struct ProgramExit {
  uint8_t code = 0;
};

enum class DosCall : uint8_t;
struct DosResult;
struct FileCall;

// The steps of a wait for a key in DOS function 07h, as the host is told of them.
enum class ConsoleWait : uint8_t { Begins, GoesOn, Ends };

// What connects the PC to the world: pacing, key events, and where output goes.
class Host {
 public:
  virtual ~Host() = default;
  // Virtual time is about to move on to `ns`. A paced host sleeps until real time has
  // caught up; the headless host returns at once.
  virtual void pace(Pc& pc, uint64_t ns) { (void)pc, (void)ns; }
  // Retrace `frame` begins (frame 0 at power-on). Key bytes pushed here with
  // Pc::pushKeyByte fall due at this instant. May throw RunEnded.
  virtual void retrace(Pc& pc, uint64_t frame) = 0;
  // Text written through DOS function 09h.
  virtual void consoleText(std::string_view text) { (void)text; }
  // A file written through the DOS services is now in place under its name (the save).
  virtual void fileCommitted() {}

  // What a host that keeps the running game to go back to is told, and may answer (see
  // host/common/state_keeper.h); the others leave these as they are.
  //
  // A byte was given to the keyboard controller (Pc::pushKeyByte).
  virtual void keyByteQueued(Pc& pc, uint8_t byte) { (void)pc, (void)byte; }
  // The program waits in DOS function 07h: told as the wait begins, before each further
  // event it waits through, and when a key has come. The machine is between events.
  virtual void consoleWait(Pc& pc, ConsoleWait step) { (void)pc, (void)step; }
  // A DOS file call has been made, and this is what it gave.
  virtual void fileCallMade(const FileCall& call) { (void)call; }
  // A host replaying a run answers a file call with what it gave then, and the disk is not
  // touched; nullopt: the call is made.
  virtual std::optional<FileCall> fileCallReplayed(DosCall call);
  // The run goes on from another moment than the one the host last saw (a state was put
  // back): a paced host takes up its pacing from here.
  virtual void resumed(Pc& pc) { (void)pc; }
};

enum class DosCall : uint8_t {
  ReadChar = 0x07,
  Print = 0x09,
  SetVector = 0x25,
  GetVector = 0x35,
  Create = 0x3C,
  Open = 0x3D,
  Close = 0x3E,
  Read = 0x3F,
  Write = 0x40,
  Exit = 0x4C,
};

// The carry flag and AX after a DOS call: a handle or byte count on success, an error
// code on failure.
struct DosResult {
  bool carry = false;
  uint16_t ax = 0;
  friend bool operator==(const DosResult&, const DosResult&) = default;
};

// One call of the DOS file services and what it gave.
struct FileCall {
  DosCall call = DosCall::Open;
  DosResult result;
  std::vector<uint8_t> bytes;  // what a read gave
  uint32_t tempCounter = 0;    // the machine's count of temporary names after the call
  friend bool operator==(const FileCall&, const FileCall&) = default;
};

inline std::optional<FileCall> Host::fileCallReplayed(DosCall call) {
  (void)call;
  return std::nullopt;
}

// DOS error codes the file services report.
namespace dos_error {
inline constexpr uint16_t FileNotFound = 2;
inline constexpr uint16_t PathNotFound = 3;
inline constexpr uint16_t TooManyOpenFiles = 4;
inline constexpr uint16_t AccessDenied = 5;
inline constexpr uint16_t InvalidHandle = 6;
inline constexpr uint16_t WriteFault = 29;
inline constexpr uint16_t ReadFault = 30;
}  // namespace dos_error

namespace timing {
// Pixel clock 25.175 MHz, 800 x 449 clocks a frame, retrace 2 lines.
inline constexpr uint64_t FrameClocks = 800ull * 449ull;
inline constexpr uint64_t RetraceClocks = 800ull * 2ull;
// Start of retrace `frame`, in nanoseconds since power-on.
uint64_t retraceStart(uint64_t frame);
// The BIOS timer rate: 1193182 / 65536 ticks a second; tick k (k >= 1) falls due here.
uint64_t timerTick(uint64_t tick);
}  // namespace timing

// Everything of the machine that changes while it runs, but video memory (Pc::videoMemory
// has it) and the files open: a moment of it to go back to. Its host, its current
// directory and the routines its vector table can point at are the machine's own and stay.
struct PcState {
  uint64_t now = 0;
  uint64_t nextFrame = 0;  // retrace not yet begun
  std::optional<uint64_t> lastFrame;
  uint64_t nextTick = 1;
  bool interruptFlag = true;
  std::array<bool, 2> pending{};
  std::array<bool, 2> inService{};
  uint64_t deliveries = 0;  // interrupts delivered so far, for hlt
  std::array<FarPtr, 256> vectors{};

  std::array<uint8_t, 768> dac{};
  uint8_t dacWriteIndex = 0;
  uint8_t dacComponent = 0;
  uint8_t crtcIndex = 0;
  std::array<uint8_t, 0x19> crtc{};
  uint8_t videoMode = 0x03;

  std::deque<uint8_t> keyQueue;
  uint8_t port60 = 0;
  bool outputBufferFull = false;

  // The BIOS's
  uint32_t biosTicks = 0;
  bool shiftLeft = false, shiftRight = false, extendedPrefix = false;
  // Keys typed and not yet read: character code in the low byte, scan code in the high.
  std::array<uint16_t, 16> biosKeys{};
  uint8_t biosKeyHead = 0;
  uint8_t biosKeyCount = 0;
  std::optional<uint8_t> dosPendingScan;  // second code of a key without a character
  bool readingConsole = false;

  std::string console;
  std::optional<uint8_t> exitCode;
  uint32_t tempCounter = 0;  // temporary names given to files being created

  friend bool operator==(const PcState&, const PcState&) = default;
};

// Why a machine could not be in this state (a clock out of step with itself, an index past
// its array, a key buffer over its size), or nullopt: Pc::restore takes only such states.
std::optional<std::string> unsoundPcState(const PcState& state);

class Pc {
 public:
  static constexpr size_t VideoMemorySize = 65536;
  static constexpr uint8_t TimerVector = 8;
  static constexpr uint8_t KeyboardVector = 9;

  Pc(Host& host, std::filesystem::path currentDirectory);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;
  ~Pc();

  // --- CPU ---
  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);
  void cli();
  void sti();  // delivers any interrupt that is pending
  // Waits for the next interrupt; with interrupts enabled it has been handled on return.
  void hlt();
  bool interruptsEnabled() const { return state_.interruptFlag; }

  // Code the vector table can point at. The routine runs as an interrupt handler:
  // interrupts disabled, and it must end the interrupt itself (out 0x20, 0x20).
  FarPtr registerRoutine(std::function<void()> routine);

  // --- memory ---
  std::span<uint8_t, VideoMemorySize> videoMemory() { return videoMemory_; }
  std::span<const uint8_t, VideoMemorySize> videoMemory() const { return videoMemory_; }

  // --- BIOS, int 10h function 00h ---
  void biosSetMode(uint8_t mode);

  // --- DOS, int 21h ---
  uint8_t dosReadChar();                              // 07h: waits for a key, no echo
  void dosPrint(const uint8_t* text);                 // 09h: up to the "$"
  void dosSetVector(uint8_t vector, FarPtr routine);  // 25h
  FarPtr dosGetVector(uint8_t vector);                // 35h
  // The file services work on regular files only, in the current directory: a name that is
  // a directory, a FIFO, a device or a socket fails to open or create (AccessDenied), and
  // none of them is waited on. Create writes a new file that replaces the old one on close.
  DosResult dosCreate(const char* name, uint16_t attributes);                  // 3Ch
  DosResult dosOpen(const char* name, uint8_t accessMode);                     // 3Dh
  DosResult dosClose(uint16_t handle);                                         // 3Eh
  DosResult dosRead(uint16_t handle, uint8_t* buffer, uint16_t count);         // 3Fh
  DosResult dosWrite(uint16_t handle, const uint8_t* buffer, uint16_t count);  // 40h
  [[noreturn]] void dosExit(uint8_t code);                                     // 4Ch

  // Test seam: when it returns true for a call, that call fails (carry set, AX =
  // WriteFault/ReadFault/AccessDenied as fits) without touching anything.
  void setDosFailure(std::function<bool(DosCall)> shouldFail) { dosFailure_ = std::move(shouldFail); }

  // --- host side ---
  // One byte of a key event; it falls due now, after any bytes already waiting.
  void pushKeyByte(uint8_t byte) {
    state_.keyQueue.push_back(byte);
    host_.keyByteQueued(*this, byte);
    loadKeyboardController();
  }
  // The machine as it is now, and back to such a moment (with no file open, and a state
  // unsoundPcState accepts: throws std::invalid_argument otherwise). Video memory is
  // read and written through videoMemory().
  PcState state() const;
  void restore(const PcState& state);
  size_t openFiles() const;
  uint64_t now() const { return state_.now; }
  // The number of the last retrace that has begun; nullopt before retrace 0.
  std::optional<uint64_t> frame() const { return state_.lastFrame; }
  uint8_t videoMode() const { return state_.videoMode; }
  // Whether the program waits in DOS function 07h for a key from the console.
  bool readingConsole() const { return state_.readingConsole; }
  const std::array<uint8_t, 768>& dac() const { return state_.dac; }
  uint16_t startAddress() const;
  const std::string& console() const { return state_.console; }
  std::optional<uint8_t> exitCode() const { return state_.exitCode; }
  uint32_t biosTickCount() const { return state_.biosTicks; }
  const std::filesystem::path& currentDirectory() const { return currentDirectory_; }
  // The current directory is made (for its owner alone) by the first create that needs
  // it, as a player's own save folder is.
  void makeDirectoryOnCreate() { makeDirectory_ = true; }
  // The 320x200 picture the display shows now: video memory from the start address on.
  void displayedPicture(std::span<uint8_t, 64000> out) const;

 private:
  enum class Irq : uint8_t { Timer = 0, Keyboard = 1 };
  struct OpenFile;
  static constexpr size_t BiosKeyBufferSize = std::tuple_size_v<decltype(PcState::biosKeys)>;
  static constexpr size_t MaxOpenFiles = 15;  // handles 5 to 19, as a DOS process has

  void advanceTo(uint64_t target);  // runs events up to and including `target`
  void runNextEvent();              // moves to the earliest event and runs it
  uint64_t nextEventTime() const;
  void deliverPending();
  std::optional<Irq> deliverable() const;
  bool irqRequested() const;
  void deliver(Irq irq);
  void raise(Irq irq) { state_.pending[static_cast<size_t>(irq)] = true; }
  void endOfInterrupt();
  void loadKeyboardController();
  bool retraceBit() const;
  uint64_t nextRetraceChange() const;
  void biosKeyboardHandler();
  void biosTimerHandler();
  void biosStoreKey(uint16_t key);
  std::optional<DosResult> replayed(DosCall call, uint8_t* buffer = nullptr, uint16_t count = 0);
  DosResult made(DosCall call, DosResult result, const uint8_t* read = nullptr);
  DosResult createFile(const char* name, uint16_t attributes);
  DosResult openFile(const char* name, uint8_t accessMode);
  DosResult closeFile(uint16_t handle);
  DosResult readFile(uint16_t handle, uint8_t* buffer, uint16_t count);
  DosResult writeFile(uint16_t handle, const uint8_t* buffer, uint16_t count);
  std::optional<std::filesystem::path> resolve(const char* name) const;
  bool failing(DosCall call) const { return dosFailure_ && dosFailure_(call); }
  OpenFile* file(uint16_t handle) const;
  std::optional<uint16_t> freeHandle() const;
  void discard(uint16_t handle);

  Host& host_;
  std::filesystem::path currentDirectory_;
  PcState state_;
  std::vector<std::function<void()>> routines_;
  alignas(64) std::array<uint8_t, VideoMemorySize> videoMemory_{};  // on a cache line, for the frame's copy
  std::function<bool(DosCall)> dosFailure_;
  std::vector<std::unique_ptr<OpenFile>> files_;  // index = handle - 5
  bool makeDirectory_ = false;
};

}  // namespace isles
