// SPDX-License-Identifier: MIT
// The machine's state as a value: taken and put back it runs on the same; a state the
// machine could not be in is refused, naming why; what the host is told of (key bytes, the
// console wait, file calls) and how a replaying host answers the file calls instead of the
// disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/temp_dir.h"

namespace isles {
namespace {

// Drives the machine through its public calls and compares whole state values, so a field that is
// lost or changed shows up without being named. Emulated time moves when waitFrames polls the
// status register or a console read waits; the machine then calls the host's retrace, which pushes
// that frame's scripted key bytes. The same host notes what it is told and can answer file calls
// from a list. The refusal cases start from one sound state, spoil a single rule each and expect
// the matching reason.
constexpr uint16_t InputStatus1 = 0x3DA;

// Pushes the bytes of each frame at its retrace; notes what it is told.
class ScriptHost : public Host {
 public:
  // Matched by frame number with no position kept, so a frame that runs again after a restore gets
  // its bytes again. Bytes of one frame go in list order.
  std::vector<std::pair<uint64_t, uint8_t>> keys;  // frame, byte
  std::vector<std::string> told;
  std::vector<FileCall> made;
  // Answers handed out strictly in order, one per file call; replayed is the index of the next.
  // With the list used up or empty the host gives nullopt, and the calls go to the disk and are
  // told through fileCallMade.
  std::vector<FileCall> replay;
  size_t replayed = 0;

  void retrace(Pc& pc, uint64_t frame) override {
    for (const auto& [f, b] : keys) {
      if (f == frame) pc.pushKeyByte(b);
    }
  }
  // Before the first retrace the machine has no frame, so a byte queued then is noted as frame 0.
  void keyByteQueued(Pc& pc, uint8_t byte) override {
    told.push_back("key " + std::to_string(byte) + " at " + std::to_string(pc.frame().value_or(0)));
  }
  void consoleWait(Pc&, ConsoleWait step) override {
    told.push_back(step == ConsoleWait::Begins ? "wait begins" : step == ConsoleWait::GoesOn ? "wait" : "wait ends");
  }
  void fileCallMade(const FileCall& call) override { made.push_back(call); }
  std::optional<FileCall> fileCallReplayed(DosCall) override {
    if (replayed < replay.size()) return replay[replayed++];
    return std::nullopt;
  }
};

// Returns just after the n-th retrace start from here. From power-on the first start is frame 0,
// so waitFrames(pc, 5) ends in frame 4.
void waitFrames(Pc& pc, int n) {
  for (int i = 0; i < n; ++i) {
    // Leaves a retrace already under way first; without this loop the same retrace could be
    // counted twice.
    while (pc.in(InputStatus1)&0x08) {
    }
    while (!(pc.in(InputStatus1)&0x08)) {
    }
  }
}

// The state is taken in frame 4, after the 'a' of frame 3 but before the shifted S of frame 9.
// Running the same 10 frames twice must therefore push the later keys twice and still end in equal
// states.
TEST(PcState, PutBackTheMachineRunsOnAsItDidFromThere) {
  const test::TempDir dir("isles-pc-state");
  ScriptHost host;
  host.keys = {{3, 0x1E}, {3, 0x9E}, {9, 0x2A}, {9, 0x1F}, {12, 0x9F}};
  Pc pc(host, dir.path);
  pc.biosSetMode(0x13);
  pc.out(0x3C8, 7);
  // One byte of three leaves the DAC part-way through entry 7, so the state has to carry the
  // component index too.
  pc.out(0x3C9, 63);
  waitFrames(pc, 5);
  const PcState at5 = pc.state();
  waitFrames(pc, 10);
  const PcState at15 = pc.state();
  EXPECT_NE(at15, at5);
  pc.restore(at5);
  EXPECT_EQ(pc.state(), at5);
  waitFrames(pc, 10);
  EXPECT_EQ(pc.state(), at15);
  EXPECT_EQ(at15.biosKeyCount, 2) << "a and S typed";
}

// change spoils a sound state in place; reason is the exact text unsoundPcState must give for it.
struct UnsoundCase {
  const char* name;
  std::function<void(PcState&)> change;
  const char* reason;
};

void PrintTo(const UnsoundCase& c, std::ostream* os) { *os << c.name; }

const UnsoundCase UnsoundCases[] = {
    {"NoRetraceButALastOne", [](PcState& s) { s.lastFrame = 0; }, "the last retrace is not the one before the next"},
    {"ALastRetraceOutOfStep", [](PcState& s) { s.lastFrame = *s.lastFrame + 1; },
     "the last retrace is not the one before the next"},
    {"NoNextTick", [](PcState& s) { s.nextTick = 0; }, "the timer has no next tick"},
    {"TheClockBeforeTheLastRetrace", [](PcState& s) { s.now = timing::retraceStart(*s.lastFrame) - 1; },
     "the clock is before the last retrace"},
    {"TheClockPastTheNextRetrace", [](PcState& s) { s.now = timing::retraceStart(s.nextFrame) + 1; },
     "the clock is past the next retrace"},
    {"TheClockPastTheNextTick", [](PcState& s) { s.nextTick = 1; }, "the clock is past the next timer tick"},
    {"TheClockBeforeTheLastTick", [](PcState& s) { s.nextTick += 5; }, "the clock is before the last timer tick"},
    {"ADacComponentPastBlue", [](PcState& s) { s.dacComponent = 3; }, "the DAC's component index is past blue"},
    {"AVideoModeOfAnotherCard", [](PcState& s) { s.videoMode = 0x12; }, "the video mode is not one the machine has"},
    {"AKeyBufferHeadPastItsEnd", [](PcState& s) { s.biosKeyHead = 16; }, "the BIOS key buffer is past its size"},
    {"AKeyBufferFullerThanItsSize", [](PcState& s) { s.biosKeyCount = 17; }, "the BIOS key buffer is past its size"},
    {"TooManyKeyBytesWaiting", [](PcState& s) { s.keyQueue.assign(65537, 0x1E); }, "too many key bytes are waiting"},
    {"TooMuchConsoleText", [](PcState& s) { s.console.assign(size_t{1} << 21, 'x'); }, "the console text is too long"},
};

class PcStateRefusal : public ::testing::TestWithParam<UnsoundCase> {};

// Thirty frames give the state a last retrace, which some changes dereference, and several past
// ticks. The base is checked as sound first, so the reason found comes from the change alone.
TEST_P(PcStateRefusal, NamesWhatTheMachineCouldNotBe) {
  const test::TempDir dir("isles-pc-state");
  ScriptHost host;
  Pc pc(host, dir.path);
  waitFrames(pc, 30);
  const PcState before = pc.state();
  ASSERT_FALSE(unsoundPcState(before));
  PcState s = before;
  GetParam().change(s);
  ASSERT_EQ(unsoundPcState(s), std::optional<std::string>(GetParam().reason));
  EXPECT_THROW(pc.restore(s), std::invalid_argument);
  EXPECT_EQ(pc.state(), before) << "a refused state changes nothing";
}

INSTANTIATE_TEST_SUITE_P(PcState, PcStateRefusal, ::testing::ValuesIn(UnsoundCases),
                         [](const ::testing::TestParamInfo<UnsoundCase>& tc) { return std::string(tc.param.name); });

// The state put back is the machine's own and sound; the open handle is what makes restore throw,
// and closing it is enough to lift the refusal.
TEST(PcState, IsNotPutBackWhileAFileIsOpen) {
  const test::TempDir dir("isles-pc-state");
  ScriptHost host;
  Pc pc(host, dir.path);
  const PcState start = pc.state();
  const DosResult created = pc.dosCreate("A.DAT", 0);
  ASSERT_FALSE(created.carry);
  EXPECT_EQ(pc.openFiles(), 1u);
  EXPECT_THROW(pc.restore(start), std::invalid_argument);
  pc.dosClose(created.ax);
  EXPECT_EQ(pc.openFiles(), 0u);
  EXPECT_NO_THROW(pc.restore(start));
}

// Both bytes of frame 2 are told before the wait ends, though only the first types a character:
// 158 is 0x9E, the release of key 0x1E (30 + 128).
TEST(PcState, TheHostIsToldOfKeyBytesAndOfTheWaitForAKey) {
  const test::TempDir dir("isles-pc-state");
  ScriptHost host;
  host.keys = {{2, 0x1E}, {2, 0x9E}};
  Pc pc(host, dir.path);
  EXPECT_EQ(pc.dosReadChar(), 'a');
  const std::vector<std::string> told{"wait begins", "wait", "wait", "key 30 at 2", "key 158 at 2", "wait ends"};
  EXPECT_EQ(host.told, told) << "retraces 0 and 1 and the tick between them go by, then frame 2's keys";
}

TEST(PcState, FileCallsAreToldWithWhatTheyGave) {
  const test::TempDir dir("isles-pc-state");
  ScriptHost host;
  Pc pc(host, dir.path);
  const uint8_t bytes[] = {1, 2, 3};
  const DosResult created = pc.dosCreate("A.DAT", 0);
  pc.dosWrite(created.ax, bytes, 3);
  pc.dosClose(created.ax);
  const DosResult opened = pc.dosOpen("A.DAT", 0);
  uint8_t in[8] = {};
  pc.dosRead(opened.ax, in, 8);
  pc.dosClose(opened.ax);
  pc.dosOpen("NONE.DAT", 0);
  // Asserted, since the checks below index the list: create, write, close, open, read, close and
  // the open that failed.
  ASSERT_EQ(host.made.size(), 7u);
  EXPECT_EQ(host.made[0].call, DosCall::Create);
  EXPECT_EQ(host.made[1].result, (DosResult{false, 3}));
  EXPECT_EQ(host.made[4].call, DosCall::Read);
  // The read asked for 8 bytes; the call records the 3 it got.
  EXPECT_EQ(host.made[4].bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(host.made[6].result, (DosResult{true, dos_error::FileNotFound}));
  EXPECT_EQ(host.made[0].tempCounter, pc.state().tempCounter);
}

TEST(PcState, AReplayingHostAnswersTheFileCallsAndTheDiskIsNotTouched) {
  const test::TempDir dir("isles-pc-state");
  ScriptHost host;
  // Each entry holds the call, its result, the bytes a read gives and the temporary counter. The
  // read's 9 and 8 differ from the 1, 2, 3 written, so they can only have come from here, and the
  // counter 7 must end up in the machine's state.
  host.replay = {{DosCall::Create, {false, 5}, {}, 7},   {DosCall::Write, {false, 3}, {}, 7},
                 {DosCall::Close, {false, 0}, {}, 7},    {DosCall::Open, {false, 5}, {}, 7},
                 {DosCall::Read, {false, 2}, {9, 8}, 7}, {DosCall::Close, {false, 0}, {}, 7}};
  Pc pc(host, dir.path);
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(pc.dosCreate("A.DAT", 0), (DosResult{false, 5}));
  EXPECT_EQ(pc.dosWrite(5, bytes, 3), (DosResult{false, 3}));
  EXPECT_EQ(pc.dosClose(5), (DosResult{false, 0}));
  EXPECT_EQ(pc.dosOpen("A.DAT", 0), (DosResult{false, 5}));
  uint8_t in[8] = {};
  EXPECT_EQ(pc.dosRead(5, in, 8), (DosResult{false, 2}));
  EXPECT_EQ(in[0], 9);
  EXPECT_EQ(in[1], 8);
  EXPECT_EQ(pc.dosClose(5), (DosResult{false, 0}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  EXPECT_TRUE(host.made.empty()) << "a replayed call is not told again";
  EXPECT_EQ(pc.state().tempCounter, 7u);
}

}  // namespace
}  // namespace isles
