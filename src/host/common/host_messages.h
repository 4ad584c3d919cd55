// SPDX-License-Identifier: MIT
// The short lines a host shows over the picture for a few seconds (a screenshot taken, a
// settings warning, the letter a controller picked): the newest last, a few at a time.
// A line's seconds start when it is first shown, not when it is posted, so that one
// posted while the window is still coming up is seen for as long as any other; and a line
// stays until it has been offered at as many retraces as those seconds hold, so that a
// window too busy to draw every retrace shows it as long as a window that keeps up does.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace isles {

class HostMessages {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a line shows, and how many show at once (a new one pushes the oldest out).
  static constexpr std::chrono::seconds ShownFor{4};
  static constexpr int ShownForRetraces = 280;  // ShownFor at 70 retraces a second
  static constexpr size_t MostShown = 4;
  // A line is cut to this many characters; the overlay cuts it further to fit.
  static constexpr size_t LongestLine = 200;

  // A line to show. A line with a `tag` replaces the one with the same tag (the picked
  // letter is one line that changes, not a new line for each letter). Control characters
  // become spaces, and each character outside ASCII a '?'.
  void post(std::string_view line, std::string_view tag = {});
  // Drops the line of that tag at once (the letter picker is over); true if there was one.
  bool withdraw(std::string_view tag);

  // The lines to show at `now`, oldest first: those whose time is over are dropped, and
  // the time of those not shown before starts. `retrace`: the lines are offered at a
  // retrace (not while the game stands still, when the window draws now and then).
  std::vector<std::string> show(Clock::time_point now, bool retrace = false);
  // When the next line shown goes; nullopt when none is shown.
  std::optional<Clock::time_point> nextExpiry() const;

 private:
  struct Line {
    std::string text;
    std::string tag;
    std::optional<Clock::time_point> until;  // unset until first shown
    int offered = 0;                         // retraces it was shown at
  };
  std::deque<Line> lines_;
};

// What a host's line for standard output or error says without the program's name in
// front ("isles: screenshot ..." is shown as "screenshot ...").
std::string_view withoutProgramName(std::string_view line);

}  // namespace isles
