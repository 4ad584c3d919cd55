// SPDX-License-Identifier: MIT
#include "tools/bot/route.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace isles::bot {

// Splits a route file into steps in file order, passing verbs and arguments on unchecked, and
// turns a step back into text for messages.
std::vector<Step> readRoute(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<Step> steps;
  std::string line, part;
  bool inComment = false;
  for (int n = 1; std::getline(in, line); ++n) {
    const size_t start = line.find_first_not_of(" \t");
    const bool comment = start != std::string::npos && line[start] == '#';
    if (comment && !inComment) {
      const size_t words = line.find_first_not_of(" \t#", start);
      part = words == std::string::npos ? "" : line.substr(words);
    }
    // A blank line or a step ends the block, so the next comment line names a new part.
    inComment = comment;
    // Cuts at the first "#" anywhere, even inside the text of a name step.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    Step s;
    s.line = n;
    s.part = part;
    // Blank and comment lines yield no step but still count in n, so s.line matches the file.
    if (!(words >> s.verb)) continue;
    if (s.verb == "name") {
      std::getline(words >> std::ws, s.text);
    } else {
      for (std::string a; words >> a;) s.args.push_back(a);
    }
    steps.push_back(s);
  }
  return steps;
}

std::string describe(const Step& s) {
  std::string out = s.verb;
  for (const auto& a : s.args) out += " " + a;
  if (!s.text.empty()) out += " " + s.text;
  return out;
}

std::string lineOf(const Step& s) {
  return "route line " + std::to_string(s.line) + (s.part.empty() ? "" : " (" + s.part + ")");
}

}  // namespace isles::bot
