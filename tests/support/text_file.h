// SPDX-License-Identifier: MIT
// Whole files as text, and the edits the tests make in copies of real files: each edit
// finds what it changes, so that a file edited since still gets the fault it is meant to
// get, or the test says it could not.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace isles::test {

inline std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the file whole, making its folder.
inline void writeText(const std::filesystem::path& p, const std::string& text) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

inline void insertAfter(const std::filesystem::path& p, const std::string& anchor, const std::string& text) {
  std::string s = readText(p);
  const size_t at = s.find(anchor);
  if (at == std::string::npos) throw std::runtime_error(p.string() + " has no " + anchor);
  s.insert(at + anchor.size(), text);
  writeText(p, s);
}

inline void replaceFirst(const std::filesystem::path& p, const std::string& from, const std::string& to) {
  std::string s = readText(p);
  const size_t at = s.find(from);
  if (at == std::string::npos) throw std::runtime_error(p.string() + " has no " + from);
  s.replace(at, from.size(), to);
  writeText(p, s);
}

}  // namespace isles::test
