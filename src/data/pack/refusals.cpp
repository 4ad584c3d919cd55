// SPDX-License-Identifier: MIT
#include "data/pack/refusals.h"

#include <algorithm>
#include <array>

#include "base/quote.h"

namespace isles {

namespace {

// The text on one line of at most `limit` bytes. The messages are built with their values
// escaped already; this only keeps any byte that slipped through from breaking the line.
std::string oneLine(std::string_view text, size_t limit) {
  constexpr std::array<char, 16> Hex{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  constexpr std::string_view Cut = "...";
  std::string out;
  for (const char ch : text) {
    // A plain char may be negative, which would break the comparison and the index into Hex.
    const auto c = static_cast<unsigned char>(ch);
    // A newline becomes the four characters \x0A.
    const std::string piece =
        c >= 0x20 && c < 0x7F ? std::string(1, ch) : std::string{'\\', 'x', Hex[c >> 4], Hex[c & 15]};
    // Room for the dots is held back from the start: with a limit of 280 the text itself stops at
    // 277. A piece goes in whole or not at all, so no escape is split. The limit must be at least
    // 3, or the subtraction wraps around.
    if (out.size() + piece.size() > limit - Cut.size()) {
      out += Cut;
      return out;
    }
    out += piece;
  }
  return out;
}

std::string report(const std::filesystem::path& dir, const std::vector<std::string>& refusals, size_t total,
                   const std::vector<std::string>& notes) {
  if (total == 1 && refusals.size() == 1 && notes.empty()) return refusals.front();
  std::string out =
      "data folder " + quotedPath(dir) + ": " + std::to_string(total) + (total == 1 ? " problem" : " problems");
  for (const std::string& r : refusals) out += "\n" + r;
  // With 23 refusals, 20 are listed and this line says "and 3 more".
  if (total > refusals.size()) out += "\nand " + std::to_string(total - refusals.size()) + " more";
  for (const std::string& n : notes) out += "\n" + n;
  return out;
}

}  // namespace

PackError::PackError(const std::string& refusal) : DataError(oneLine(refusal, RefusalLineLimit)) {}

// Keeps the line breaks, which oneLine would escape.
PackError::PackError(Report, const std::string& lines) : DataError(lines) {}

// The base is initialised first, so report reads the vectors before they are moved into the
// members.
FolderRefused::FolderRefused(const std::filesystem::path& dir, std::vector<std::string> refusals, size_t total,
                             std::vector<std::string> notes)
    : PackError(Report{}, report(dir, refusals, total, notes)),
      refusals_(std::move(refusals)),
      total_(total),
      notes_(std::move(notes)) {}

namespace pack {

// Refusals past the limit are still counted, so the total stays true while the list stops growing.
void Refusals::add(std::string refusal) {
  ++total_;
  if (shown_.size() < ShownRefusals) shown_.push_back(oneLine(refusal, RefusalLineLimit));
}

// A note does not add to total_, so notes alone never make throwIfAny throw.
void Refusals::note(const std::string& skipped) {
  if (std::find(notes_.begin(), notes_.end(), skipped) == notes_.end())
    notes_.push_back(oneLine(skipped, RefusalLineLimit));
}

void Refusals::throwIfAny(const std::filesystem::path& dir) const {
  if (total_ > 0) throw FolderRefused(dir, shown_, total_, notes_);
}

std::string shownName(const std::string& name) { return escaped(name, QuotedPathLimit); }

}  // namespace pack
}  // namespace isles
