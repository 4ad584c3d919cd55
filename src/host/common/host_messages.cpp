// SPDX-License-Identifier: MIT
#include "host/common/host_messages.h"

#include <algorithm>

namespace isles {

namespace {

// One character for the font: control bytes as spaces, each UTF-8 sequence as one '?'.
std::string plain(std::string_view line) {
  std::string out;
  // Each byte read adds at most one character, so this room is enough and the string does not grow
  // again.
  out.reserve(std::min(line.size(), HostMessages::LongestLine));
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    // Tested against the characters written, not the bytes read, so a text of multi-byte sequences
    // is cut at 200 characters and not at 200 bytes.
    if (out.size() == HostMessages::LongestLine) break;
    if (c >= 0x80 && c < 0xC0) continue;  // the rest of a sequence begun before
    if (c >= 0x80) {
      out += '?';
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

void HostMessages::post(std::string_view line, std::string_view tag) {
  // The old line goes first, so the replacement takes the newest place and its time and retrace
  // count start afresh.
  if (!tag.empty()) withdraw(tag);
  lines_.push_back({plain(line), std::string(tag), std::nullopt});
  while (lines_.size() > MostShown) lines_.pop_front();
}

bool HostMessages::withdraw(std::string_view tag) {
  const auto before = lines_.size();
  // Untagged lines hold an empty tag, so an empty `tag` has to match nothing or it would drop them
  // all.
  std::erase_if(lines_, [&](const Line& l) { return !tag.empty() && l.tag == tag; });
  return lines_.size() != before;
}

std::vector<std::string> HostMessages::show(Clock::time_point now, bool retrace) {
  // Both limits must be met: offered at 35 retraces a second, a line needs 8 seconds to reach its
  // 280.
  std::erase_if(lines_, [&](const Line& l) { return l.until && *l.until <= now && l.offered >= ShownForRetraces; });
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (Line& l : lines_) {
    if (!l.until) l.until = now + ShownFor;
    if (retrace) ++l.offered;
    out.push_back(l.text);
  }
  return out;
}

std::optional<HostMessages::Clock::time_point> HostMessages::nextExpiry() const {
  std::optional<Clock::time_point> next;
  for (const Line& l : lines_) {
    // This may already be past, for a line still short of its retraces.
    if (l.until && (!next || *l.until < *next)) next = l.until;
  }
  return next;
}

std::string_view withoutProgramName(std::string_view line) {
  constexpr std::string_view Name = "isles: ";
  if (line.starts_with(Name)) line.remove_prefix(Name.size());
  return line;
}

}  // namespace isles
