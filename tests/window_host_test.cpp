// The window host on a real X server (Xvfb, started here on a free display): it plays an
// input script to the same state as the headless host, a demo it records replays headless
// to the same state, and key events sent through X (xdotool) reach the game as the right
// set-1 bytes. Skipped, saying why, where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_dir.h"
#include "child_process.h"
#include "host/common/input_script.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

const fs::path Source = ISLES_SOURCE_DIR;
const fs::path Binary = ISLES_BINARY;

std::optional<fs::path> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// A directory of the test's own.
struct WorkDir : TempDir {
  WorkDir() : TempDir("isles-window") {}
};

// An X server of the test's own: Xvfb picks a free display number itself and writes it
// to a pipe, so that tests running side by side never share one.
class Xvfb {
 public:
  explicit Xvfb(const fs::path& program) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devNull = open("/dev/null", O_WRONLY);
      if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
      }
      const std::string fd = std::to_string(fds[1]);
      execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
            "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitChild(Child{pid_}, std::chrono::seconds(10));
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class WindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto xvfb = onPath("Xvfb");
    xdotool_ = onPath("xdotool");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    if (!xdotool_) GTEST_SKIP() << "xdotool is not installed (apt-get install xdotool)";
    server_.emplace(*xvfb);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    // The X and D-Bus client libraries under SDL keep a few allocations to the end; those
    // are theirs, not the game's, so the window runs are not checked for leaks.
    env_ = {"DISPLAY=" + server_->display(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11",
            "ASAN_OPTIONS=detect_leaks=0"};
  }

  std::optional<int> isles(const std::vector<std::string>& args) {
    return runChild(Binary, args, dir_.path, env_, dir_.path / "output.txt");
  }

  nlohmann::json dump(const std::string& name) {
    std::ifstream in(dir_.path / name);
    return nlohmann::json::parse(in);
  }

  WorkDir dir_;
  std::optional<Xvfb> server_;
  std::optional<fs::path> xdotool_;
  std::vector<std::string> env_;
};

// The fields of a dump that may differ between the hosts: none but the file's own path.
void expectSameState(const nlohmann::json& a, const nlohmann::json& b, const std::string& what) {
  ASSERT_TRUE(a.is_object() && b.is_object());
  for (const auto& [key, value] : a.items()) {
    EXPECT_EQ(value, b.value(key, nlohmann::json())) << what << ": " << key;
  }
  EXPECT_EQ(a.size(), b.size()) << what;
}

TEST_F(WindowOnX, PlaysAScriptAndRecordsADemoThatReplaysHeadlessToTheSameState) {
  const std::string script = (Source / "tests/determinism/route.txt").string();
  const std::string frames = "500";
  ASSERT_EQ(isles({"--input", script, "--frames", frames, "--record", "demo.txt", "--dump-state", "window.json"}), 0)
      << "the window run";
  // A fresh directory for each run: the route saves a game.
  fs::remove(dir_.path / "SAVEFILE.DAT");
  ASSERT_EQ(isles({"--headless", "--input", script, "--frames", frames, "--dump-state", "headless.json"}), 0);
  fs::remove(dir_.path / "SAVEFILE.DAT");
  ASSERT_EQ(isles({"--headless", "--input", "demo.txt", "--frames", frames, "--dump-state", "replay.json"}), 0);
  const nlohmann::json window = dump("window.json");
  expectSameState(window, dump("headless.json"), "the script, window and headless");
  expectSameState(window, dump("replay.json"), "the window's demo replayed headless");
  EXPECT_EQ(window["frame"], 500);
}

// Keys typed through the X server arrive as set-1 make and break bytes, the cursor block
// with its 0xE0 prefix, by position: the demo the window records holds them in order.
TEST_F(WindowOnX, XKeyEventsReachTheGameAsSet1Codes) {
  const Child game = startChild(Binary, {"--record", "demo.txt", "--frames", "700"}, dir_.path, env_,
                                dir_.path / "output.txt");
  const std::string keys =
      "set -e; w=$(xdotool search --sync --onlyvisible --name '^Isles$' | head -1); "
      "xdotool windowfocus --sync $w; sleep 0.3; "
      "xdotool key --delay 80 a b Return; sleep 0.3; "
      "xdotool keydown Right; sleep 0.2; xdotool keyup Right; "
      "xdotool key --delay 80 Up KP_Up space i i; "
      "xdotool keydown Shift_L; xdotool key q; xdotool keyup Shift_L; "
      "xdotool key --delay 80 Escape n";
  const auto sent = runChild("/bin/sh", {"-c", keys}, dir_.path, env_, dir_.path / "xdotool.txt");
  const auto code = waitChild(game, std::chrono::seconds(60));
  ASSERT_EQ(sent, 0) << "xdotool could not type into the window";
  ASSERT_EQ(code, 0) << "the window run";

  const InputScript demo = readInputScript(dir_.path / "demo.txt");
  ASSERT_TRUE(demo.header.has_value());
  // The bytes in order; a held key's repeated make codes count once.
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < demo.events.size(); ++i) {
    const uint8_t b = demo.events[i].byte;
    const bool repeat = (bytes.size() >= 1 && bytes.back() == b && b < 0x80) ||
                        (b != 0xE0 && bytes.size() >= 2 && bytes.back() == 0xE0 && bytes[bytes.size() - 2] == b);
    if (repeat) {
      if (bytes.back() == 0xE0) bytes.pop_back();
      continue;
    }
    bytes.push_back(b);
  }
  const std::vector<uint8_t> want = {
      0x1E, 0x9E, 0x30, 0xB0, 0x1C, 0x9C,            // a b Enter
      0xE0, 0x4D, 0xE0, 0xCD,                        // the cursor block's Right
      0xE0, 0x48, 0xE0, 0xC8,                        // Up
      0x48, 0xC8,                                    // the keypad's 8, as Up without Num Lock
      0x39, 0xB9, 0x17, 0x97, 0x17, 0x97,            // Space, I, I
      0x2A, 0x10, 0x90, 0xAA,                        // Shift held around Q
      0x01, 0x81, 0x31, 0xB1,                        // Esc, N
  };
  std::string got;
  for (const uint8_t b : bytes) got += " " + hashText(b).substr(14);
  EXPECT_EQ(bytes, want) << "got" << got;
}

// Closing the window during the name prompt ends the program as a confirmed quit does:
// text mode, the exit text on standard output, exit code 0.
TEST_F(WindowOnX, ClosingTheWindowEndsLikeAConfirmedQuit) {
  const Child game = startChild(Binary, {"--dump-state", "closed.json"}, dir_.path, env_, dir_.path / "output.txt");
  const auto shown = runChild("/bin/sh", {"-c", "xdotool search --sync --onlyvisible --name '^Isles$' >/dev/null; sleep 0.5"},
                              dir_.path, env_);
  ASSERT_EQ(shown, 0) << "the window did not appear";
  kill(game.pid, SIGTERM);  // what a window manager's close leads to: SDL's quit event
  ASSERT_EQ(waitChild(game, std::chrono::seconds(30)), 0);
  std::ifstream in(dir_.path / "output.txt");
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(output.find("Thank you for"), std::string::npos) << output;
  const nlohmann::json closed = dump("closed.json");
  EXPECT_EQ(closed["videoMode"], 3);
  EXPECT_EQ(closed["exitCode"], 0);
  EXPECT_EQ(closed["playerName"], "");
}

}  // namespace
}  // namespace isles::test
