// SPDX-License-Identifier: MIT
// A directory of a test's own under the system's temporary directory, removed with all it
// holds when the test is done, so that tests running side by side never share files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace isles::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "isles-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // A file of the directory's, written whole; its path.
  std::filesystem::path file(const std::string& name, const std::string& text) const {
    const std::filesystem::path p = path / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + p.string());
    return p;
  }

  std::filesystem::path path;
};

}  // namespace isles::test
