// SPDX-License-Identifier: MIT
// Determinism: the trace of a scripted run (one line per pass: the frame and the state's
// hash) is the same as the one checked in, for the route and the walkthrough demo, on every
// build at hand: the debug g++ build of the tests and the optimised clang build that
// `make test` makes (skipped, saying why, where that one is missing or stale).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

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

// The optimised clang build, made by `make test` after this one.
const fs::path ClangRelease = Source / "build/clang-release/isles";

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

// Every route's trace on one build. The scripts and their traces are part of the source tree.
void expectCheckedInTraces(const fs::path& binary, const std::string& buildName) {
  for (const Route& route : Routes) {
    ASSERT_TRUE(fs::exists(route.script)) << route.script << " is missing";
    ASSERT_TRUE(fs::exists(route.trace)) << route.name
                                         << " has no checked-in trace; make it with:\n  isles --headless --input "
                                         << route.script.string() << " --trace " << route.trace.string()
                                         << "\n(in an empty directory)";
    EXPECT_EQ(compareTrace(binary, route), "")
        << route.name << ", " << buildName << " (if the game or its data changed on purpose: "
        << "ISLES_UPDATE_TRACES=1 " << (fs::path(ISLES_BINARY).parent_path() / "isles_tests").string()
        << " --gtest_filter='Determinism.*')";
  }
}

// A change to the game or its data that alters the state on purpose changes the traces:
// ISLES_UPDATE_TRACES=1 writes them again from this build (check the diff before
// committing it).
TEST(Determinism, TracesMatchTheCheckedInOnesOnThisBuild) {
  if (const char* update = std::getenv("ISLES_UPDATE_TRACES"); update != nullptr && std::string(update) == "1") {
    for (const Route& route : Routes) {
      ASSERT_TRUE(fs::exists(route.script)) << route.script << " is missing";
      const auto run = traceOf(ISLES_BINARY, route);
      ASSERT_TRUE(run.has_value()) << route.name;
      std::ofstream out(route.trace);
      for (const std::string& line : *run) out << line << '\n';
      std::cout << "determinism: wrote " << route.trace.string() << '\n';
    }
  }
  expectCheckedInTraces(ISLES_BINARY, "this build");
}

TEST(Determinism, TracesMatchTheCheckedInOnesOnTheOptimisedClangBuild) {
  if (!fs::exists(ClangRelease)) GTEST_SKIP() << "no clang build at " << ClangRelease << " (make test builds it)";
  // A binary older than this build's was built from other sources; make test builds the
  // clang one after this one, so there it is always fresh.
  if (fs::last_write_time(ClangRelease) < fs::last_write_time(ISLES_BINARY)) {
    GTEST_SKIP() << ClangRelease << " is older than " << ISLES_BINARY << ", so built from other sources";
  }
  expectCheckedInTraces(ClangRelease, "clang, optimised");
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
