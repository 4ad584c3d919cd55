// SPDX-License-Identifier: MIT
// Runs a program as a child process, in a given directory, and waits for it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace isles::test {

struct Child {
  pid_t pid = -1;
};

// In a child just forked from `parent`: the child is sent a SIGTERM when the test process
// ends, so that a test killed from outside (a time limit) leaves no program or X server
// behind. It ends at once if the test is already gone.
inline void endWithParent(pid_t parent) {
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
}

// Starts `program` with `args` in `dir`; its standard output and error go to the files
// given (empty: inherited). Extra environment entries are "NAME=value".
inline Child startChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::filesystem::path& dir, const std::vector<std::string>& env = {},
                        const std::filesystem::path& output = {}) {
  Child c;
  // Whatever the parent has buffered would otherwise be written by the child too.
  std::fflush(nullptr);
  const pid_t parent = getpid();
  c.pid = fork();
  if (c.pid == 0) {
    endWithParent(parent);
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (!output.empty()) {
      if (freopen(output.c_str(), "w", stdout) == nullptr || dup2(fileno(stdout), STDERR_FILENO) < 0) _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return c;
}

// The exit code, or nullopt when it did not end normally within `timeout` (then killed).
inline std::optional<int> waitChild(Child c, std::chrono::seconds timeout = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) break;
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

inline std::optional<int> runChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& dir, const std::vector<std::string>& env = {},
                                   const std::filesystem::path& output = {}) {
  return waitChild(startChild(program, args, dir, env, output));
}

// How a child ran when it was watched for time and memory.
struct Measured {
  std::optional<int> exitCode;  // nullopt: killed, or ended by a signal
  bool timedOut = false;
  bool overMemory = false;  // its resident memory passed the bound while it ran
  std::chrono::duration<double> elapsed{};
  long peakResidentKiB = 0;  // the most it held, as last seen before it ended
};

// The peak resident memory of a running process since its exec, in KiB (VmHWM); 0 when it
// cannot be read. wait4's ru_maxrss would not do: a forked child starts out holding a copy
// of the parent's memory, and the kernel keeps that peak across the exec.
inline long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmHWM:" && status >> value) return value;
    status.ignore(256, '\n');
  }
  return 0;
}

// Runs `program` with `args` in `dir`, its standard output and error to the files given,
// its standard input from /dev/null. Watched every few milliseconds as it runs, and
// killed when it runs past `timeout` or its resident memory passes `memoryKiB`, so that a
// runaway child cannot take the machine's memory (ulimit -v does not work under
// AddressSanitizer).
inline Measured runWatched(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::filesystem::path& dir, const std::filesystem::path& output,
                           const std::filesystem::path& errors, std::chrono::seconds timeout, long memoryKiB) {
  std::fflush(nullptr);
  // Closed on the exec: until then the child is a copy of this process, whose memory is
  // not the child's to count.
  int execed[2];
  if (pipe2(execed, O_CLOEXEC) != 0) return {};
  const auto started = std::chrono::steady_clock::now();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    endWithParent(parent);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0 || chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Measured m;
  ::close(execed[1]);
  char ignored = 0;
  while (::read(execed[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  ::close(execed[0]);
  if (pid < 0) return m;
  const auto deadline = started + timeout;
  int status = 0;
  for (;;) {
    // Read before the wait: once the child has ended there is nothing left to read.
    const long peak = peakResidentKiB(pid);
    m.peakResidentKiB = std::max(m.peakResidentKiB, peak);
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return m;
    m.timedOut = std::chrono::steady_clock::now() > deadline;
    m.overMemory = peak > memoryKiB;
    if (m.timedOut || m.overMemory) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  m.elapsed = std::chrono::steady_clock::now() - started;
  if (!m.timedOut && !m.overMemory && WIFEXITED(status)) m.exitCode = WEXITSTATUS(status);
  return m;
}

}  // namespace isles::test
