// SPDX-License-Identifier: MIT
// Data folders a modder should never have made, given to the real programs: `isles --data`
// and `isles-pack --check`, each run as a child process. Each must refuse the folder with
// exit code 2 within seconds and a bounded amount of memory, say so on bounded lines of
// printable text naming the file, and leave the folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "support/bad_data_folders.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

// Pairs every broken-folder case with both programs. For each pair the test copies the source
// tree's data folder, lets the case damage the copy, records it with snapshot, hands it to runOn,
// then judges exit code, cost, error text and a second snapshot. The first snapshot has to come
// after the damage and before the run, or the comparison would blame the program for the case's
// own edits. A table-driven test then puts the packer's argument handling under the same kill time
// and memory limit.
constexpr std::chrono::seconds TimeLimit{5};
// Twice TimeLimit, so a run that ends by itself after, say, 7 s still gives its exit code and
// messages and fails only the elapsed check, while a hung one is stopped.
constexpr std::chrono::seconds KillAfter{10};
constexpr long MemoryLimitKiB = 512 * 1024;
constexpr size_t LineLimit = 300;
// ---- what a folder holds, to see that a run changed nothing ----

// Every entry under `dir` (links not followed): its kind, and for a file its size, time
// and, unless it is huge, its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Keyed by relative path and sorted, so two snapshots compare equal whatever order the directory
  // iterator yields entries in.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    // The link itself is examined, so a dangling or circular link is recorded by its target text
    // instead of raising an error.
    const fs::file_status status = it->symlink_status();
    std::string what = std::to_string(static_cast<int>(status.type()));
    if (fs::is_symlink(status)) {
      what += " -> " + fs::read_symlink(it->path()).string();
    } else if (fs::is_regular_file(status)) {
      const uintmax_t size = fs::file_size(it->path());
      // The write time shows up a file rewritten with identical bytes.
      what +=
          " " + std::to_string(size) + " " + std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
      // Up to 8 << 20 = 8388608 bytes the content is compared too; a larger file is judged by size
      // and time alone, which keeps it out of the test's own memory.
      if (size <= (uintmax_t{8} << 20)) what += " " + readText(it->path());
    }
    out[fs::relative(it->path(), dir).string()] = what;
  }
  return out;
}

enum class Program { Isles, Pack };

void PrintTo(Program p, std::ostream* os) { *os << (p == Program::Isles ? "isles" : "isles-pack"); }

struct Ran {
  Measured measured;
  std::string out, err;
};

// Runs in an empty working directory and captures output in a second one, because capture files in
// the first would break the check that the program left nothing there.
Ran runOn(Program program, const fs::path& dataDir) {
  const TempDir work("isles-data-failure-run");
  const TempDir captures("isles-data-failure-out");
  const std::vector<std::string> args =
      program == Program::Isles ? std::vector<std::string>{"--data", dataDir.string(), "--headless", "--frames", "1"}
                                : std::vector<std::string>{"--check", dataDir.string()};
  Ran r;
  r.measured = runWatched(program == Program::Isles ? ISLES_BINARY : ISLES_PACK_BINARY, args, work.path,
                          captures.path / "out", captures.path / "err", KillAfter, MemoryLimitKiB);
  r.out = readText(captures.path / "out");
  r.err = readText(captures.path / "err");
  // Non-fatal, as GoogleTest's ASSERT macros can't be used in a function that returns a value.
  EXPECT_TRUE(fs::is_empty(work.path)) << "the run left files where it ran";
  return r;
}

class BadDataFolder : public ::testing::TestWithParam<std::tuple<BadFolderCase, Program>> {};

TEST_P(BadDataFolder, IsRefusedQuicklyOnBoundedLinesNamingTheFile) {
  const auto& [c, program] = GetParam();
  const TempDir temp("isles-data-failure");
  const fs::path dir = temp.path / c.folderName;
  fs::copy(fs::path(ISLES_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
  c.breakIt(dir);
  const auto before = snapshot(dir);

  const Ran r = runOn(program, dir);
  RecordProperty("seconds", std::to_string(r.measured.elapsed.count()));
  RecordProperty("peak_kib", std::to_string(r.measured.peakResidentKiB));
  EXPECT_FALSE(r.measured.timedOut) << "still running after " << KillAfter.count() << " s";
  EXPECT_FALSE(r.measured.overMemory) << "passed " << MemoryLimitKiB << " KiB while running";
  EXPECT_EQ(r.measured.exitCode, 2) << r.err;
  EXPECT_LT(r.measured.elapsed, TimeLimit) << r.measured.elapsed.count() << " s";
  EXPECT_LT(r.measured.peakResidentKiB, MemoryLimitKiB);
  EXPECT_EQ(r.out, "") << "a refused folder runs nothing";

  // Fatal, because back() on an empty string is undefined.
  ASSERT_FALSE(r.err.empty());
  // Checked apart from the loop, since getline returns an unterminated last line just like a
  // finished one.
  EXPECT_EQ(r.err.back(), '\n');
  std::istringstream lines(r.err);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_LE(line.size(), LineLimit) << line;
    for (const char ch : line) {
      // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
      // it is unsigned they fail the second. Tabs fail as well.
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7F)
          << "byte " << static_cast<int>(static_cast<unsigned char>(ch)) << " in " << line;
    }
    if (program == Program::Pack) {
      EXPECT_TRUE(line.starts_with("isles-pack: ")) << line;
    }
  }
  if (!c.severalProblems) {
    EXPECT_EQ(count, 1u) << r.err;
  }
  for (const std::string& part : c.named)
    EXPECT_NE(r.err.find(part), std::string::npos) << "\"" << part << "\" not in: " << r.err;

  EXPECT_EQ(snapshot(dir), before) << "the folder changed";
}

INSTANTIATE_TEST_SUITE_P(DataFailure, BadDataFolder,
                         ::testing::Combine(::testing::ValuesIn(badFolderCases()),
                                            ::testing::Values(Program::Isles, Program::Pack)),
                         [](const ::testing::TestParamInfo<std::tuple<BadFolderCase, Program>>& param) {
                           // Both programs share the case's name, so the suffix keeps the test
                           // names unique, as GoogleTest requires.
                           return testName(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) == Program::Isles ? "_isles" : "_isles_pack");
                         });

// ---- the packer's command line ----

TEST(PackCommandLine, HelpIsSuccessAndEveryMistakeIsOneNamedLine) {
  struct Line {
    std::vector<std::string> args;
    int exitCode;
    bool usageOnOutput;  // else: one "isles-pack: " line on standard error
  };
  // The last entry holds an escape byte and a newline: echoed raw, either would fail the printable
  // or one-line check below.
  const Line lines[] = {
      {{"--help"}, 0, true},
      {{}, 2, false},
      {{"--bogus"}, 2, false},
      {{"--check"}, 2, false},
      {{"--check", "a", "b"}, 2, false},
      {{"--embed", "out.cpp"}, 2, false},
      {{"--help", "extra"}, 2, false},
      {{"-\x1B[2J\n"}, 2, false},
  };
  for (const Line& l : lines) {
    const TempDir work("isles-pack-command-line");
    const Measured m = runWatched(ISLES_PACK_BINARY, l.args, work.path, work.path / "out", work.path / "err", KillAfter,
                                  MemoryLimitKiB);
    const std::string out = readText(work.path / "out");
    const std::string err = readText(work.path / "err");
    const std::string shown = l.args.empty() ? "(none)" : l.args.front();
    EXPECT_EQ(m.exitCode, l.exitCode) << shown;
    if (l.usageOnOutput) {
      EXPECT_TRUE(out.starts_with("usage: isles-pack")) << out;
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(out, "") << shown;
      EXPECT_TRUE(err.starts_with("isles-pack: ")) << err;
      // The first newline must be the last byte: in a 14-byte message it is at 13. Empty text
      // would pass here, as both sides wrap to npos, but the prefix check above fails it.
      EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
      EXPECT_NE(err.find("isles-pack --help"), std::string::npos) << err;
      for (const char ch : err.substr(0, err.size() - 1)) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << err;
    }
  }
}

}  // namespace
}  // namespace isles::test
