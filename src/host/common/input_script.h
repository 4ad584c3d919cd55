// SPDX-License-Identifier: MIT
// Input scripts and recorded demos: the key bytes a run receives, by frame.
//
// One event per line; "#" starts a comment and blank lines are skipped:
//   <frame> down <key>     make code (0xE0 first for an extended key)
//   <frame> up <key>       break code
//   <frame> tap <key>      down at <frame>, up at <frame> + 1
//   <frame> type <text>    each character tapped in turn, one every 2 frames, Shift held
//                          around the tap of capitals and shifted symbols
//   <frame> byte <0xNN>    one raw byte for port 0x60 (or a decimal 0 to 255)
// A typed text ends at the line's end or its comment; blanks around it are not typed (tap
// Space for those). Lines may not go back in frames, though a tap or a text reaches into
// later frames than the lines after it; the events of one frame keep the file's order.
// A recorded demo starts with the header line
//   #! isles-demo version=1.0.0 data=0123456789abcdef
// which plain readers take as a comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace isles {

// One byte pushed at the start of retrace `frame`.
struct ScriptEvent {
  uint64_t frame = 0;
  uint8_t byte = 0;
  friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

struct DemoHeader {
  std::string version;
  uint64_t dataHash = 0;
};

struct InputScript {
  std::vector<ScriptEvent> events;  // in delivery order
  std::optional<DemoHeader> header;
};

// The largest script or demo read: far beyond any real one (the whole walkthrough is under
// 9 KiB; a recording in the window grows by a few MiB an hour at most), and no file can
// take all memory.
inline constexpr size_t MaxInputScriptBytes = size_t{16} << 20;
// The most key bytes a script gives: more than any file within the size limit that a
// recording wrote (at least 12 bytes a line) can hold, and little memory.
inline constexpr size_t MaxScriptKeyBytes = size_t{1} << 21;

// A script that cannot be played; the message names the file and line.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `sourceName` prefixes every message ("s.txt:12: unknown key 'Spcae'"), escaped and cut
// as a file name is; the values quoted are cut too, so that a message is one short line.
InputScript parseInputScript(std::string_view text, std::string_view sourceName);
// Reads a regular file of at most MaxInputScriptBytes; anything else (a directory, a FIFO,
// a device) is refused without waiting on it.
InputScript readInputScript(const std::filesystem::path& file);
// The text of such a file, read within the same limits (for the other kinds of script,
// which `what` names in a refusal).
std::string readScriptText(const std::filesystem::path& file, std::string_view what = "input script");

// Refuses a demo recorded with other data than `dataHash`, rather than let it drift.
// A script without a header is accepted as it is.
void checkDemoData(const InputScript& script, uint64_t dataHash, std::string_view sourceName);

// The header line a recording starts with (no newline).
std::string demoHeaderLine(std::string_view version, uint64_t dataHash);
// One recorded byte as a script line (no newline): "<frame> byte 0xNN".
std::string demoByteLine(const ScriptEvent& event);

// The frame at which a run with these events ends unless told otherwise: 70 frames after
// the last event's frame (70 for no events).
uint64_t defaultFrameLimit(const std::vector<ScriptEvent>& events);

// Hex form of a data hash, as the header and the messages show it.
std::string hashText(uint64_t hash);

}  // namespace isles
