// SPDX-License-Identifier: MIT
// The window's pace on a real X server (Xvfb): 70.086 passes a second, and one wake-up a
// pass while the picture stands still: the program sleeps only until each retrace is due,
// reading the window's events as they come rather than asking for them at every pass.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "support/xvfb.h"

namespace isles::test {
namespace {

constexpr double RetraceHz = 25'175'000.0 / (800 * 449);

class WindowPace : public WindowOnX {
 protected:
  struct Ran {
    std::optional<int> exitCode;
    long wakeUps = 0;  // voluntary context switches: the times the program slept
  };

  // A run to its end, with what it cost the system.
  Ran run(const std::vector<std::string>& args) {
    const Child game = startIsles(args);
    Ran ran;
    const auto deadline = std::chrono::steady_clock::now() + RunTimeout;
    int status = 0;
    rusage usage{};
    for (;;) {
      const pid_t r = wait4(game.pid, &status, WNOHANG, &usage);
      if (r == game.pid) break;
      if (r < 0 || std::chrono::steady_clock::now() > deadline) return ran;  // TearDown ends it
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    running_.erase(std::remove(running_.begin(), running_.end(), game.pid), running_.end());
    if (WIFEXITED(status)) ran.exitCode = WEXITSTATUS(status);
    ran.wakeUps = usage.ru_nvcsw;
    return ran;
  }
};

// The name prompt stands still without input: beyond what the start costs, which a short
// run measures, each pass sleeps once. Sleeping for each timer tick and edge of the retrace
// as well would make it 2.3 wake-ups; polling the X server more.
TEST_F(WindowPace, StillPictureWakesOncePerPassAtTheRetraceRate) {
  constexpr int Short = 35, Long = 455;
  const Ran shortRun = run({"--frames", std::to_string(Short)});
  ASSERT_EQ(shortRun.exitCode, 0) << errors();
  const Ran longRun = run({"--frames", std::to_string(Long), "--stats"});
  ASSERT_EQ(longRun.exitCode, 0) << errors();
  const double perPass = double(longRun.wakeUps - shortRun.wakeUps) / (Long - Short);
  EXPECT_LE(perPass, 1.1) << longRun.wakeUps << " wake-ups in " << Long << " passes, " << shortRun.wakeUps << " in "
                          << Short;

  std::smatch rate;
  const std::string stats = output();
  ASSERT_TRUE(std::regex_search(stats, rate, std::regex(R"(\(([0-9.]+) passes per second\))"))) << stats;
  EXPECT_NEAR(std::stod(rate[1].str()), RetraceHz, RetraceHz * 0.01) << stats;
}

}  // namespace
}  // namespace isles::test
