// SPDX-License-Identifier: MIT
// The PC model: clock and events, interrupt controller, keyboard controller, VGA registers,
// and the BIOS and DOS services.
#include "pc/pc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace isles {
namespace {

namespace fs = std::filesystem;

// Each test sets up a Pc over a recording host and a directory of its own, drives it through
// ports, BIOS and DOS calls, and checks both the results and what the host saw. The clock moves
// only inside calls that wait, such as a status register read, hlt or dosReadChar; on the way the
// Pc calls the host, which plays the key bytes of each frame. Tests that take over an interrupt
// register a lambda and set its vector. Such a handler has to read port 0x60 to let the next key
// byte in, and write 0x20 to port 0x20 to let its interrupt come again.
constexpr uint16_t InputStatus1 = 0x3DA;
constexpr uint8_t RetraceBit = 0x08;

// A directory of its own for each test, removed afterwards.
class TempDir {
 public:
  // mkdtemp writes the final name over the X's in place, so the path is taken from the pattern
  // after the call.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "isles_pc_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Owner permissions are added back first, so that a directory left without them can still be
  // emptied. Errors go to a code because a destructor must not throw.
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(path_)) out.insert(entry.path().filename().string());
    return out;
  }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  // A missing file reads as an empty string, the same as an empty file.
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path path_;
};

// Records what the PC asks of it and plays key bytes at the start of their retrace.
class TestHost : public Host {
 public:
  // Called before the clock moves: now is still the old time and ns the one to be reached.
  void pace(Pc& pc, uint64_t ns) override {
    EXPECT_GT(ns, pc.now()) << "pace must only be asked to move time forward";
    paced.push_back(ns);
  }
  // Keys are pushed before the end is checked, so bytes of the last frame still go in. The
  // exception passes out through whichever Pc call was waiting.
  void retrace(Pc& pc, uint64_t frame) override {
    retraces.emplace_back(frame, pc.now());
    const auto [first, last] = keys.equal_range(frame);
    for (auto it = first; it != last; ++it) pc.pushKeyByte(it->second);
    if (frame >= endFrame) throw RunEnded{};
  }
  void consoleText(std::string_view text) override { console += text; }

  std::vector<std::pair<uint64_t, uint64_t>> retraces;  // frame, time
  std::vector<uint64_t> paced;
  // Bytes of one frame keep the order they were inserted in, which multi-byte sequences such as
  // 0xE0 0x48 depend on.
  std::multimap<uint64_t, uint8_t> keys;
  // The default ends a run at about 14.27 s of emulated time, so a wait that nothing satisfies
  // throws instead of hanging the test.
  uint64_t endFrame = 1000;
  std::string console;
};

class PcTest : public ::testing::Test {
 protected:
  // The Pc works on host and dir, so both are declared before it: they are built first and
  // destroyed last.
  PcTest() : pc(std::make_unique<Pc>(host, dir.path())) {}

  // The game's retrace wait: let a retrace under way end, then catch the next start.
  // Returns the number of reads it took.
  int waitRetrace() {
    // The 1 here and the increment between the loops count the read that ends each loop; the loop
    // bodies count the others. Two reads are the least a call can take.
    int reads = 1;
    while (pc->in(InputStatus1)&RetraceBit) ++reads;
    ++reads;
    while (!(pc->in(InputStatus1)&RetraceBit)) ++reads;
    return reads;
  }
  // Lets time run until `ns` at least, by polling the status register.
  void runUntil(uint64_t ns) {
    while (pc->now() < ns) pc->in(InputStatus1);
  }
  // Puts the bytes in at the current time, without the clock moving; host.keys is for bytes that
  // come at a later retrace.
  void push(std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes) pc->pushKeyByte(b);
  }

  TempDir dir;
  TestHost host;
  // Held by pointer so that a test can destroy the machine early and look at what it leaves on
  // disk.
  std::unique_ptr<Pc> pc;
};

// --- clock ---

TEST(Timing, RetraceStartsAndTicksFollowTheClockRates) {
  // The product is rounded down once, at the end, so errors don't add up: 1000 retraces take
  // 14268123138 ns, not 1000 times 14268123.
  struct Case {
    uint64_t n, retrace, tick;
  };
  // floor(n * 359200 * 1e9 / 25175000) and floor(n * 65536 * 1e9 / 1193182)
  for (const Case c : {Case{1, 14268123, 54925401}, Case{2, 28536246, 109850802}, Case{70, 998768619, 3844778080},
                       Case{1000, 14268123138, 54925401154}}) {
    EXPECT_EQ(timing::retraceStart(c.n), c.retrace) << c.n;
    EXPECT_EQ(timing::timerTick(c.n), c.tick) << c.n;
  }
  EXPECT_EQ(timing::retraceStart(0), 0u);
  // Far out, where 64-bit intermediate products would overflow.
  EXPECT_EQ(timing::retraceStart(100'000'000'000ull), 1'426'812'313'803'376'365ull);
  EXPECT_EQ(timing::timerTick(100'000'000'000ull), 5'492'540'115'422'458'602ull);
  // Against the formula in 128 bits, at every remainder of the divisions and around them.
  __extension__ typedef unsigned __int128 Wide;
  // The second k carries the comparison to about 2.5e11. The product is then near 9e25, far beyond
  // 64 bits but well inside 128.
  for (uint64_t n = 0; n < 2'500'000; n += 7) {
    for (const uint64_t k : {n, n * 100'003 + 1'006}) {
      EXPECT_EQ(timing::retraceStart(k), static_cast<uint64_t>(Wide{k} * 359'200'000'000'000 / 25'175'000)) << k;
      EXPECT_EQ(timing::timerTick(k), static_cast<uint64_t>(Wide{k} * 65'536'000'000'000 / 1'193'182)) << k;
    }
  }
}

// Frame numbers and times are checked against the formulas one by one, so a skipped, doubled or
// late event fails at its own index.
TEST_F(PcTest, OneSecondHasTheRetracesAndTicksTheFormulasGive) {
  std::vector<uint64_t> ticks;
  pc->dosSetVector(Pc::TimerVector, pc->registerRoutine([&] {
    ticks.push_back(pc->now());
    // Ends the interrupt at the controller; without it the first tick would also be the last one
    // delivered.
    pc->out(0x20, 0x20);
  }));
  // Runs a little past the second, so the counts are cut off by the comparisons below and not by
  // where the run stops.
  runUntil(1'100'000'000);

  size_t retracesInSecond = 0;
  for (size_t i = 0; i < host.retraces.size(); ++i) {
    EXPECT_EQ(host.retraces[i].first, i);
    EXPECT_EQ(host.retraces[i].second, timing::retraceStart(i));
    if (host.retraces[i].second <= 1'000'000'000) ++retracesInSecond;
  }
  size_t ticksInSecond = 0;
  for (size_t k = 0; k < ticks.size(); ++k) {
    // Retraces count from 0 at time zero, but the first tick comes one full period in, so the
    // first entry is tick 1.
    EXPECT_EQ(ticks[k], timing::timerTick(k + 1));
    if (ticks[k] <= 1'000'000'000) ++ticksInSecond;
  }
  // Retrace 70 starts at 998768619 ns and number 71 only at about 1013 ms. Likewise tick 18 falls
  // at about 988.7 ms and tick 19 at 1043.6 ms.
  EXPECT_EQ(retracesInSecond, 71u);  // frames 0 to 70
  EXPECT_EQ(ticksInSecond, 18u);
  EXPECT_TRUE(std::is_sorted(host.paced.begin(), host.paced.end()));
}

// The count is the work of the BIOS handler, not of the clock. Ticks 1 to 3 count, 4 to 6 go to
// the replacement and are not made up later, and 7 and 8 count again, which gives 5.
TEST_F(PcTest, BiosTickCountAdvancesOnlyThroughTheBiosHandler) {
  runUntil(timing::timerTick(3));
  EXPECT_EQ(pc->biosTickCount(), 3u);

  const FarPtr bios = pc->dosGetVector(Pc::TimerVector);
  pc->dosSetVector(Pc::TimerVector, pc->registerRoutine([&] { pc->out(0x20, 0x20); }));
  runUntil(timing::timerTick(6));
  EXPECT_EQ(pc->biosTickCount(), 3u);

  pc->dosSetVector(Pc::TimerVector, bios);
  runUntil(timing::timerTick(8));
  EXPECT_EQ(pc->biosTickCount(), 5u);
}

// Port writes, key bytes, sti and direct memory access take no time. Even retrace 0, due at time
// zero, doesn't begin until something waits, so there is no frame yet.
TEST_F(PcTest, TimeMovesOnlyWhileWaiting) {
  push({0x1E});
  pc->out(0x3C8, 1);
  pc->out(0x3C9, 2);
  pc->sti();
  pc->videoMemory()[0] = 1;
  EXPECT_EQ(pc->now(), 0u);
  EXPECT_FALSE(pc->frame().has_value());
  EXPECT_TRUE(host.retraces.empty());
}

// A read returns the bit as it stands and then runs the clock to the bit's next change, so a
// polling loop needs one read per phase. Retrace 1 begins at 14268123 ns and lasts 63555 ns like
// retrace 0, which gives its end at 14331678.
TEST_F(PcTest, StatusRegisterShowsTheRetraceAndRunsToItsNextChange) {
  struct Read {
    uint8_t bit;
    uint64_t timeAfter;
  };
  const uint64_t end0 = 63555, start1 = timing::retraceStart(1), end1 = 14331678;
  const std::vector<Read> expected = {
      {0, 0},       // power-on: retrace 0 is about to begin
      {8, end0},    // in retrace 0
      {0, start1},  // between retraces
      {8, end1},   {0, timing::retraceStart(2)},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pc->in(InputStatus1), expected[i].bit) << "read " << i;
    EXPECT_EQ(pc->now(), expected[i].timeAfter) << "read " << i;
  }
  // The fifth read stopped the clock at the start of retrace 2, and the host has been called for
  // it already.
  EXPECT_EQ(host.retraces.size(), 3u);
  EXPECT_EQ(pc->frame(), 2u);
}

// Each call must catch the very next retrace, beginning with frame 0. A call usually takes two
// reads, one per phase; the limit leaves room for a third.
TEST_F(PcTest, RetraceWaitTakesFewReadsAndOneFramePerCall) {
  int reads = 0;
  for (uint64_t f = 0; f < 200; ++f) {
    reads += waitRetrace();
    ASSERT_EQ(pc->frame(), f);
  }
  EXPECT_LE(reads, 200 * 3);
}

// The host throws from inside its retrace call. The frame has been counted and the clock stands at
// the start of that retrace when the exception comes out of the port read.
TEST_F(PcTest, HostEndingTheRunUnwindsTheWait) {
  host.endFrame = 5;
  EXPECT_THROW(
      {
        for (;;) waitRetrace();
      },
      RunEnded);
  EXPECT_EQ(pc->frame(), 5u);
  EXPECT_EQ(pc->now(), timing::retraceStart(5));
}

// Each run has a host and machine of its own, so nothing carries over. Both the times at which the
// handler saw the bytes and the times the host was asked to pace to must agree.
TEST_F(PcTest, SameKeyScheduleGivesTheSameRun) {
  const auto run = [this] {
    TestHost h;
    h.keys = {{3, 0x2A}, {3, 0x1E}, {4, 0x9E}, {4, 0xAA}, {9, 0xE0}, {9, 0x48}};
    Pc p(h, dir.path());
    std::vector<std::pair<uint64_t, uint8_t>> seen;
    p.dosSetVector(Pc::KeyboardVector, p.registerRoutine([&] {
      seen.emplace_back(p.now(), p.in(0x60));
      p.out(0x20, 0x20);
    }));
    while (p.now() < 1'000'000'000) p.hlt();
    return std::make_pair(seen, h.paced);
  };
  const auto first = run();
  EXPECT_EQ(first.first.size(), 6u);
  EXPECT_EQ(first, run());
}

// --- interrupt controller and keyboard controller ---

TEST_F(PcTest, HltWaitsForTheNextInterrupt) {
  int ticks = 0;
  pc->dosSetVector(Pc::TimerVector, pc->registerRoutine([&] {
    ++ticks;
    pc->out(0x20, 0x20);
  }));
  // Retraces raise no interrupt, so hlt sleeps through those at 0, 14.3, 28.5 and 42.8 ms and
  // returns after the tick at 54.9 ms, before retrace 4 at 57.1 ms.
  pc->hlt();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(pc->now(), timing::timerTick(1));
  EXPECT_EQ(host.retraces.size(), 4u);  // frames 0 to 3 passed without an interrupt
  EXPECT_TRUE(pc->interruptsEnabled());
}

// Delivery clears the interrupt flag, and the return from the handler puts it back although the
// handler never calls sti.
TEST_F(PcTest, HandlerRunsWithInterruptsDisabled) {
  std::vector<bool> flagInHandler;
  pc->dosSetVector(Pc::KeyboardVector, pc->registerRoutine([&] {
    flagInHandler.push_back(pc->interruptsEnabled());
    pc->in(0x60);
    pc->out(0x20, 0x20);
  }));
  push({0x10});
  pc->hlt();
  EXPECT_EQ(flagInHandler, std::vector<bool>{false});
  EXPECT_TRUE(pc->interruptsEnabled());
}

// The four bytes arrive together but the port holds one at a time. Reading it loads the next and
// raises the interrupt again, so a single hlt sees all four in order, with the clock still at the
// start of frame 2.
TEST_F(PcTest, EachKeyByteRaisesItsOwnInterrupt) {
  std::vector<uint8_t> seen;
  pc->dosSetVector(Pc::KeyboardVector, pc->registerRoutine([&] {
    seen.push_back(pc->in(0x60));
    pc->out(0x20, 0x20);
  }));
  host.keys = {{2, 0xE0}, {2, 0x48}, {2, 0xE0}, {2, 0xC8}};
  pc->hlt();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
  EXPECT_EQ(pc->now(), timing::retraceStart(2));
}

// An interrupt in service holds back its own line and lower ones. The timer ranks above the
// keyboard, so its first tick still gets through while the key interrupt has not been ended.
TEST_F(PcTest, InterruptWithoutEndOfInterruptIsNotDeliveredAgain) {
  int ticks = 0, keys = 0;
  pc->dosSetVector(Pc::TimerVector, pc->registerRoutine([&] { ++ticks; }));  // no EOI
  pc->dosSetVector(Pc::KeyboardVector, pc->registerRoutine([&] {
    ++keys;
    pc->in(0x60);  // no EOI
  }));
  push({0x1E, 0x9E});
  runUntil(timing::timerTick(5));
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(keys, 1);

  // Ending the timer's interrupt from outside lets the tick that is waiting through at once.
  pc->out(0x20, 0x20);
  // The command doesn't say which interrupt it ends; the highest in service goes, here the timer.
  // The waiting tick runs at once and, as its handler sends no end either, the timer is in service
  // again.
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(keys, 1);
  // The keyboard is still in service.
  runUntil(timing::timerTick(7));
  EXPECT_EQ(keys, 1);
}

// Bit 0 of port 0x64 tells whether a byte is waiting in port 0x60. While the first byte sits there
// unread the second stays queued and raises nothing, even though the interrupt was ended.
TEST_F(PcTest, KeyByteWaitsWhileNobodyReadsThePort) {
  int keys = 0;
  pc->dosSetVector(Pc::KeyboardVector, pc->registerRoutine([&] {
    ++keys;
    pc->out(0x20, 0x20);  // ends the interrupt but leaves the byte in the port
  }));
  push({0x1E, 0x9E});
  pc->hlt();
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(pc->in(0x64) & 1, 1);
  EXPECT_EQ(pc->in(0x60), 0x1E);  // reading it loads the next byte and raises IRQ 1 again
  pc->hlt();
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(pc->in(0x60), 0x9E);
  EXPECT_EQ(pc->in(0x64) & 1, 0);
  EXPECT_EQ(pc->in(0x60), 0x9E) << "the port keeps the last byte";
}

// The key byte comes at time zero and the tick 54.9 ms later, yet the timer runs first: order goes
// by rank, not arrival. Both handlers have finished by the time sti returns.
TEST_F(PcTest, TimerOutranksKeyboardWhenBothAreDue) {
  std::string order;
  pc->dosSetVector(Pc::TimerVector, pc->registerRoutine([&] {
    order += 'T';
    pc->out(0x20, 0x20);
  }));
  pc->dosSetVector(Pc::KeyboardVector, pc->registerRoutine([&] {
    order += 'K';
    pc->in(0x60);
    pc->out(0x20, 0x20);
  }));
  pc->cli();
  push({0x1E});
  runUntil(timing::timerTick(1));
  EXPECT_EQ(order, "");
  pc->sti();
  EXPECT_EQ(order, "TK");
}

TEST_F(PcTest, CliHoldsInterruptsBackUntilSti) {
  int keys = 0;
  pc->dosSetVector(Pc::KeyboardVector, pc->registerRoutine([&] {
    ++keys;
    pc->in(0x60);
    pc->out(0x20, 0x20);
  }));
  pc->cli();
  host.keys = {{3, 0x1E}};
  // With interrupts disabled, hlt returns once an interrupt is pending, without running it.
  pc->hlt();
  EXPECT_EQ(keys, 0);
  EXPECT_EQ(pc->frame(), 3u);
  EXPECT_FALSE(pc->interruptsEnabled());
  // Goes on past two timer ticks as well, to show that pending interrupts are held however long
  // the flag stays clear.
  runUntil(timing::retraceStart(10));
  EXPECT_EQ(keys, 0);
  pc->sti();
  EXPECT_EQ(keys, 1);
}

// --- BIOS keyboard and DOS console input ---

struct TypedCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> codes;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.what; }

class BiosKeyboardTest : public PcTest, public ::testing::WithParamInterface<TypedCase> {};

// All bytes go in before the first read, so the codes have to come out of the BIOS buffer in the
// order typed.
TEST_P(BiosKeyboardTest, GivesTheCharacterCodes) {
  const TypedCase& c = GetParam();
  for (const uint8_t b : c.bytes) pc->pushKeyByte(b);
  for (size_t i = 0; i < c.codes.size(); ++i) {
    EXPECT_EQ(pc->dosReadChar(), c.codes[i]) << c.what << ", code " << i;
  }
  // Nothing more: the next read waits until the host ends the run.
  host.endFrame = 3;
  // A surplus code would be returned here instead of the wait running into the end, so the
  // expected list is checked for being complete too.
  EXPECT_THROW(pc->dosReadChar(), RunEnded) << c.what;
}

// A release is the press code plus 0x80: 0x1E presses A and 0x9E lets it go. 0x2A and 0x36 are the
// shifts; with both down, releasing one leaves letters capital. After the prefix 0xE0 a 0x2A is no
// real shift, so the 0x1E typed during the cursor key gives 'a', not 'A'. In the modifiers case
// 0x1D and 0x38 are still down and 0x3A has been pressed, yet 0x1F gives a plain 's'.
INSTANTIATE_TEST_SUITE_P(
    Keys, BiosKeyboardTest,
    ::testing::Values(
        TypedCase{"a", {0x1E, 0x9E}, {'a'}}, TypedCase{"left shift a", {0x2A, 0x1E, 0x9E, 0xAA}, {'A'}},
        TypedCase{"right shift 1", {0x36, 0x02, 0x82, 0xB6}, {'!'}},
        TypedCase{"shift released", {0x2A, 0xAA, 0x1E}, {'a'}},
        TypedCase{"one shift of two released", {0x2A, 0x36, 0xAA, 0x1E}, {'A'}},
        TypedCase{"digits and symbols", {0x0B, 0x0C, 0x0D, 0x2A, 0x0B, 0x0C, 0x0D}, {'0', '-', '=', ')', '_', '+'}},
        TypedCase{"punctuation",
                  {0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35},
                  {'[', ']', ';', '\'', '`', '\\', ',', '.', '/'}},
        TypedCase{"shifted punctuation",
                  {0x36, 0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35},
                  {'{', '}', ':', '"', '~', '|', '<', '>', '?'}},
        TypedCase{"letters", {0x10, 0x2C, 0x32, 0x26}, {'q', 'z', 'm', 'l'}},
        TypedCase{"control keys", {0x1C, 0x0E, 0x01, 0x0F, 0x39}, {13, 8, 27, 9, 32}},
        TypedCase{"arrow", {0x48, 0xC8}, {0, 0x48}}, TypedCase{"prefixed arrow", {0xE0, 0x48, 0xE0, 0xC8}, {0, 0x48}},
        // The keyboard wraps cursor keys in fake shifts; a letter typed while one is held.
        TypedCase{"fake shift around a cursor key",
                  {0xE0, 0x2A, 0xE0, 0x4B, 0x1E, 0xE0, 0xCB, 0xE0, 0xAA, 0x1E},
                  {0, 0x4B, 'a', 'a'}},
        TypedCase{"function keys", {0x3B, 0x44, 0x58}, {0, 0x3B, 0, 0x44, 0, 0x58}},
        TypedCase{"keypad enter and slash", {0xE0, 0x1C, 0xE0, 0x35}, {13, '/'}},
        TypedCase{"modifiers type nothing", {0x1D, 0x38, 0xE0, 0x1D, 0x3A, 0x1F}, {'s'}},
        TypedCase{"break codes type nothing", {0x9E, 0x9F, 0xA0, 0x20}, {'d'}}),
    [](const ::testing::TestParamInfo<TypedCase>& param) {
      std::string name = param.param.what;
      for (char& ch : name) {
        // Test names may hold only letters, digits and underscores. The cast is there because
        // isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST_F(PcTest, FullKeyBufferDropsFurtherKeys) {
  // 16 keys fit; a key without a character takes one place for its two codes.
  for (uint8_t i = 0; i < 15; ++i) push({0x1E});
  // The arrow takes the sixteenth and last place; the two letters after it, b and c, are dropped
  // without disturbing what is already stored.
  push({0x48, 0x30, 0x2E});
  for (int i = 0; i < 15; ++i) ASSERT_EQ(pc->dosReadChar(), 'a');
  EXPECT_EQ(pc->dosReadChar(), 0);
  EXPECT_EQ(pc->dosReadChar(), 0x48);
  // The place is free again.
  push({0x2E});
  EXPECT_EQ(pc->dosReadChar(), 'c');
  host.endFrame = 2;
  EXPECT_THROW(pc->dosReadChar(), RunEnded);
}

// The read has to enable interrupts itself, or the byte of frame 7 would never reach the BIOS
// handler. Frame 7 starts at about 99.9 ms, after the first tick, so the tick count has moved as
// well.
TEST_F(PcTest, ConsoleReadWaitsForAKeyWithInterruptsEnabled) {
  host.keys = {{7, 0x23}, {8, 0xA3}};
  pc->cli();
  EXPECT_EQ(pc->dosReadChar(), 'h');
  EXPECT_EQ(pc->frame(), 7u);
  EXPECT_EQ(pc->now(), timing::retraceStart(7));
  EXPECT_FALSE(pc->interruptsEnabled()) << "the caller's flag comes back";
  EXPECT_GE(pc->biosTickCount(), 1u) << "the timer ran during the wait";
}

// Console reads are fed from the buffer the BIOS handler fills. With another routine on the vector
// the byte is taken from the port but never gets there, so the read waits on until frame 10 ends
// the run.
TEST_F(PcTest, ConsoleReadGetsNothingOnceTheGameOwnsTheKeyboard) {
  pc->dosSetVector(Pc::KeyboardVector, pc->registerRoutine([&] {
    pc->in(0x60);
    pc->out(0x20, 0x20);
  }));
  host.keys = {{1, 0x1E}};
  host.endFrame = 10;
  EXPECT_THROW(pc->dosReadChar(), RunEnded);
}

// --- vectors ---

TEST_F(PcTest, VectorsAreGotSetAndRestored) {
  const FarPtr timer = pc->dosGetVector(Pc::TimerVector);
  const FarPtr keyboard = pc->dosGetVector(Pc::KeyboardVector);
  EXPECT_NE(timer, FarPtr{});
  EXPECT_NE(keyboard, FarPtr{});
  EXPECT_NE(timer, keyboard);

  int ours = 0;
  const FarPtr routine = pc->registerRoutine([&] {
    ++ours;
    pc->in(0x60);
    pc->out(0x20, 0x20);
  });
  EXPECT_NE(routine, timer);
  EXPECT_NE(routine, keyboard);
  EXPECT_NE(pc->registerRoutine([] {}), routine);

  pc->dosSetVector(Pc::KeyboardVector, routine);
  EXPECT_EQ(pc->dosGetVector(Pc::KeyboardVector), routine);
  push({0x1E, 0x9E});
  pc->hlt();
  EXPECT_EQ(ours, 2);

  pc->dosSetVector(Pc::KeyboardVector, keyboard);
  push({0x1F});
  EXPECT_EQ(pc->dosReadChar(), 's');
  EXPECT_EQ(ours, 2);

  // Other vectors are stored and returned in the same way; 0x60 is a vector number here, not the
  // keyboard port.
  pc->dosSetVector(0x60, routine);
  EXPECT_EQ(pc->dosGetVector(0x60), routine);
}

// --- VGA ---

TEST_F(PcTest, DacIndexMovesOnAfterEveryThirdByteAndWraps) {
  // Nine bytes from index 254 fill entries 254, 255 and, after the wrap, 0. Six bits of each byte
  // are kept: 0xFF becomes 0x3F, 0x40 becomes 0 and 0x7F becomes 0x3F.
  pc->out(0x3C8, 254);
  for (const uint8_t v : {1, 2, 3, 0xFF, 0x40, 0x7F, 10, 11, 12}) pc->out(0x3C9, v);
  // Refers to the machine's own palette, so the checks further down see the later writes without
  // asking again.
  const auto& dac = pc->dac();
  EXPECT_EQ((std::vector<uint8_t>(dac.begin() + 254 * 3, dac.end())),
            (std::vector<uint8_t>{1, 2, 3, 0x3F, 0x00, 0x3F}));
  EXPECT_EQ((std::vector<uint8_t>(dac.begin(), dac.begin() + 3)), (std::vector<uint8_t>{10, 11, 12}));

  // A new index starts a new entry even part-way through one.
  pc->out(0x3C8, 5);
  pc->out(0x3C9, 7);
  pc->out(0x3C8, 6);
  pc->out(0x3C9, 20);
  pc->out(0x3C9, 21);
  pc->out(0x3C9, 22);
  pc->out(0x3C9, 30);
  // Entry 5 starts at byte 15 and got its first component only. Entry 6 fills bytes 18 to 20, and
  // the fourth value, 30, moves on to byte 21, the start of entry 7.
  EXPECT_EQ(dac[15], 7);
  EXPECT_EQ(dac[16], 0);
  EXPECT_EQ((std::vector<uint8_t>(dac.begin() + 18, dac.begin() + 22)), (std::vector<uint8_t>{20, 21, 22, 30}));
}

TEST_F(PcTest, ModeSwitchClearsVideoMemory) {
  EXPECT_EQ(pc->videoMode(), 0x03);
  std::fill(pc->videoMemory().begin(), pc->videoMemory().end(), uint8_t{0x5A});
  // Register 0x0C holds the high byte of the start address, so this moves the picture to 0x1200,
  // which the mode switch must set back to 0.
  pc->out(0x3D4, 0x0C);
  pc->out(0x3D5, 0x12);
  pc->biosSetMode(0x13);
  EXPECT_EQ(pc->videoMode(), 0x13);
  EXPECT_EQ(pc->startAddress(), 0);
  EXPECT_TRUE(std::all_of(pc->videoMemory().begin(), pc->videoMemory().end(), [](uint8_t b) { return b == 0; }));
  pc->biosSetMode(0x03);
  EXPECT_EQ(pc->videoMode(), 0x03);
}

TEST_F(PcTest, StartAddressSetsWhereThePictureBegins) {
  pc->biosSetMode(0x13);
  auto memory = pc->videoMemory();
  // Mixes in the high byte, since the low byte alone repeats every 256 bytes and would hide an
  // offset wrong by a multiple of that.
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i ^ (i >> 8));

  struct Case {
    uint8_t high, low;
    size_t offset;
  };
  // The start address counts in fours and wraps at 65536 bytes: 0x0140 is 320, giving 1280; 0xFFFF
  // gives 262140, which wraps to 65532; 0x4000 gives exactly 65536, so 0. The picture wraps too:
  // from 64000 its byte 1536 is the first byte of memory.
  for (const Case c :
       {Case{0, 0, 0}, Case{0x01, 0x40, 1280}, Case{0x3E, 0x80, 64000}, Case{0xFF, 0xFF, 65532}, Case{0x40, 0x00, 0}}) {
    pc->out(0x3D4, 0x0D);
    pc->out(0x3D5, c.low);
    pc->out(0x3D4, 0x0C);
    pc->out(0x3D5, c.high);
    EXPECT_EQ(pc->startAddress(), (c.high << 8) | c.low);
    // The data port reads back the register selected last, which is 0x0C, the high byte.
    EXPECT_EQ(pc->in(0x3D5), c.high);
    std::array<uint8_t, 64000> picture{};
    pc->displayedPicture(picture);
    // Steps of 97 reach byte 63923 at the end, so the last byte of the picture gets a check of its
    // own below.
    for (size_t i = 0; i < picture.size(); i += 97) {
      ASSERT_EQ(picture[i], memory[(c.offset + i) % Pc::VideoMemorySize])
          << "start " << pc->startAddress() << ", byte " << i;
    }
    EXPECT_EQ(picture.back(), memory[(c.offset + 63999) % Pc::VideoMemorySize]);
  }
}

// --- DOS console output and exit ---

TEST_F(PcTest, PrintWritesUpToTheDollar) {
  const uint8_t first[] = "GOODBYE$IGNORED";
  const uint8_t second[] = "\r\nLINE$";
  const uint8_t empty[] = "$";
  pc->dosPrint(first);
  pc->dosPrint(empty);
  pc->dosPrint(second);
  EXPECT_EQ(pc->console(), "GOODBYE\r\nLINE");
  EXPECT_EQ(host.console, "GOODBYE\r\nLINE");
}

// dosExit leaves by exception, so nothing after it in the program runs. The code travels in the
// exception and also stays with the machine.
TEST_F(PcTest, ExitRecordsTheCodeAndEndsTheProgram) {
  EXPECT_FALSE(pc->exitCode().has_value());
  try {
    pc->dosExit(3);
    FAIL() << "dosExit returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_EQ(pc->exitCode(), 3);
}

// --- DOS files ---

class PcFileTest : public PcTest {
 protected:
  // Neighbouring bytes differ, and two seeds that differ modulo 256 give records unequal at every
  // place, so old and new contents can't be mixed up.
  std::vector<uint8_t> record(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
  }
  static std::string str(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }
  // create, write, close; the results of the three calls.
  std::array<DosResult, 3> save(const char* name, const std::vector<uint8_t>& data) {
    std::array<DosResult, 3> r{};
    r[0] = pc->dosCreate(name, 0);
    // Without a handle there is nothing to write or close; the other two results keep their
    // initial values. A failed write, by contrast, still goes on to the close, which is needed to
    // give the handle back.
    if (r[0].carry) return r;
    r[1] = pc->dosWrite(r[0].ax, data.data(), static_cast<uint16_t>(data.size()));
    r[2] = pc->dosClose(r[0].ax);
    return r;
  }
};

TEST_F(PcFileTest, CreateWriteCloseReplacesTheFileWhole) {
  dir.write("SAVEFILE.DAT", "old contents");
  const auto data = record(56, 1);
  const DosResult created = pc->dosCreate("SAVEFILE.DAT", 0);
  ASSERT_FALSE(created.carry);
  EXPECT_EQ(created.ax, 5);
  const DosResult written = pc->dosWrite(created.ax, data.data(), 56);
  EXPECT_FALSE(written.carry);
  EXPECT_EQ(written.ax, 56);
  // Until the close the real name still holds the old file.
  EXPECT_EQ(dir.read("SAVEFILE.DAT"), "old contents");
  // The second name is the temporary file that takes the writes; the close puts it in place of the
  // real one.
  EXPECT_EQ(dir.names().size(), 2u);
  EXPECT_FALSE(pc->dosClose(created.ax).carry);
  EXPECT_EQ(dir.read("SAVEFILE.DAT"), str(data));
  EXPECT_EQ(dir.names(), std::set<std::string>{"SAVEFILE.DAT"});

  // An existing file is emptied by a create with nothing written.
  const DosResult again = pc->dosCreate("SAVEFILE.DAT", 0);
  EXPECT_EQ(again.ax, 5) << "the handle is free again";
  EXPECT_FALSE(pc->dosClose(again.ax).carry);
  EXPECT_EQ(dir.read("SAVEFILE.DAT"), "");
}

TEST_F(PcFileTest, OpenReadsBackAndReportsTheEnd) {
  const auto data = record(56, 9);
  ASSERT_FALSE(save("SAVEFILE.DAT", data)[2].carry);
  const DosResult opened = pc->dosOpen("SAVEFILE.DAT", 0);
  ASSERT_FALSE(opened.carry);
  std::array<uint8_t, 100> buffer{};
  const DosResult first = pc->dosRead(opened.ax, buffer.data(), 27);
  EXPECT_FALSE(first.carry);
  EXPECT_EQ(first.ax, 27);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 27, data.begin()));
  // Asks for more than is left: 56 - 27 = 29 bytes come back with carry clear. A short read is no
  // error, and the end of the file shows as a count of 0.
  const DosResult rest = pc->dosRead(opened.ax, buffer.data(), 100);
  EXPECT_EQ(rest.ax, 29);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 29, data.begin() + 27));
  const DosResult end = pc->dosRead(opened.ax, buffer.data(), 100);
  EXPECT_FALSE(end.carry);
  EXPECT_EQ(end.ax, 0);
  EXPECT_FALSE(pc->dosClose(opened.ax).carry);
}

TEST_F(PcFileTest, OpenOfAMissingFileFails) {
  const DosResult r = pc->dosOpen("SAVEFILE.DAT", 0);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::FileNotFound);
}

// Refusal goes by the name alone, before anything on disk is looked at for it: SUB/../X would end
// up inside the directory and is still refused. A null name gets the same error.
TEST_F(PcFileTest, NamesOutsideThePlainFileNameAreRefused) {
  fs::create_directory(dir.path() / "SUB");
  for (const char* name :
       {"", "../X.DAT", "..", "SUB/X.DAT", "SUB\\X.DAT", "C:X.DAT", "/tmp/X", "A..B", "ABCDEFGHI.DAT", "SUB/../X"}) {
    const DosResult created = pc->dosCreate(name, 0);
    EXPECT_TRUE(created.carry) << '"' << name << '"';
    EXPECT_EQ(created.ax, dos_error::PathNotFound) << '"' << name << '"';
    const DosResult opened = pc->dosOpen(name, 0);
    EXPECT_TRUE(opened.carry) << '"' << name << '"';
    EXPECT_EQ(opened.ax, dos_error::PathNotFound) << '"' << name << '"';
  }
  EXPECT_EQ(pc->dosCreate(nullptr, 0).ax, dos_error::PathNotFound);
  EXPECT_EQ(dir.names(), std::set<std::string>{"SUB"});
  EXPECT_TRUE(fs::is_empty(dir.path() / "SUB"));
  // The place ../X.DAT would have reached, outside the machine's directory.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "X.DAT"));

  // Twelve characters is the longest name.
  EXPECT_FALSE(save("ABCDEFGH.DAT", record(4, 0))[2].carry);
  EXPECT_TRUE(fs::exists(dir.path() / "ABCDEFGH.DAT"));
}

// SUB is a plain name, so it passes the name check and is refused for what it is, with
// AccessDenied instead of PathNotFound.
TEST_F(PcFileTest, DirectoriesAreNotFiles) {
  fs::create_directory(dir.path() / "SUB");
  EXPECT_EQ(pc->dosOpen("SUB", 0).ax, dos_error::AccessDenied);
  EXPECT_EQ(pc->dosCreate("SUB", 0).ax, dos_error::AccessDenied);
  EXPECT_EQ(dir.names(), std::set<std::string>{"SUB"});
}

TEST_F(PcFileTest, BadHandlesAreRefused) {
  dir.write("A.DAT", "abc");
  const uint16_t reading = pc->dosOpen("A.DAT", 0).ax;
  const uint16_t closed = pc->dosOpen("A.DAT", 0).ax;
  ASSERT_FALSE(pc->dosClose(closed).carry);
  uint8_t byte = 0;
  // Valid handles run from 5 to 19. The list takes values below that range, the one just past it,
  // the largest possible, and 6, which was valid until it was closed.
  for (const uint16_t handle : {uint16_t{0}, uint16_t{1}, uint16_t{4}, closed, uint16_t{20}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(pc->dosClose(handle).ax, dos_error::InvalidHandle) << handle;
    EXPECT_EQ(pc->dosRead(handle, &byte, 1).ax, dos_error::InvalidHandle) << handle;
    EXPECT_EQ(pc->dosWrite(handle, &byte, 1).ax, dos_error::InvalidHandle) << handle;
    EXPECT_TRUE(pc->dosClose(handle).carry);
  }
  // The handle itself is good but was opened for reading, so the error is AccessDenied and not
  // InvalidHandle.
  const DosResult write = pc->dosWrite(reading, &byte, 1);
  EXPECT_TRUE(write.carry);
  EXPECT_EQ(write.ax, dos_error::AccessDenied);
  EXPECT_EQ(pc->dosOpen("A.DAT", 1).ax, dos_error::AccessDenied) << "only reading is offered";
  EXPECT_EQ(dir.read("A.DAT"), "abc");
}

// Handles 5 to 19 make 15 open files, and opening the same file again takes another handle each
// time. The limit is shared by open and create, and a handle given back is used again.
TEST_F(PcFileTest, HandlesRunFromFiveAndAreLimited) {
  dir.write("A.DAT", "abc");
  std::vector<uint16_t> handles;
  for (int i = 0; i < 15; ++i) {
    const DosResult r = pc->dosOpen("A.DAT", 0);
    ASSERT_FALSE(r.carry);
    handles.push_back(r.ax);
  }
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(pc->dosOpen("A.DAT", 0).ax, dos_error::TooManyOpenFiles);
  EXPECT_EQ(pc->dosCreate("B.DAT", 0).ax, dos_error::TooManyOpenFiles);
  ASSERT_FALSE(pc->dosClose(7).carry);
  EXPECT_EQ(pc->dosCreate("B.DAT", 0).ax, 7);
}

// The hook is asked with the kind of call, and true makes that call fail. A failed write marks the
// file: its close reports failure too and drops the temporary, so a caller that looks only at the
// close still learns of it.
TEST_F(PcFileTest, FailedWriteLeavesTheOldFile) {
  dir.write("SAVEFILE.DAT", "old");
  pc->setDosFailure([](DosCall c) { return c == DosCall::Write; });
  const auto r = save("SAVEFILE.DAT", record(56, 3));
  EXPECT_TRUE(r[1].carry);
  EXPECT_EQ(r[1].ax, dos_error::WriteFault);
  EXPECT_TRUE(r[2].carry) << "the close of a failed file reports failure";
  EXPECT_EQ(dir.read("SAVEFILE.DAT"), "old");
  EXPECT_EQ(dir.names(), std::set<std::string>{"SAVEFILE.DAT"});
}

TEST_F(PcFileTest, ShortWriteReportsTheCountAndKeepsTheOldFile) {
  dir.write("SAVEFILE.DAT", "old");
  // A file size limit stands in for a full disk.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing at the limit also raises SIGXFSZ, whose default action kills the process; ignored, the
  // write just fails.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise it again
  // afterwards.
  small.rlim_cur = 30;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto data = record(56, 5);
  const DosResult created = pc->dosCreate("SAVEFILE.DAT", 0);
  const DosResult written = pc->dosWrite(created.ax, data.data(), 56);
  const DosResult closed = pc->dosClose(created.ax);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and signal handler are put back before any check runs, since both apply to the whole
  // test process.
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(written.carry);
  // A partial write succeeds with a smaller count, 30 of 56, as on a full disk. The incomplete
  // file must still not replace the old one, so the close is what fails.
  EXPECT_EQ(written.ax, 30);
  EXPECT_TRUE(closed.carry);
  EXPECT_EQ(dir.read("SAVEFILE.DAT"), "old");
  EXPECT_EQ(dir.names(), std::set<std::string>{"SAVEFILE.DAT"});
}

TEST_F(PcFileTest, FailedRenameReportsFailureAndLeavesNoFile) {
  // The name is free at this point, so create and write succeed and the obstacle is met only by
  // the rename at the close.
  const DosResult created = pc->dosCreate("X.DAT", 0);
  const auto data = record(8, 0);
  ASSERT_FALSE(pc->dosWrite(created.ax, data.data(), 8).carry);
  // Something that cannot be replaced appears under the name before the close.
  fs::create_directory(dir.path() / "X.DAT");
  dir.write("X.DAT/KEEP", "keep");
  EXPECT_TRUE(pc->dosClose(created.ax).carry);
  EXPECT_EQ(dir.names(), std::set<std::string>{"X.DAT"});
  EXPECT_EQ(dir.read("X.DAT/KEEP"), "keep");
}

// Destroying the machine is not a close: the unfinished write is thrown away with its temporary,
// and the old file stays as it was.
TEST_F(PcFileTest, DestructorRemovesAFileStillBeingWritten) {
  dir.write("SAVEFILE.DAT", "old");
  const DosResult created = pc->dosCreate("SAVEFILE.DAT", 0);
  const auto data = record(56, 2);
  pc->dosWrite(created.ax, data.data(), 56);
  pc.reset();
  EXPECT_EQ(dir.names(), std::set<std::string>{"SAVEFILE.DAT"});
  EXPECT_EQ(dir.read("SAVEFILE.DAT"), "old");
}

// The one call made to fail, and the error code it must then report.
struct SeamCase {
  DosCall call;
  uint16_t error;
};

void PrintTo(const SeamCase& c, std::ostream* os) { *os << "call " << int(c.call); }

class DosFailureSeamTest : public PcFileTest, public ::testing::WithParamInterface<SeamCase> {};

// Runs a whole save and load with one kind of call failing. Whichever it is, the file must hold
// one complete record, old or new, with no temporary beside it and no handle lost.
TEST_P(DosFailureSeamTest, TheCallFailsAndNothingElseChanges) {
  const SeamCase c = GetParam();
  const auto before = record(56, 1), after = record(56, 100);
  ASSERT_FALSE(save("SAVEFILE.DAT", before)[2].carry);
  // Set after the first save, so that the old record is in place whatever the failing call is.
  pc->setDosFailure([&](DosCall call) { return call == c.call; });

  // Save: the old file stays unless every call succeeded.
  const auto saved = save("SAVEFILE.DAT", after);
  const bool saveFailed = saved[0].carry || saved[1].carry || saved[2].carry;
  EXPECT_EQ(saveFailed, c.call == DosCall::Create || c.call == DosCall::Write || c.call == DosCall::Close);
  // Index into the three results of save. Open and Read also map to 2, but a save makes neither
  // call, so the value is not used for them.
  const size_t failedStep = c.call == DosCall::Create ? 0 : c.call == DosCall::Write ? 1 : 2;
  if (saveFailed) {
    EXPECT_EQ(saved[failedStep].ax, c.error);
  }
  EXPECT_EQ(dir.read("SAVEFILE.DAT"), str(saveFailed ? before : after));
  EXPECT_EQ(dir.names(), std::set<std::string>{"SAVEFILE.DAT"});

  // Load.
  std::array<uint8_t, 56> buffer{};
  const DosResult opened = pc->dosOpen("SAVEFILE.DAT", 0);
  EXPECT_EQ(opened.carry, c.call == DosCall::Open);
  if (opened.carry) {
    EXPECT_EQ(opened.ax, c.error);
  } else {
    const DosResult read = pc->dosRead(opened.ax, buffer.data(), 56);
    EXPECT_EQ(read.carry, c.call == DosCall::Read);
    if (read.carry) {
      EXPECT_EQ(read.ax, c.error);
      // A failed read must leave both the buffer and the file position alone. With the failure
      // switched off the same handle then gives all 56 bytes, which it couldn't if the position
      // had moved.
      EXPECT_EQ(buffer, (std::array<uint8_t, 56>{})) << "nothing read";
      pc->setDosFailure(nullptr);
      EXPECT_EQ(pc->dosRead(opened.ax, buffer.data(), 56).ax, 56) << "position unchanged";
    }
    // The failing close is tried on a file opened for reading too. It reports the error but still
    // frees the handle, or the create at the end would get 6 instead of 5.
    const DosResult closed = pc->dosClose(opened.ax);
    EXPECT_EQ(closed.carry, c.call == DosCall::Close);
  }
  // Every handle was given back, whatever failed.
  pc->setDosFailure(nullptr);
  EXPECT_EQ(pc->dosCreate("OTHER.DAT", 0).ax, 5);
}

INSTANTIATE_TEST_SUITE_P(Calls, DosFailureSeamTest,
                         ::testing::Values(SeamCase{DosCall::Create, dos_error::AccessDenied},
                                           SeamCase{DosCall::Open, dos_error::AccessDenied},
                                           SeamCase{DosCall::Read, dos_error::ReadFault},
                                           SeamCase{DosCall::Write, dos_error::WriteFault},
                                           SeamCase{DosCall::Close, dos_error::WriteFault}),
                         [](const ::testing::TestParamInfo<SeamCase>& param) {
                           switch (param.param.call) {
                             case DosCall::Create: return std::string("Create");
                             case DosCall::Open: return std::string("Open");
                             case DosCall::Read: return std::string("Read");
                             case DosCall::Write: return std::string("Write");
                             case DosCall::Close: return std::string("Close");
                             default: return std::string("Other");
                           }
                         });

}  // namespace
}  // namespace isles
