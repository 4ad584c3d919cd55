// SPDX-License-Identifier: MIT
// Data folders a modder should never have made: each a copy of data/ with something broken,
// and the parts of the refusal that must name it. The packer's own tests give each one to
// packDataFolder; the program tests give each one to `isles --data` and `isles-pack --check`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace isles::test {

struct BadFolderCase {
  const char* name;
  std::function<void(const std::filesystem::path& dir)> breakIt;
  std::vector<std::string> named;  // in the refusal: the file, and what is wrong
  const char* folderName = "world";
  bool severalProblems = false;  // else exactly one, on one line
};

void PrintTo(const BadFolderCase& c, std::ostream* os);
// The case's name as a test name: letters and digits, the rest '_'.
std::string testName(const BadFolderCase& c);

const std::vector<BadFolderCase>& badFolderCases();

// An 8-bit indexed PNG whose header says width x height, with `texts` compressed text
// chunks of a megabyte of zeros each (a kilobyte in the file) before pixels for a 12x10
// image only.
std::string pngClaiming(uint32_t width, uint32_t height, size_t texts = 0);

// What stands at `p` replaced by a FIFO, a folder, or a link to `target`.
void replaceByFifo(const std::filesystem::path& p);
void replaceByFolder(const std::filesystem::path& p);
void replaceByLink(const std::filesystem::path& p, const std::filesystem::path& target);
// The value of the n-th `key = "..."` line of a TOML file (n from 0) replaced.
void setTomlString(const std::filesystem::path& p, const std::string& key, size_t n, const std::string& value);

}  // namespace isles::test
