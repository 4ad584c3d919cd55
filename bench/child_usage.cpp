// SPDX-License-Identifier: MIT
// isles_child_usage: runs a command and writes what the kernel counted for that process
// alone (wait4): its peak resident memory and its CPU time.
//
//   isles_child_usage OUT PROGRAM [ARGS...]
//
// writes one line to OUT, "maxrss_kib cpu_s wall_s exit", and exits with the command's exit
// code. The wall time runs from the spawn to the end of the process.
// The CPU time is the scheduler's count in nanoseconds (/proc/PID/schedstat, read while the
// ended process is still there to be read), not the user and system times, which the
// kernel splits by timer ticks and so rounds to milliseconds. A process's peak carries over an exec from the process it
// was forked from, so a command run straight from a large launcher (a Python script) shows at least that launcher's
// size; forked from this small program, it shows its own.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: isles_child_usage OUT PROGRAM [ARGS...]\n");
    return 2;
  }
  // Spawned without copying this process's memory (posix_spawn shares it until the
  // exec), so that tearing down a copy is not counted as the command's own time.
  timespec began{}, ended_at{};
  clock_gettime(CLOCK_MONOTONIC, &began);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[2], nullptr, nullptr, argv + 2, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "isles_child_usage: %s: %s\n", argv[2], std::strerror(spawned));
    return 127;
  }
  // Ended but not yet reaped: its schedstat still holds its whole run.
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "isles_child_usage: waitid: %s\n", std::strerror(errno));
      return 2;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &ended_at);
  const double wall =
      static_cast<double>(ended_at.tv_sec - began.tv_sec) + static_cast<double>(ended_at.tv_nsec - began.tv_nsec) / 1e9;
  double cpu = -1;
  const std::string stat = "/proc/" + std::to_string(child) + "/schedstat";
  if (std::FILE* f = std::fopen(stat.c_str(), "r")) {
    unsigned long long ns = 0;
    if (std::fscanf(f, "%llu", &ns) == 1) cpu = static_cast<double>(ns) / 1e9;
    std::fclose(f);
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    std::fprintf(stderr, "isles_child_usage: wait4: %s\n", std::strerror(errno));
    return 2;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "isles_child_usage: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  if (cpu < 0) cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  std::fprintf(out, "%ld %.9f %.9f %d\n", usage.ru_maxrss, cpu, wall, code);
  if (std::fclose(out) != 0) return 2;
  return code;
}
