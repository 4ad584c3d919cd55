// SPDX-License-Identifier: MIT
// isles-soak: random play over the built-in data with the invariants checked after every
// pass. Seeds run side by side, one thread each; a failure names its seed and pass, and
// that seed replays it exactly.
//   isles-soak [--seed N]... [--seeds FIRST COUNT] [--passes N]
// --passes is per seed (default 100000); without a seed, seeds 1 to 4.
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "soak/soak.h"

namespace {

uint64_t number(std::string_view text) {
  size_t used = 0;
  const uint64_t value = std::stoull(std::string(text), &used);
  if (used != text.size()) throw std::invalid_argument("not a number: " + std::string(text));
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint64_t> seeds;
  uint64_t passes = 100000;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (arg == "--seed" && i + 1 < argc) {
        seeds.push_back(number(argv[++i]));
      } else if (arg == "--seeds" && i + 2 < argc) {
        const uint64_t first = number(argv[++i]);
        const uint64_t count = number(argv[++i]);
        for (uint64_t s = first; s < first + count; ++s) seeds.push_back(s);
      } else if (arg == "--passes" && i + 1 < argc) {
        passes = number(argv[++i]);
      } else {
        std::cerr << "usage: isles-soak [--seed N]... [--seeds FIRST COUNT] [--passes N]\n";
        return 2;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "isles-soak: " << e.what() << '\n';
    return 2;
  }
  if (seeds.empty()) seeds = {1, 2, 3, 4};

  const isles::DataBlocks& data = isles::builtInData();
  std::vector<isles::soak::SoakReport> reports(seeds.size());
  std::vector<std::filesystem::path> dirs;
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string name = (std::filesystem::temp_directory_path() / "isles-soak-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
      std::cerr << "isles-soak: cannot make a directory for the games\n";
      return 2;
    }
    dirs.emplace_back(name);
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seeds.size(); ++i) {
    threads.emplace_back([&, i] { reports[i] = isles::soak::runSoak(seeds[i], passes, data, dirs[i]); });
  }
  for (std::thread& t : threads) t.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

  int failed = 0;
  uint64_t total = 0;
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::cout << isles::soak::describe(seeds[i], reports[i]) << '\n';
    total += reports[i].passes;
    failed += reports[i].failure.empty() ? 0 : 1;
    std::error_code ignored;
    std::filesystem::remove_all(dirs[i], ignored);
  }
  std::cout << "isles-soak: " << total << " passes over " << seeds.size() << " seeds in " << elapsed.count() << " s, "
            << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
