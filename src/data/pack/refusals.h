// SPDX-License-Identifier: MIT
// Gathering the refusals of a whole data folder, so that a modder sees every problem in
// one run. A reader given a collector reports each problem it finds and goes on with the
// next thing it can check; given none, it throws at the first, as the single-file readers
// do.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/pack/packer.h"

namespace isles::pack {

class Refusals {
 public:
  void add(std::string refusal);
  // A check left out because something it needs was refused; said once.
  void note(const std::string& skipped);
  size_t count() const { return total_; }

  // Runs `f`; a PackError it throws becomes a refusal. True when `f` went through.
  template <class F>
  bool check(F&& f) {
    try {
      std::forward<F>(f)();
      return true;
    } catch (const PackError& e) {
      add(e.what());
      return false;
    }
  }

  // What `f` returns, or nothing when it was refused.
  template <class F>
  auto attempt(F&& f) -> std::optional<decltype(f())> {
    std::optional<decltype(f())> out;
    check([&] { out.emplace(std::forward<F>(f)()); });
    return out;
  }

  // Throws FolderRefused when anything was refused.
  void throwIfAny(const std::filesystem::path& dir) const;

 private:
  std::vector<std::string> shown_;
  size_t total_ = 0;
  std::vector<std::string> notes_;
};

// With a collector, `f`'s refusal is reported and false returned; without one, it is thrown.
template <class F>
bool check(Refusals* refusals, F&& f) {
  if (refusals == nullptr) {
    std::forward<F>(f)();
    return true;
  }
  return refusals->check(std::forward<F>(f));
}

// A file's name as the messages show it first: escaped, and cut when it is very long.
std::string shownName(const std::string& name);

}  // namespace isles::pack
