// isles_child_usage: runs a command and writes what the kernel counted for that process
// alone (wait4): its peak resident memory and its CPU time.
//
//   isles_child_usage OUT PROGRAM [ARGS...]
//
// writes one line to OUT, "maxrss_kib user_s system_s exit", and exits with the command's
// exit code. A process's peak carries over an exec from the process it was forked from,
// so a command run straight from a large launcher (a Python script) shows at least that
// launcher's size; forked from this small program, it shows its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: isles_child_usage OUT PROGRAM [ARGS...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "isles_child_usage: fork: %s\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    execv(argv[2], argv + 2);
    std::fprintf(stderr, "isles_child_usage: %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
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
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  std::fprintf(out, "%ld %.6f %.6f %d\n", usage.ru_maxrss, seconds(usage.ru_utime), seconds(usage.ru_stime), code);
  if (std::fclose(out) != 0) return 2;
  return code;
}
