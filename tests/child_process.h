// Runs a program as a child process, in a given directory, and waits for it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace isles::test {

struct Child {
  pid_t pid = -1;
};

// Starts `program` with `args` in `dir`; its standard output and error go to the files
// given (empty: inherited). Extra environment entries are "NAME=value".
inline Child startChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::filesystem::path& dir, const std::vector<std::string>& env = {},
                        const std::filesystem::path& output = {}) {
  Child c;
  // Whatever the parent has buffered would otherwise be written by the child too.
  std::fflush(nullptr);
  c.pid = fork();
  if (c.pid == 0) {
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

}  // namespace isles::test
