// SPDX-License-Identifier: MIT
// The isles program itself: its exit codes for bad scripts, options and data, a demo of its
// own data and of other data, the refusal without a display, --version and --help, and the
// files a headless run writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "game/build_config.h"
#include "host/common/input_script.h"
#include "support/fixture.h"
#include "support/indexed_png.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {
namespace {

using test::TempDir;

using test::readIndexedPng;
using test::readText;

// Runs the built isles program through a shell and judges it as a user would, by exit code,
// printed text and the files it leaves. Each test makes its own temporary directory, puts any
// scripts, demos or folders there, then hands an option string to the runner, which returns one
// result to check. Since every run starts inside that directory, relative names in the options and
// in expected messages refer to files there, and tests share no state.
struct Outcome {
  // Stays -1 if the shell could not be started or was ended by a signal, so it matches neither 0
  // nor 2.
  int exitCode = -1;
  std::string out, err;
};

// Blocks until the program ends, so both output files are complete when read. `args` is left
// unquoted for the shell to split into options; `env` goes straight before the binary, so it can
// be an `env` command with its own settings.
Outcome runBinary(const TempDir& dir, const std::string& args, const std::string& env = "") {
  const auto out = dir.path / "stdout.txt";
  const auto err = dir.path / "stderr.txt";
  const std::string command = "cd '" + dir.path.string() + "' && " + env + " '" + ISLES_BINARY + "' " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Outcome o;
  // The status from `system` is an encoded wait status; the exit code must be extracted from it.
  if (status != -1 && WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  o.out = readText(out);
  o.err = readText(err);
  return o;
}

TEST(Program, RefusesABadScriptWithExitCode2) {
  TempDir dir;
  // The first line is valid, so the reported line number, 2, shows that counting starts at 1.
  dir.file("s.txt", "10 type HI\n12 down Spcae\n");
  const Outcome o = runBinary(dir, "--headless --input s.txt");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err, "isles: s.txt:2: unknown key 'Spcae'\n");
  EXPECT_EQ(o.out, "");
}

TEST(Program, RefusesABadOptionWithExitCode2) {
  TempDir dir;
  for (const char* args : {"--bogus", "--headless", "--scale 0", "--frames"}) {
    const Outcome o = runBinary(dir, args);
    EXPECT_EQ(o.exitCode, 2) << args;
    // One newline means a one-line message, with no usage text after it.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << args << ": " << o.err;
  }
}

TEST(Program, PlaysADemoOfItsOwnDataAndRefusesOneOfOtherData) {
  TempDir dir;
  // The hash is computed here, so the demo still matches after the built-in data changes.
  dir.file("own.txt", demoHeaderLine("1.0.0", builtInData().hash()) + "\n5 byte 0x1e\n");
  const Outcome own = runBinary(dir, "--headless --input own.txt");
  EXPECT_EQ(own.exitCode, 0) << own.err;

  // Same version and event as the accepted demo; only the data hash differs.
  dir.file("other.txt", "#! isles-demo version=1.0.0 data=0000000000000001\n5 byte 0x1e\n");
  const Outcome other = runBinary(dir, "--headless --input other.txt");
  EXPECT_EQ(other.exitCode, 2);
  EXPECT_NE(other.err.find("0000000000000001"), std::string::npos) << other.err;
}

TEST(Program, RefusesDataThatDoesNotPackWithExitCode2) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "empty");
  const Outcome o = runBinary(dir, "--headless --frames 10 --data empty --dump-state d.json");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path / "d.json"));
}

// A window run refused for want of a display leaves nothing behind in the player's home.
TEST(Program, WithoutADisplaySaysSoInOneSentence) {
  TempDir dir;
  const std::string home = (dir.path / "home").string();
  // It must exist beforehand: `is_empty` below throws on a missing path.
  std::filesystem::create_directories(home);
  const Outcome o = runBinary(dir, "--trace trace.txt --record demo.txt",
                              "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME "
                              "-u XDG_STATE_HOME HOME=" +
                                  home);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err, "isles: no display is available; run with --headless --input FILE (see --help).\n");
  EXPECT_TRUE(std::filesystem::is_empty(home)) << "files were made in the home folder";
  EXPECT_FALSE(std::filesystem::exists(dir.path / "trace.txt")) << "the trace of a run that never began";
  EXPECT_FALSE(std::filesystem::exists(dir.path / "demo.txt")) << "the demo of a run that never began";
}

TEST(Program, VersionAndHelp) {
  TempDir dir;
  const Outcome version = runBinary(dir, "--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "isles " + std::string(ProgramVersion) + "\n");
  const Outcome help = runBinary(dir, "--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--dump-state FILE"), std::string::npos);
}

TEST(Program, HeadlessRunWritesItsDumpScreenshotAndTrace) {
  TempDir dir;
  dir.file("s.txt", "10 type HI\n");
  const Outcome o =
      runBinary(dir, "--headless --input s.txt --frames 30 --dump-state d.json --screenshot p.png --trace t.txt");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const auto dump = nlohmann::json::parse(readText(dir.path / "d.json"));
  EXPECT_EQ(dump["frame"], 30);
  EXPECT_EQ(dump["playerName"], "HI");
  EXPECT_TRUE(dump["exitCode"].is_null());
  std::vector<uint8_t> pixels, palette;
  EXPECT_TRUE(readIndexedPng((dir.path / "p.png").string(), pixels, palette));

  // One line per retrace, frames 0 to 30, each with 16 hex digits.
  std::istringstream trace(readText(dir.path / "t.txt"));
  std::string line;
  uint64_t expected = 0;
  while (std::getline(trace, line)) {
    const std::string prefix = std::to_string(expected) + " ";
    // `rfind` from position 0 is a starts-with test. A skipped or repeated frame stops the test
    // here.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // For frame 10 the prefix "10 " has 3 characters, so the line must have 19.
    EXPECT_EQ(line.size(), prefix.size() + 16) << line;
    ++expected;
  }
  // Catches a trace that is empty or cut short, which the loop alone would accept.
  EXPECT_EQ(expected, 31u);
}

}  // namespace
}  // namespace isles
