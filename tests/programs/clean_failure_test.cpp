// SPDX-License-Identifier: MIT
// Odd inputs and outputs run through the program itself: each run ends within a few
// seconds and bounded memory, with its exit code and one short line that names the file,
// and leaves the files around it as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/common/input_script.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

constexpr auto TimeLimit = std::chrono::seconds(5);
constexpr auto KillAfter = std::chrono::seconds(10);
constexpr long MemoryLimitKiB = 512 * 1024;
constexpr size_t LineLimit = 300;

// What a directory holds: each name with its kind, a regular file with its bytes, a link
// with where it points.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    const fs::file_status status = fs::symlink_status(entry.path());
    switch (status.type()) {
      case fs::file_type::regular: out[name] = "file " + readText(entry.path()); break;
      case fs::file_type::directory: out[name] = "directory"; break;
      case fs::file_type::symlink: out[name] = "link to " + fs::read_symlink(entry.path()).string(); break;
      case fs::file_type::fifo: out[name] = "fifo"; break;
      case fs::file_type::character: out[name] = "character device"; break;
      case fs::file_type::socket: out[name] = "socket"; break;
      default: out[name] = "other"; break;
    }
  }
  return out;
}

// A device that takes no byte: a node of /dev/full's own when the test may make one, else a
// link to it. Either way a program that removed it on a failed write would remove only
// the test's name, never the system's device.
void makeFullDevice(const fs::path& p) {
  if (::geteuid() == 0 && ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) return;
  fs::create_symlink("/dev/full", p);
}

void makeFifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << std::strerror(errno); }

void makeDirectory(const fs::path& p) { fs::create_directory(p); }

void makeLinkToDevNull(const fs::path& p) { fs::create_symlink("/dev/null", p); }

// A socket bound to the name; its descriptor stays open until the test program ends.
void makeSocket(const fs::path& p) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = p.string();
  ASSERT_LT(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
}

struct ChildRun {
  Measured measured;
  std::string out, err;
};

// The program in `dir`; what it prints is kept outside `dir`, so that the directory holds
// only what the run itself leaves there.
ChildRun runIsles(const fs::path& dir, const std::vector<std::string>& args) {
  const TempDir captures("isles-clean-failure-out");
  ChildRun r;
  r.measured =
      runWatched(ISLES_BINARY, args, dir, captures.path / "out", captures.path / "err", KillAfter, MemoryLimitKiB);
  r.out = readText(captures.path / "out");
  r.err = readText(captures.path / "err");
  return r;
}

// Also kept in the test's XML report, for a look at how close each run comes.
void expectEndedInBounds(const ChildRun& r) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(r.measured.elapsed);
  ::testing::Test::RecordProperty("milliseconds", std::to_string(milliseconds.count()));
  ::testing::Test::RecordProperty("peakResidentKiB", std::to_string(r.measured.peakResidentKiB));
  EXPECT_FALSE(r.measured.timedOut) << "still running after " << KillAfter.count() << " s";
  EXPECT_FALSE(r.measured.overMemory) << "passed " << MemoryLimitKiB << " KiB while running";
  EXPECT_LT(r.measured.elapsed, TimeLimit) << r.measured.elapsed.count() << " s";
  EXPECT_LT(r.measured.peakResidentKiB, MemoryLimitKiB);
}

// One line of at most LineLimit printable ASCII bytes, starting with the program's name.
void expectOneBoundedLine(const std::string& err) {
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
  EXPECT_LE(err.size(), LineLimit + 1) << err.size() << " bytes";
  for (const char c : err.substr(0, err.size() - 1)) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<unsigned char>(c)) << " in " << err;
  }
  EXPECT_EQ(err.rfind("isles: ", 0), 0u) << err;
}

// ---------------------------------------------------------------- the table

struct OddCase {
  const char* name;
  std::function<void(const fs::path& dir)> setup;
  std::vector<std::string> args;
  int exitCode;
  std::string message;                 // the whole line, without its newline
  std::set<std::string> written = {};  // what the run may add to the directory
};

void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name << " " << ::testing::PrintToString(c.args); }

std::string repeated(char c, size_t n) { return std::string(n, c); }

// Bytes that look like nothing, the same on every run.
std::string noise(size_t n) {
  std::mt19937 random(1);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

const std::string MiB = std::to_string(MaxInputScriptBytes >> 20);
const std::string KeyBytes = std::to_string(MaxScriptKeyBytes);

// A save state of frame 150 as `name`, its header line passed through `edit`; made by the
// program itself in a folder of its own.
void makeState(const fs::path& file, const std::function<std::string(std::string)>& edit = {}) {
  const TempDir work("isles-clean-failure-state");
  ASSERT_EQ(runChild(ISLES_BINARY, {"--headless", "--frames", "150", "--save-state", "s.state"}, work.path, {},
                     work.path / "out"),
            0);
  std::string bytes = readText(work.path / "s.state");
  if (edit) {
    const size_t end = bytes.find('\n');
    bytes = edit(bytes.substr(0, end)) + bytes.substr(end);
  }
  writeText(file, bytes);
}

std::string replaced(std::string line, const std::string& from, const std::string& to) {
  return line.replace(line.find(from), from.size(), to);
}

// clang-format off
std::vector<OddCase> oddCases() {
  return {
      // Input scripts and demos that cannot be read whole.
      {"InputIsDevZero", {}, {"--headless", "--input", "/dev/zero"}, 2,
       "isles: the input script '/dev/zero' is a character device, not a regular file"},
      {"InputIsADirectory", [](const fs::path& d) { fs::create_directory(d / "scripts"); },
       {"--headless", "--input", "scripts"}, 2, "isles: the input script 'scripts' is a directory, not a regular file"},
      {"InputIsAFifo", [](const fs::path& d) { makeFifo(d / "s.fifo"); }, {"--headless", "--input", "s.fifo"}, 2,
       "isles: the input script 's.fifo' is a FIFO, not a regular file"},
      {"InputIsASocket", [](const fs::path& d) { makeSocket(d / "s.sock"); }, {"--headless", "--input", "s.sock"}, 2,
       "isles: the input script 's.sock' is a socket, not a regular file"},
      {"InputOverTheSizeLimit",
       [](const fs::path& d) { writeText(d / "big.txt", "#" + repeated(' ', MaxInputScriptBytes)); },
       {"--headless", "--input", "big.txt"}, 2,
       "isles: the input script 'big.txt' is larger than " + MiB + " MiB, the most a script or demo may be"},
      {"InputOverTheKeyByteLimit",
       // Four key bytes a capital: Shift and the letter, each down and up.
       [](const fs::path& d) { writeText(d / "many.txt", "0 type " + repeated('A', MaxScriptKeyBytes / 4 + 1)); },
       {"--headless", "--input", "many.txt"}, 2,
       "isles: many.txt:1: more than " + KeyBytes + " key bytes, the most a script or demo may give"},
      {"TimedemoOfDevUrandom", {}, {"--timedemo", "/dev/urandom"}, 2,
       "isles: the input script '/dev/urandom' is a character device, not a regular file"},
      {"TimedemoOfNoise", [](const fs::path& d) { writeText(d / "noise.bin", noise(4096)); },
       {"--timedemo", "noise.bin"}, 2,
       "isles: noise.bin:1: bad frame number '%\\xEB\\x8CH\\xFF\\x89\\xCB\\x85O\\xC0\\x90\\x81...' (92 bytes)"},

      // Values that would make a refusal long or span lines.
      {"KeyNameOfAMillionLetters",
       [](const fs::path& d) { writeText(d / "s.txt", "1 tap " + repeated('A', 1'000'000)); },
       {"--headless", "--input", "s.txt"}, 2,
       "isles: s.txt:1: unknown key '" + repeated('A', 40) + "...' (1000000 bytes)"},
      {"KeyNameOfControlBytes", [](const fs::path& d) { writeText(d / "s.txt", "1 tap \x01\x1b[2J\n"); },
       {"--headless", "--input", "s.txt"}, 2, "isles: s.txt:1: unknown key '\\x01\\x1B[2J'"},
      {"ScriptNameWithALineBreak", [](const fs::path& d) { writeText(d / "bad\nname.txt", "1 tap Spcae\n"); },
       {"--headless", "--input", "bad\nname.txt"}, 2, "isles: bad\\nname.txt:1: unknown key 'Spcae'"},
      {"MissingScriptWithAnEscape", {}, {"--headless", "--input", "no\x1b[31mpe"}, 2,
       "isles: cannot read the input script 'no\\x1B[31mpe': No such file or directory"},
      {"MissingScriptWithALongName", {}, {"--headless", "--input", repeated('x', 1000)}, 2,
       "isles: cannot read the input script '" + repeated('x', 160) + "...' (1000 bytes): File name too long"},
      // The longest argument Linux passes is 128 KiB.
      {"OptionValueOfAHundredThousandDigits", {}, {"--scale", repeated('9', 100'000)}, 2,
       "isles: --scale needs a whole number from 1 to 16, not '" + repeated('9', 40) +
           "...' (100000 bytes) (see --help)"},
      {"UnknownOptionWithALineBreak", {}, {"--bo\ngus"}, 2, "isles: unknown option '--bo\\ngus' (see --help)"},
      {"StrayArgumentOfNonAscii", {}, {"caf\xc3\xa9"}, 2, "isles: unexpected argument 'caf\\xC3\\xA9' (see --help)"},

      // Window options where there is no window.
      {"ScaleWithHeadless", {}, {"--headless", "--frames", "1", "--scale", "2"}, 2,
       "isles: --scale works only in the window, not with --headless (see --help)"},
      {"FullscreenWithHeadless", {}, {"--fullscreen", "--headless", "--frames", "1"}, 2,
       "isles: --fullscreen works only in the window, not with --headless (see --help)"},
      {"IntegerScalingWithHeadless", {}, {"--headless", "--frames", "1", "--integer-scaling"}, 2,
       "isles: --integer-scaling works only in the window, not with --headless (see --help)"},
      {"RecordWithHeadless", {}, {"--headless", "--frames", "1", "--record", "r.txt"}, 2,
       "isles: --record works only in the window, not with --headless (see --help)"},
      {"FullscreenWithTimedemo", [](const fs::path& d) { writeText(d / "d.txt", "1 tap A\n"); },
       {"--timedemo", "d.txt", "--fullscreen"}, 2,
       "isles: --fullscreen works only in the window, not with --timedemo (see --help)"},

      // Outputs that cannot be written whole: exit code 1, whichever it is.
      {"TraceToAFullDevice", [](const fs::path& d) { makeFullDevice(d / "full"); },
       {"--headless", "--frames", "3", "--trace", "full"}, 1,
       "isles: the trace 'full' could not be written completely"},
      {"DumpToAFullDevice", [](const fs::path& d) { makeFullDevice(d / "full"); },
       {"--headless", "--frames", "3", "--dump-state", "full"}, 1,
       "isles: the state dump 'full' could not be written completely"},
      {"ScreenshotToAFullDevice", [](const fs::path& d) { makeFullDevice(d / "full"); },
       {"--headless", "--frames", "3", "--screenshot", "full"}, 1,
       "isles: the screenshot 'full' could not be written completely: No space left on device"},
      {"AFailedDumpKeepsTheScreenshot", [](const fs::path& d) { makeFullDevice(d / "full"); },
       {"--headless", "--frames", "3", "--dump-state", "full", "--screenshot", "p.png"}, 1,
       "isles: the state dump 'full' could not be written completely", {"p.png"}},

      // Save states that cannot be loaded: nothing runs, nothing is written, the file stays.
      {"LoadStateEmpty", [](const fs::path& d) { writeText(d / "e.state", ""); },
       {"--headless", "--load-state", "e.state", "--dump-state", "d.json"}, 2,
       "isles: cannot load the state 'e.state': it is empty"},
      {"LoadStateMissing", {}, {"--headless", "--load-state", "no.state", "--frames", "200"}, 2,
       "isles: cannot load the state 'no.state': there is no such file"},
      {"LoadStateIsADirectory", [](const fs::path& d) { fs::create_directory(d / "s.state"); },
       {"--headless", "--load-state", "s.state", "--frames", "200"}, 2,
       "isles: cannot load the state 's.state': it is a directory, not a file"},
      {"LoadStateIsAFifo", [](const fs::path& d) { makeFifo(d / "s.fifo"); },
       {"--headless", "--load-state", "s.fifo", "--frames", "200"}, 2,
       "isles: cannot load the state 's.fifo': it is a FIFO, not a file"},
      {"LoadStateOfNoise", [](const fs::path& d) { writeText(d / "n.state", noise(4096)); },
       {"--headless", "--load-state", "n.state", "--frames", "200"}, 2,
       "isles: cannot load the state 'n.state': it is not a save state of Isles"},
      {"LoadStateOfAnotherVersion",
       [](const fs::path& d) {
         makeState(d / "s.state", [](std::string l) { return replaced(l, "version=1.0.0", "version=0.9.0"); });
       },
       {"--headless", "--load-state", "s.state", "--frames", "200", "--dump-state", "d.json"}, 2,
       "isles: cannot load the state 's.state': it was saved by Isles 0.9.0; this is Isles 1.0.0"},
      {"LoadStateOfAVersionOfControlBytes",
       [](const fs::path& d) {
         makeState(d / "s.state", [](std::string l) { return replaced(l, "version=1.0.0", "version=1\x1b[2J"); });
       },
       {"--headless", "--load-state", "s.state", "--frames", "200"}, 2,
       "isles: cannot load the state 's.state': its header is damaged"},
      {"LoadStateWithAnotherChecksum",
       [](const fs::path& d) {
         makeState(d / "s.state", [](std::string l) { return l.substr(0, l.size() - 16) + "0000000000000000"; });
       },
       {"--headless", "--load-state", "s.state", "--frames", "200"}, 2,
       "isles: cannot load the state 's.state': it is damaged (its checksum does not match)"},
      {"FramesBeforeTheState", [](const fs::path& d) { makeState(d / "s.state"); },
       {"--headless", "--load-state", "s.state", "--frames", "149"}, 2,
       "isles: --frames 149 is before the state's frame 150"},
      {"StateWithATimedemo", [](const fs::path& d) { writeText(d / "d.txt", "1 tap A\n"); },
       {"--timedemo", "d.txt", "--save-state", "s.state"}, 2,
       "isles: --timedemo plays its demo from power-on; it takes no state (see --help)"},

      // A save state that cannot be written once the run is over.
      {"SaveStateAfterTheGameEnded",
       [](const fs::path& d) { writeText(d / "q.txt", "0 type A\n4 tap Enter\n20 tap Esc\n40 tap Z\n"); },
       {"--headless", "--input", "q.txt", "--frames", "200", "--save-state", "s.state"}, 1,
       "isles: no state is written to 's.state': the game had ended before the run did"},

      // Files and folders the options name that cannot be used: refused before anything
      // runs (before a window would open), exit code 2.
      {"TraceIntoAMissingFolder", {}, {"--headless", "--frames", "3", "--trace", "no/t.txt"}, 2,
       "isles: cannot write the trace 'no/t.txt': the folder 'no' does not exist"},
      {"DumpIntoAMissingFolder", {}, {"--headless", "--frames", "3", "--dump-state", "no/d.json"}, 2,
       "isles: cannot write the state dump 'no/d.json': the folder 'no' does not exist"},
      {"DumpOfALineBreakName", {}, {"--headless", "--frames", "3", "--dump-state", "no\n/d.json"}, 2,
       "isles: cannot write the state dump 'no\\n/d.json': the folder 'no\\n' does not exist"},
      {"ScreenshotOntoADirectory", [](const fs::path& d) { makeDirectory(d / "shots"); },
       {"--headless", "--frames", "3", "--screenshot", "shots"}, 2,
       "isles: cannot write the screenshot 'shots': it is a directory"},
      {"DumpIntoAFifo", [](const fs::path& d) { makeFifo(d / "d.fifo"); },
       {"--headless", "--frames", "3", "--dump-state", "d.fifo"}, 2,
       "isles: cannot write the state dump 'd.fifo': it is a FIFO, not a regular file"},
      {"TraceBelowAFile", [](const fs::path& d) { writeText(d / "notes.txt", "mine\n"); },
       {"--headless", "--frames", "3", "--trace", "notes.txt/t.txt"}, 2,
       "isles: cannot write the trace 'notes.txt/t.txt': Not a directory"},
      {"SaveStateIntoAMissingFolder", {}, {"--headless", "--frames", "3", "--save-state", "states/one"}, 2,
       "isles: cannot write the state 'states/one': the folder 'states' does not exist"},
      // In a run for the window: refused with no window opened (and no display needed).
      {"RecordIntoAMissingFolder", {}, {"--record", "demos/d.txt"}, 2,
       "isles: cannot write the demo 'demos/d.txt': the folder 'demos' does not exist"},
      {"RecordOntoADirectory", [](const fs::path& d) { makeDirectory(d / "demos"); }, {"--record", "demos"}, 2,
       "isles: cannot write the demo 'demos': it is a directory"},
      {"ControllerScriptIsADirectory", [](const fs::path& d) { makeDirectory(d / "pads"); },
       {"--controller-script", "pads"}, 2, "isles: the controller script 'pads' is a directory, not a regular file"},
      {"ConfigThatDoesNotExist", {}, {"--config", "mine.toml"}, 2,
       "isles: the settings file 'mine.toml' (--config) does not exist"},
      {"SaveDirThatDoesNotExist", {}, {"--headless", "--frames", "3", "--save-dir", "saves"}, 2,
       "isles: the save folder 'saves' (--save-dir) does not exist"},
      {"SaveDirThatIsAFile", [](const fs::path& d) { writeText(d / "saves", "mine\n"); },
       {"--save-dir", "saves", "--scale", "2"}, 2,
       "isles: the save folder 'saves' (--save-dir) is a file, not a folder"},
  };
}
// clang-format on

class OddInputs : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddInputs, EndWithTheirCodeAndOneShortLine) {
  const OddCase& c = GetParam();
  const TempDir dir("isles-clean-failure");
  if (c.setup) c.setup(dir.path);
  if (HasFatalFailure()) return;
  const auto before = snapshot(dir.path);

  const ChildRun r = runIsles(dir.path, c.args);
  expectEndedInBounds(r);
  EXPECT_EQ(r.measured.exitCode, c.exitCode) << r.err;
  expectOneBoundedLine(r.err);
  EXPECT_EQ(r.err, c.message + "\n");
  if (c.exitCode == 2) {
    EXPECT_EQ(r.out, "") << "a refusal runs nothing";
  }

  auto after = snapshot(dir.path);
  for (const std::string& name : c.written) EXPECT_EQ(after.erase(name), 1u) << name << " was not written";
  EXPECT_EQ(after, before) << "the run changed the files around it";
}

INSTANTIATE_TEST_SUITE_P(CleanFailure, OddInputs, ::testing::ValuesIn(oddCases()),
                         [](const ::testing::TestParamInfo<OddCase>& tc) { return std::string(tc.param.name); });

// A folder the run may not write to: refused before the run, as a missing one is. Root
// writes anywhere, so only another user sees it.
TEST(CleanFailure, AnOutputInAFolderThatCannotBeWrittenIsRefusedFirst) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  const TempDir dir("isles-clean-failure");
  fs::create_directory(dir.path / "locked");
  fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const ChildRun r = runIsles(dir.path, {"--headless", "--frames", "3", "--trace", "locked/t.txt"});
  fs::permissions(dir.path / "locked", fs::perms::owner_all);
  expectEndedInBounds(r);
  EXPECT_EQ(r.measured.exitCode, 2);
  EXPECT_EQ(r.err,
            "isles: cannot write the trace 'locked/t.txt': the folder 'locked' cannot be written to "
            "(Permission denied)\n");
  EXPECT_FALSE(fs::exists(dir.path / "locked" / "t.txt"));
}

// ---------------------------------------------------------------- SAVEFILE.DAT of another kind

// Into the game on the world map, then L or S and the question answered yes (Z).
std::string scriptWithKey(char key) {
  return std::string("10 type HERO\n30 tap Enter\n100 tap ") + key + "\n110 tap Z\n";
}

struct Outcome {
  ChildRun run;
  std::string dump, picture;
};

// The run of `key` in `dir` (with whatever SAVEFILE.DAT it holds), ending on the message.
Outcome play(const fs::path& dir, char key) {
  writeText(dir / "s.txt", scriptWithKey(key));
  Outcome o;
  o.run = runIsles(
      dir, {"--headless", "--input", "s.txt", "--frames", "200", "--dump-state", "d.json", "--screenshot", "p.png"});
  o.dump = readText(dir / "d.json");
  o.picture = readText(dir / "p.png");
  fs::remove(dir / "s.txt");
  fs::remove(dir / "d.json");
  fs::remove(dir / "p.png");
  return o;
}

struct SaveFileKind {
  const char* name;
  void (*make)(const fs::path& path);
};

void PrintTo(const SaveFileKind& k, std::ostream* os) { *os << k.name; }

class SaveFileOfAnotherKind : public ::testing::TestWithParam<SaveFileKind> {
 protected:
  void SetUp() override {
    GetParam().make(dir_.path / "SAVEFILE.DAT");
    ASSERT_FALSE(HasFatalFailure());
    before_ = snapshot(dir_.path);
  }

  void expectUntouched(const Outcome& o) const {
    expectEndedInBounds(o.run);
    EXPECT_EQ(o.run.measured.exitCode, 0) << o.run.err;
    EXPECT_EQ(o.run.err, "");
    EXPECT_EQ(snapshot(dir_.path), before_) << "SAVEFILE.DAT was replaced, or something was left beside it";
  }

  TempDir dir_{"isles-clean-failure"};
  std::map<std::string, std::string> before_;
};

// The load fails the way it does with no save at all: the same error on the screen and
// the same state afterwards.
TEST_P(SaveFileOfAnotherKind, LoadShowsTheErrorAndChangesNothing) {
  const Outcome o = play(dir_.path, 'L');
  expectUntouched(o);

  const TempDir none("isles-clean-failure");
  const Outcome reference = play(none.path, 'L');
  ASSERT_EQ(reference.run.measured.exitCode, 0) << reference.run.err;
  ASSERT_FALSE(reference.dump.empty());
  EXPECT_EQ(o.dump, reference.dump);
  EXPECT_EQ(o.picture, reference.picture) << "not the load error of a missing save";
}

// The save fails as it does onto a directory, which no rename can replace, and leaves
// SAVEFILE.DAT as it was.
TEST_P(SaveFileOfAnotherKind, SaveShowsTheErrorAndReplacesNothing) {
  const Outcome o = play(dir_.path, 'S');
  expectUntouched(o);

  const TempDir folder("isles-clean-failure");
  makeDirectory(folder.path / "SAVEFILE.DAT");
  const Outcome failed = play(folder.path, 'S');
  const TempDir empty("isles-clean-failure");
  const Outcome saved = play(empty.path, 'S');
  ASSERT_TRUE(fs::is_regular_file(empty.path / "SAVEFILE.DAT")) << "the reference save did not save";
  ASSERT_NE(failed.picture, saved.picture) << "the failed save looks like a good one";
  EXPECT_EQ(o.dump, failed.dump);
  EXPECT_EQ(o.picture, failed.picture) << "not the save error";
}

INSTANTIATE_TEST_SUITE_P(CleanFailure, SaveFileOfAnotherKind,
                         ::testing::Values(SaveFileKind{"Fifo", makeFifo}, SaveFileKind{"Directory", makeDirectory},
                                           SaveFileKind{"LinkToDevNull", makeLinkToDevNull},
                                           SaveFileKind{"Socket", makeSocket}),
                         [](const ::testing::TestParamInfo<SaveFileKind>& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------- stopped from outside

// Ctrl+C, a closed terminal or a SIGTERM end a headless run as a closed window ends one:
// the exit text, the dump and the whole trace written, exit code 0.
struct StopCase {
  const char* name;
  int signal;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopSignals : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignals, EndAHeadlessRunAsAClosedWindowDoes) {
  const TempDir dir("isles-clean-failure");
  const TempDir captures("isles-clean-failure-out");
  const Child run = startChild(
      ISLES_BINARY, {"--headless", "--frames", "100000000", "--trace", "trace.txt", "--dump-state", "end.json"},
      dir.path, {}, captures.path / "out");
  // Under way: the trace has reached its file.
  const auto deadline = std::chrono::steady_clock::now() + KillAfter;
  while (readText(dir.path / "trace.txt").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(::kill(run.pid, GetParam().signal), 0);
  EXPECT_EQ(waitChild(run, KillAfter), 0);
  const std::string out = readText(captures.path / "out");
  EXPECT_NE(out.find("Thank you for"), std::string::npos) << "no exit text: " << out.substr(0, LineLimit);
  EXPECT_EQ(out.find("isles: "), std::string::npos) << out.substr(0, LineLimit);
  const std::string dump = readText(dir.path / "end.json");
  EXPECT_NE(dump.find("\"exitCode\": 0"), std::string::npos) << "no dump of the ended game";
  const std::string trace = readText(dir.path / "trace.txt");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n') << "the trace was cut short";
}

INSTANTIATE_TEST_SUITE_P(CleanFailure, StopSignals,
                         ::testing::Values(StopCase{"Interrupt", SIGINT}, StopCase{"HangUp", SIGHUP},
                                           StopCase{"Terminate", SIGTERM}),
                         [](const ::testing::TestParamInfo<StopCase>& tc) { return std::string(tc.param.name); });

// ---------------------------------------------------------------- the limits at their edge

TEST(InputLimits, AFileOfExactlyTheSizeAndKeyByteLimitsIsRead) {
  const TempDir dir("isles-clean-failure");
  // The most key bytes, padded with a comment to the most bytes.
  std::string text = "0 type " + repeated('A', MaxScriptKeyBytes / 4) + "\n#";
  text += repeated(' ', MaxInputScriptBytes - text.size());
  writeText(dir.path / "edge.txt", text);
  EXPECT_EQ(readInputScript(dir.path / "edge.txt").events.size(), MaxScriptKeyBytes);

  writeText(dir.path / "over.txt", text + " ");
  EXPECT_THROW(readInputScript(dir.path / "over.txt"), ScriptError);
}

}  // namespace
}  // namespace isles::test
