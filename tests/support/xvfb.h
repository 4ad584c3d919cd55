// SPDX-License-Identifier: MIT
// The game in a real SDL window on an X server of the test's own (Xvfb), with a player's
// folders of the test's own: HOME and the XDG base directories point into the test's
// directory, so that no run reads or writes the real home folder. Tests skip, naming the
// package, where Xvfb or xdotool is not installed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/common/input_script.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles::test {

using namespace std::chrono_literals;

inline std::optional<std::filesystem::path> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Polls `condition` until it holds or `timeout` has passed; true when it held.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The key bytes of a demo as far as it has reached the disk: whole lines only, since a
// recording may be caught between two writes.
inline std::vector<ScriptEvent> demoOnDisk(const std::filesystem::path& file) {
  std::string text = readText(file);
  text.erase(std::min(text.size(), text.rfind('\n') + 1));
  try {
    return parseInputScript(text, file.native()).events;
  } catch (const ScriptError&) {
    return {};
  }
}

// A load with no saved game: a message that waits for Space. Its picture stands still,
// for none of the sea's cycling colours is in sight.
constexpr const char* NoSaveMessage = "10 type AB\n20 tap Enter\n60 tap L\n66 tap Z\n";
// Z's release: on the disk from the demo's flush at frame 70, when the message is up.
constexpr ScriptEvent MessageShown{67, 0xAC};
constexpr uint64_t MessageFrame = 150;

// A run ended by keys sent through X takes a few seconds; one that did not take them ends
// only by this.
constexpr std::chrono::seconds KeyedRunTimeout{20};

inline bool holds(const std::vector<ScriptEvent>& events, ScriptEvent wanted) {
  return std::find(events.begin(), events.end(), wanted) != events.end();
}

// Writes `file` as an X authority file of one fresh MIT-MAGIC-COOKIE-1 for any display
// number; false if it cannot be written.
inline bool writeXAuthority(const std::filesystem::path& file) {
  std::random_device random;
  std::string cookie;
  for (int i = 0; i < 16; ++i) cookie += static_cast<char>(random() & 0xff);
  const auto counted = [](const std::string& text) {
    return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xff)} + text;
  };
  // The wild family with an empty address and number: the entry answers for any display.
  const std::string entry =
      std::string("\xff\xff", 2) + counted("") + counted("") + counted("MIT-MAGIC-COOKIE-1") + counted(cookie);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << entry;
  return static_cast<bool>(out.flush());
}

// An X server of the test's own: Xvfb picks a free display number itself and writes it
// to a pipe, so that tests running side by side never share one. A display number is
// free again as soon as its server dies, and another test's server may take it while a
// run of this test is still looking for its own: so each server admits only the holders
// of its own cookie, kept in `authority`.
class Xvfb {
 public:
  // `number`: that display, or none if it is taken; without one, the lowest that is free.
  Xvfb(const std::filesystem::path& program, const std::string& screen, const std::filesystem::path& authority,
       std::optional<int> number = std::nullopt) {
    if (!writeXAuthority(authority)) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the server keeps what a test set on it (a keyboard layout) when its last
    // client leaves, instead of starting afresh.
    std::vector<std::string> line{program.string(), "-displayfd", fd,      "-screen",         "0", screen, "-noreset",
                                  "-nolisten",      "tcp",        "-auth", authority.string()};
    if (number) line.insert(line.begin() + 1, ":" + std::to_string(*number));
    std::vector<char*> argv;
    for (std::string& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      endWithParent(parent);
      close(fds[0]);
      const int devNull = open("/dev/null", O_WRONLY);
      if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
      }
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    std::string shown;
    pollfd p{fds[0], POLLIN, 0};
    // A loaded machine may take a while to start a server.
    while (poll(&p, 1, 30000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      shown += c;
    }
    close(fds[0]);
    if (!shown.empty()) display_ = ":" + shown;
  }
  ~Xvfb() { stop(SIGTERM); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

  // SIGTERM ends it as at the end of a test; SIGKILL is a server that dies under its clients.
  void stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitChild(Child{pid_}, std::chrono::seconds(10));
    // A server killed leaves its socket's file behind: taken away once nobody answers
    // there, so that /tmp does not fill up with them.
    if (signal == SIGKILL && !display_.empty()) {
      const std::string file = "/tmp/.X11-unix/X" + display_.substr(1);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (file.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, file.c_str(), file.size() + 1);
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
          if (connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
              errno == ECONNREFUSED) {
            unlink(file.c_str());
          }
          close(probe);
        }
      }
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The fields of a dump that may differ between the hosts: none.
inline void expectSameState(const nlohmann::json& a, const nlohmann::json& b, const std::string& what) {
  ASSERT_TRUE(a.is_object() && b.is_object()) << what;
  for (const auto& [key, value] : a.items()) {
    EXPECT_EQ(value, b.value(key, nlohmann::json())) << what << ": " << key;
  }
  EXPECT_EQ(a.size(), b.size()) << what;
}

class WindowOnX : public ::testing::Test {
 protected:
  static constexpr const char* DefaultScreen = "1024x768x24";
  static constexpr std::chrono::seconds RunTimeout{60};

  void SetUp() override {
    xvfb_ = onPath("Xvfb");
    if (!xvfb_) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (apt-get install xdotool)";
    for (const std::filesystem::path* p : {&run_, &home_, &data_, &config_, &state_, &pictures_, &cache_}) {
      std::filesystem::create_directories(*p);
    }
    startServer(DefaultScreen);
  }

  // A run left going by a failed check is not left behind.
  void TearDown() override {
    for (const pid_t pid : running_) {
      kill(pid, SIGKILL);
      waitChild(Child{pid}, std::chrono::seconds(10));
    }
  }

  // A server of the screen size given ("WIDTHxHEIGHTxDEPTH"), in place of the one there is.
  void startServer(const std::string& screen) { ASSERT_TRUE(tryServer(screen)) << "Xvfb did not start"; }
  // The same on display `number` if given; false if no server came up (the number taken).
  bool tryServer(const std::string& screen, std::optional<int> number = std::nullopt) {
    server_.reset();
    server_.emplace(*xvfb_, screen, authority_, number);
    if (server_->display().empty()) return false;
    // The X and D-Bus client libraries under SDL keep a few allocations to the end; those
    // are theirs, not the game's, so the window runs are not checked for leaks.
    env_ = {"DISPLAY=" + server_->display(),
            "XAUTHORITY=" + authority_.string(),
            "SDL_AUDIODRIVER=dummy",
            "SDL_VIDEODRIVER=x11",
            "ASAN_OPTIONS=detect_leaks=0",
            "HOME=" + home_.string(),
            "XDG_DATA_HOME=" + data_.string(),
            "XDG_CONFIG_HOME=" + config_.string(),
            "XDG_STATE_HOME=" + state_.string(),
            "XDG_CACHE_HOME=" + cache_.string(),
            "XDG_PICTURES_DIR=" + pictures_.string()};
    return true;
  }

  // The game, in the run folder: its standard output to output.txt, its standard error to
  // errors.txt there.
  Child startIsles(const std::vector<std::string>& args) {
    std::vector<std::string> command{"-c", "exec 2>\"$1\"; shift; exec \"$@\"", "sh", (run_ / "errors.txt").string(),
                                     std::string(ISLES_BINARY)};
    command.insert(command.end(), args.begin(), args.end());
    const Child game = startChild("/bin/sh", command, run_, env_, run_ / "output.txt");
    running_.push_back(game.pid);
    return game;
  }
  std::optional<int> isles(const std::vector<std::string>& args) { return finish(startIsles(args)); }
  // The exit code of a run started here; nullopt if it did not end by itself in time.
  std::optional<int> finish(const Child& game, std::chrono::seconds timeout = RunTimeout) {
    const std::optional<int> code = waitChild(game, timeout);
    running_.erase(std::remove(running_.begin(), running_.end(), game.pid), running_.end());
    return code;
  }

  // A file of `lines` in the test's folder, such as an input script.
  std::filesystem::path script(const std::string& name, const std::string& lines) {
    const std::filesystem::path file = dir_.path / name;
    writeText(file, lines);
    return file;
  }
  // Waits until the run's demo on the disk holds `event`.
  bool demoReaches(const std::string& demo, ScriptEvent event, std::chrono::milliseconds timeout = 20s) {
    return waitUntil([&] { return holds(demoOnDisk(run_ / demo), event); }, timeout);
  }
  // Sends a SIGTERM, as a window manager's close does, and waits for the run to end.
  std::optional<int> closeWindow(const Child& game) {
    kill(game.pid, SIGTERM);
    return finish(game);
  }

  // A shell command line with the display set, such as xdotool's; its output to xdotool.txt.
  std::optional<int> shell(const std::string& commands, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    return waitChild(startChild("/bin/sh", {"-c", commands}, run_, env_, run_ / "xdotool.txt"), timeout);
  }
  // Waits for the game's window to be shown and gives it the keyboard focus; false if the
  // game ends first, or shows none in time.
  bool focusWindow(const Child& game) {
    const auto shown = [&] { return shell("xdotool search --onlyvisible --name '^Isles$' >/dev/null", 10s) == 0; };
    if (!waitUntil([&] { return !running(game) || shown(); }, 30s) || !running(game)) return false;
    return shell("xdotool windowfocus --sync \"$(xdotool search --onlyvisible --name '^Isles$' | head -1)\"", 10s) == 0;
  }
  // Whether a run started here is still going; it is left to be waited for.
  static bool running(const Child& game) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(game.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  std::string output() const { return readText(run_ / "output.txt"); }
  std::string errors() const { return readText(run_ / "errors.txt"); }
  nlohmann::json dump(const std::string& name) const {
    std::ifstream in(run_ / name);
    return nlohmann::json::parse(in, nullptr, false);
  }

  TempDir dir_{"isles-window"};
  // The working directory of the runs, and the player's folders.
  const std::filesystem::path run_ = dir_.path / "run";
  const std::filesystem::path home_ = dir_.path / "home";
  const std::filesystem::path data_ = dir_.path / "data";
  const std::filesystem::path config_ = dir_.path / "config";
  const std::filesystem::path state_ = dir_.path / "state";
  const std::filesystem::path pictures_ = dir_.path / "pictures";
  const std::filesystem::path cache_ = dir_.path / "cache";
  const std::filesystem::path authority_ = dir_.path / "xauthority";
  std::optional<std::filesystem::path> xvfb_;
  std::optional<Xvfb> server_;
  std::vector<std::string> env_;
  std::vector<pid_t> running_;
};

}  // namespace isles::test
