// SPDX-License-Identifier: MIT
#include "host/common/input_script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/bounded_file.h"
#include "base/quote.h"
#include "host/common/key_codes.h"

namespace isles {

namespace {

// Far beyond any run (about 450 years of frames), and far from overflowing when a tap or
// a typed text adds its frames, or the default limit its 70.
constexpr uint64_t MaxFrame = 1'000'000'000'000ull;
constexpr uint64_t FramesAfterLastEvent = 70;
constexpr uint64_t FramesPerTypedCharacter = 2;
constexpr std::string_view DemoMagic = "isles-demo";

// How a message names the file: escaped and cut like any file name shown, so that a
// refusal stays on one line whatever the name holds.
std::string shownSource(std::string_view name) { return escaped(name, QuotedPathLimit); }

// Newline is left out because the parser splits on it first; '\r' is in, so lines ending in "\r\n"
// read the same as others.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first blank-separated word of `s` (already trimmed at the front).
std::string_view takeWord(std::string_view& s) {
  size_t end = 0;
  while (end < s.size() && !isBlank(s[end])) ++end;
  const std::string_view word = s.substr(0, end);
  // The rest is trimmed again, so the next call starts at a word and an empty rest means the line
  // has ended.
  s = trim(s.substr(end));
  return word;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change, whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Takes the whole of `s` or nothing: "12x" stops before the end and is refused, as are a leading
// blank or plus sign, a minus for the unsigned types used here, and a value too large for T.
template <class T>
std::optional<T> parseNumber(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Reads 0x with one or two hex digits, or up to three decimal digits: "0x1C" gives 28 and "255"
// gives 255. "256" parses but fails the range check, "0x100" has too many digits, and a bare "0x"
// goes to the decimal branch, which stops at the x.
std::optional<uint8_t> parseByte(std::string_view s) {
  std::optional<unsigned> v;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const std::string_view digits = s.substr(2);
    if (digits.size() <= 2) v = parseNumber<unsigned>(digits, 16);
  } else if (s.size() <= 3) {
    v = parseNumber<unsigned>(s, 10);
  }
  if (!v || *v > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

// Gathers the events of one script. Lines must be given in file order, since the line number in
// messages and the check against going back in frames both carry over from line to line; finish()
// comes once, at the end.
class Parser {
 public:
  explicit Parser(std::string_view sourceName) : sourceName_(shownSource(sourceName)) {}

  // Does not return, which is what lets callers use an optional's value right after a failed test
  // for it.
  [[noreturn]] void fail(const std::string& message) const {
    throw ScriptError(sourceName_ + ":" + std::to_string(line_) + ": " + message);
  }

  void parseHeader(std::string_view rest) {
    std::string_view s = trim(rest);
    if (takeWord(s) != DemoMagic) return;  // some other "#!" line: a comment
    DemoHeader header;
    bool haveData = false;
    while (!s.empty()) {
      const std::string_view field = takeWord(s);
      const size_t eq = field.find('=');
      if (eq == std::string_view::npos) fail("bad demo header field " + quotedValue(field));
      const std::string_view key = field.substr(0, eq);
      const std::string_view value = field.substr(eq + 1);
      if (key == "version") {
        header.version = std::string(value);
      } else if (key == "data") {
        // The length is checked apart from the digits because parseNumber would take a shorter
        // number; a value with a 0x prefix fails, as the x is no digit.
        const auto hash = value.size() == 16 ? parseNumber<uint64_t>(value, 16) : std::nullopt;
        if (!hash) fail("bad demo header: data " + quotedValue(value) + " is not 16 hex digits");
        header.dataHash = *hash;
        haveData = true;
      }
      // Other fields are for people reading the file.
    }
    // Only the data hash is required; without a version field the version stays empty.
    if (!haveData) fail("bad demo header: it does not name the data (data=...)");
    script_.header = header;
  }

  void parseLine(std::string_view raw) {
    // Counted before anything can return, so blank lines and comments keep the numbers in messages
    // true to the file.
    ++line_;
    if (line_ == 1 && raw.starts_with("#!")) {
      parseHeader(raw.substr(2));
      return;
    }
    // The comment is cut before the verb is known, so a text to type cannot hold '#': "5 type a#b"
    // types only the a.
    const size_t hash = raw.find('#');
    std::string_view s = trim(hash == std::string_view::npos ? raw : raw.substr(0, hash));
    if (s.empty()) return;

    const std::string_view frameWord = takeWord(s);
    const auto frame = parseNumber<uint64_t>(frameWord, 10);
    if (!frame) fail("bad frame number " + quotedValue(frameWord));
    // Checked before any event is made, so that the additions to the frame further on cannot
    // overflow.
    if (*frame > MaxFrame) fail("frame number too large " + quotedValue(frameWord));
    // Compared with the frame written on the earlier line, not with the last frame it reached:
    // after "10 type abc", whose last key goes up at frame 15, a line for frame 11 is still
    // accepted.
    if (*frame < lastFrame_) {
      fail("frame " + std::to_string(*frame) + " comes before frame " + std::to_string(lastFrame_) +
           " of an earlier line");
    }
    lastFrame_ = *frame;

    const std::string_view verbWord = takeWord(s);
    if (verbWord.empty()) fail("missing event after the frame number");
    // Only the verb is lowered; the text to type keeps its case, which decides whether Shift is
    // held.
    const std::string verb = lower(verbWord);
    if (verb == "down" || verb == "up" || verb == "tap") {
      const KeyCode key = parseKey(s);
      if (verb == "down") {
        add(*frame, keyBytes(key, false));
      } else if (verb == "up") {
        add(*frame, keyBytes(key, true));
      } else {
        add(*frame, keyBytes(key, false));
        add(*frame + 1, keyBytes(key, true));
      }
    } else if (verb == "type") {
      if (s.empty()) fail("missing text to type");
      // Blanks inside the text are kept and typed, since only its ends were trimmed.
      typeText(*frame, s);
    } else if (verb == "byte") {
      const std::string_view word = takeWord(s);
      if (word.empty()) fail("missing byte");
      const auto byte = parseByte(word);
      if (!byte) fail("bad byte " + quotedValue(word));
      expectEnd(s);
      push({*frame, *byte});
    } else {
      fail("unknown verb " + quotedValue(verbWord));
    }
  }

  InputScript finish() {
    // Taps and typed texts reach into later frames; events of one frame keep file order.
    std::stable_sort(script_.events.begin(), script_.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    // Moves the events out, so the parser is not to be used after this.
    return std::move(script_);
  }

 private:
  KeyCode parseKey(std::string_view& s) {
    const std::string_view name = takeWord(s);
    if (name.empty()) fail("missing key");
    const auto key = keyByName(name);
    if (!key) fail("unknown key " + quotedValue(name));
    // A key is one word, so "tap A B" is refused rather than played as the first key alone.
    expectEnd(s);
    return *key;
  }

  void expectEnd(std::string_view s) const {
    if (!s.empty()) fail("unexpected " + quotedValue(s) + " at the end of the line");
  }

  void add(uint64_t frame, const KeyBytes& bytes) {
    for (const uint8_t b : bytes) push({frame, b});
  }

  // A typed text gives up to four key bytes a character: without this bound a file within
  // the size limit could still ask for gigabytes of events.
  void push(const ScriptEvent& event) {
    // Tested before the event is stored, so the list holds at most 2097152 entries, and a long
    // text stops at the bound instead of being expanded first.
    if (script_.events.size() >= MaxScriptKeyBytes) {
      fail("more than " + std::to_string(MaxScriptKeyBytes) + " key bytes, the most a script or demo may give");
    }
    script_.events.push_back(event);
  }

  void typeText(uint64_t frame, std::string_view text) {
    for (const char c : text) {
      // The whole text is checked before any of it is added; the loop below relies on this when it
      // takes each key without a test.
      if (!keyForCharacter(c)) fail("cannot type " + quotedValue(std::string_view(&c, 1)) + ": no key types it");
    }
    uint64_t f = frame;
    for (const char c : text) {
      const TypedKey typed = *keyForCharacter(c);
      // Shift goes down before its key and up after it, and the stable sort keeps that order
      // within a frame. For "aB" at frame 10: a down at 10, a up at 11, Shift then b down at 12, b
      // then Shift up at 13.
      if (typed.shift) add(f, keyBytes(LeftShiftKey, false));
      add(f, keyBytes(typed.key, false));
      add(f + 1, keyBytes(typed.key, true));
      if (typed.shift) add(f + 1, keyBytes(LeftShiftKey, true));
      f += FramesPerTypedCharacter;
    }
  }

  std::string sourceName_;
  size_t line_ = 0;
  uint64_t lastFrame_ = 0;
  InputScript script_;
};

}  // namespace

InputScript parseInputScript(std::string_view text, std::string_view sourceName) {
  Parser parser(sourceName);
  while (!text.empty()) {
    // A last line without a newline is still parsed, as substr takes all that is left; a text that
    // ends in a newline gives no extra empty line.
    const size_t nl = text.find('\n');
    parser.parseLine(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return parser.finish();
}

std::string readScriptText(const std::filesystem::path& file, std::string_view what) {
  const std::string shown = std::string(what) + " " + quotedPath(file);
  // One byte more than the limit is a file over it, however it is counted.
  const BoundedFile read = readBoundedFile(file, MaxInputScriptBytes);
  switch (read.result) {
    case BoundedFile::Result::Read: return std::string(read.bytes.begin(), read.bytes.end());
    case BoundedFile::Result::NotRegular:
      throw ScriptError("the " + shown + " is " + fileKind(read.mode) + ", not a regular file");
    case BoundedFile::Result::TooLarge:
      throw ScriptError("the " + shown + " is larger than " + std::to_string(MaxInputScriptBytes >> 20) +
                        " MiB, the most a script or demo may be");
    // Both leave the switch for the throw below, which adds the system's reason for the error.
    case BoundedFile::Result::CannotOpen:
    case BoundedFile::Result::CannotRead: break;
  }
  throw ScriptError("cannot read the " + shown + ": " + std::strerror(read.error));
}

InputScript readInputScript(const std::filesystem::path& file) {
  return parseInputScript(readScriptText(file), file.native());
}

void checkDemoData(const InputScript& script, uint64_t dataHash, std::string_view sourceName) {
  // Only a header can name other data, so a script without one passes.
  if (!script.header || script.header->dataHash == dataHash) return;
  throw ScriptError(shownSource(sourceName) + ": this demo was recorded with data " +
                    hashText(script.header->dataHash) + ", not with the data in use (" + hashText(dataHash) +
                    "), so it would not replay the same; refusing to play it");
}

std::string demoHeaderLine(std::string_view version, uint64_t dataHash) {
  return "#! " + std::string(DemoMagic) + " version=" + std::string(version) + " data=" + hashText(dataHash);
}

std::string demoByteLine(const ScriptEvent& event) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string line = std::to_string(event.frame) + " byte 0x";
  // High half first, so 0x9E at frame 1200 gives "1200 byte 0x9E", a line parseLine reads back to
  // the same event.
  line += Hex[event.byte >> 4];
  line += Hex[event.byte & 0xF];
  return line;
}

uint64_t defaultFrameLimit(const std::vector<ScriptEvent>& events) {
  // The last element has the highest frame only when the events are sorted, as finish() leaves
  // them. A last event at frame 100 gives 170.
  return (events.empty() ? 0 : events.back().frame) + FramesAfterLastEvent;
}

std::string hashText(uint64_t hash) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, lowest four bits last, and keeps leading zeros: 0x2A becomes
  // "000000000000002a". The header parser needs all 16 digits.
  for (size_t i = 0; i < 16; ++i) out[15 - i] = Hex[(hash >> (4 * i)) & 0xF];
  return out;
}

}  // namespace isles
