// SPDX-License-Identifier: MIT
// Every input a fuzz target ever failed on, kept under fuzz/regressions/<target>/, and the
// seed corpora under fuzz/corpus/<target>/, replayed through the targets' own entry
// points: each must be handled soundly (taken or refused), as the fuzzers require.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "entries.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzInputs : public ::testing::TestWithParam<fuzz::Target> {};

TEST_P(FuzzInputs, RegressionsAndSeedsHandledSoundly) {
  const fuzz::Target target = GetParam();
  const fs::path root = fs::path(ISLES_SOURCE_DIR) / "fuzz";
  const std::vector<fs::path> seeds = inputsIn(root / "corpus" / target.name);
  EXPECT_FALSE(seeds.empty()) << "every target has a seed corpus";
  std::vector<fs::path> all = inputsIn(root / "regressions" / target.name);
  all.insert(all.end(), seeds.begin(), seeds.end());
  for (const fs::path& file : all) {
    const std::vector<uint8_t> input = bytesOf(file);
    EXPECT_EQ(target.run(input), "") << fs::relative(file, root).string();
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(fuzz::targets().begin(), fuzz::targets().end()),
                         [](const ::testing::TestParamInfo<fuzz::Target>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace isles::test
