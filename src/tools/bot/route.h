// SPDX-License-Identifier: MIT
// A route for isles-bot: one plain step a line ("#" starts a comment; the first line of a
// block of comment lines names the part of the route the steps after it belong to). The
// steps are listed in src/tools/bot_main.cpp.
#pragma once

#include <string>
#include <vector>

namespace isles::bot {

struct Step {
  int line = 0;
  std::string part;  // the first line of the comment block before the step
  std::string verb;
  std::vector<std::string> args;
  std::string text;
};

// The steps of a route file; throws std::runtime_error when it cannot be read.
std::vector<Step> readRoute(const std::string& file);

// The step as written ("walk 12 40"), and where it stands in the route for a message
// ("route line 38 (The smithy, west of the square: ...)").
std::string describe(const Step& s);
std::string lineOf(const Step& s);

}  // namespace isles::bot
