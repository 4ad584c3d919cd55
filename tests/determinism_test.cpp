// Determinism: the trace of a scripted run (one line per pass: the frame and the state's
// hash) is the same as the one checked in, for every build at hand: the debug g++ build of
// the tests and the optimised clang build that `make test` makes. The walkthrough demo's
// trace is checked too once the demo exists.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "child_process.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

const fs::path Source = ISLES_SOURCE_DIR;

// A directory of the test's own.
struct WorkDir : TempDir {
  WorkDir() : TempDir("isles-determinism") {}
};

std::vector<std::string> linesOf(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Route {
  const char* name;
  fs::path script;
  fs::path trace;
};

const Route Routes[] = {
    {"route", Source / "tests/determinism/route.txt", Source / "tests/determinism/route.trace"},
    {"walkthrough", Source / "tests/walkthrough.txt", Source / "tests/determinism/walkthrough.trace"},
};

struct Build {
  const char* name;
  fs::path binary;
};

const Build Builds[] = {
    {"this build", ISLES_BINARY},
    {"clang, optimised", Source / "build/clang-release/isles"},
};

// The trace of a run in an empty directory (the routes save a game).
std::optional<std::vector<std::string>> traceOf(const fs::path& binary, const Route& route) {
  WorkDir dir;
  const fs::path trace = dir.path / "trace.txt";
  const auto code = runChild(binary, {"--headless", "--input", route.script.string(), "--trace", trace.string()},
                             dir.path, {}, dir.path / "output.txt");
  if (code != 0) return std::nullopt;
  return linesOf(trace);
}

// Empty when the run's trace matches the checked-in one, else where it departs.
std::string compareTrace(const fs::path& binary, const Route& route) {
  const auto run = traceOf(binary, route);
  if (!run) return "the run did not end cleanly";
  const std::vector<std::string>& got = *run;
  const std::vector<std::string> want = linesOf(route.trace);
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) return "pass " + std::to_string(i) + ": \"" + got[i] + "\", checked in \"" + want[i] + "\"";
  }
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " passes traced, " + std::to_string(want.size()) + " checked in";
  }
  return "";
}

// A change to the game or its data that alters the state on purpose changes the traces:
// ISLES_UPDATE_TRACES=1 writes them again from this build (check the diff before
// committing it).
TEST(Determinism, TracesMatchTheCheckedInOnes) {
  if (const char* update = std::getenv("ISLES_UPDATE_TRACES"); update != nullptr && std::string(update) == "1") {
    for (const Route& route : Routes) {
      if (!fs::exists(route.script)) continue;
      const auto run = traceOf(Builds[0].binary, route);
      ASSERT_TRUE(run.has_value()) << route.name;
      std::ofstream out(route.trace);
      for (const std::string& line : *run) out << line << '\n';
      std::cout << "determinism: wrote " << route.trace.string() << '\n';
    }
  }
  int compared = 0;
  for (const Build& build : Builds) {
    if (!fs::exists(build.binary)) {
      std::cout << "determinism: no " << build.name << " at " << build.binary << " (make test builds it)\n";
      continue;
    }
    // A binary older than this build's was built from other sources; make test builds
    // the clang one after this one, so there it is always fresh.
    if (fs::last_write_time(build.binary) < fs::last_write_time(Builds[0].binary)) {
      std::cout << "determinism: " << build.binary << " is older than " << Builds[0].binary << "; not compared\n";
      continue;
    }
    for (const Route& route : Routes) {
      if (!fs::exists(route.script)) continue;
      ASSERT_TRUE(fs::exists(route.trace))
          << route.name << " has no checked-in trace; make it with:\n  isles --headless --input "
          << route.script.string() << " --trace " << route.trace.string() << "\n(in an empty directory)";
      EXPECT_EQ(compareTrace(build.binary, route), "")
          << route.name << ", " << build.name << " (if the game or its data changed on purpose: "
          << "ISLES_UPDATE_TRACES=1 " << ISLES_BINARY << " --gtest_filter=Determinism.*)";
      ++compared;
    }
  }
  EXPECT_GT(compared, 0) << "no build to run";
}

// The checked-in trace is a real run: a line for every pass up to the run's end, frames
// counting up from 0, and the state changing along the way.
TEST(Determinism, CheckedInTraceCoversEveryPass) {
  const std::vector<std::string> lines = linesOf(Routes[0].trace);
  ASSERT_GT(lines.size(), 1000u);
  std::set<std::string> hashes;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream line(lines[i]);
    uint64_t frame = 0;
    std::string hash;
    line >> frame >> hash;
    ASSERT_EQ(frame, i) << lines[i];
    ASSERT_EQ(hash.size(), 16u) << lines[i];
    hashes.insert(hash);
  }
  EXPECT_GT(hashes.size(), 500u);
}

}  // namespace
}  // namespace isles::test
