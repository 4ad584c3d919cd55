// SPDX-License-Identifier: MIT
#include "host/common/controller_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "base/quote.h"

namespace isles {

namespace {

// Turns the text of a controller script into events in frame order, or throws at the first bad
// line, so a caller gets the whole script or nothing. Each line loses its comment, is split by
// words() and has its numbers read by number(). The two name tables decide whether a control
// exists and which values it may take. readControllerScript only fetches the text and passes the
// path on for the messages.
constexpr auto Buttons =
    std::to_array<std::string_view>({"a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
                                     "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright"});
constexpr auto Axes =
    std::to_array<std::string_view>({"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"});

// The whole word must be the number: from_chars stops at the "x" of "12x", so end falls short and
// it is refused, as is a value too large for T.
template <class T>
bool number(std::string_view word, T& out) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc{} && end == word.data() + word.size() && !word.empty();
}

// The views point into `line`, so they last only as long as the script's text. A '\r' counts as a
// blank, so CRLF line ends leave nothing on the last word.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::vector<ControllerScriptEvent> parseControllerScript(std::string_view text, std::string_view sourceName) {
  std::vector<ControllerScriptEvent> events;
  size_t lineNumber = 0;
  const std::string source = escaped(sourceName, QuotedPathLimit);
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without '\n' gives npos, and npos + 1 would wrap to 0, remove nothing and loop
    // forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    const auto fail = [&](const std::string& why) {
      throw ScriptError(source + ":" + std::to_string(lineNumber) + ": " + why);
    };
    if (w.size() != 3) fail("a line is <frame> <control> <value>");
    ControllerScriptEvent e;
    if (!number(w[0], e.frame)) fail("bad frame number " + quotedValue(w[0]));
    // Equal frames pass, so several controls can change in one frame, kept in script order.
    if (!events.empty() && e.frame < events.back().frame) fail("frames go back");
    const bool button = std::find(Buttons.begin(), Buttons.end(), w[1]) != Buttons.end();
    const bool axis = std::find(Axes.begin(), Axes.end(), w[1]) != Axes.end();
    if (!button && !axis) fail("no control is named " + quotedValue(w[1]));
    e.control = std::string(w[1]);
    // "10 a 2" fails here while "10 leftx 2" passes.
    if (!number(w[2], e.value) || (button && e.value != 0 && e.value != 1) ||
        (axis && (e.value < -32768 || e.value > 32767))) {
      fail(std::string(button ? "a button is 0 or 1" : "an axis is -32768 to 32767") + ", not " + quotedValue(w[2]));
    }
    events.push_back(std::move(e));
  }
  return events;
}

std::vector<ControllerScriptEvent> readControllerScript(const std::filesystem::path& file) {
  return parseControllerScript(readScriptText(file, "controller script"), file.native());
}

}  // namespace isles
