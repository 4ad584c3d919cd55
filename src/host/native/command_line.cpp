// SPDX-License-Identifier: MIT
#include "host/native/command_line.h"

#include <array>
#include <charconv>
#include <optional>

#include "base/quote.h"
#include "game/build_config.h"
#include "host/common/settings_table.h"

namespace isles {

namespace {

// Turns the program's arguments into a CommandLine and builds the help text from the same table of
// rows. For each argument, parseCommandLine has nextOption split off the name and any inline
// value, finds the row of that name, and calls the row's reader, which takes the value through
// OptionReader and stores it. Readers rely on the name and inline value that nextOption has just
// left behind, so they run straight after it. Once the arguments are used up, settleMode checks
// the combinations and picks the mode. Every refusal here throws UsageError, so a caller gets no
// half-filled result.
[[noreturn]] void refuse(const std::string& message) { throw UsageError("isles: " + message + " (see --help)"); }

// Gives nothing for text that is not wholly a decimal number or does not fit T, rather than
// wrapping or clamping. A leading space or '+' is refused, and "-3" reads as an int but not as a
// uint64_t.
template <class T>
std::optional<T> wholeNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  // from_chars is content with leading digits, so the end must be checked too: for "12x" there is
  // no error, but end points at the x.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

// Reads the option at hand: its value, in the forms --name VALUE and --name=VALUE, into
// where the option's row puts it.
class OptionReader {
 public:
  // Holds a view of the arguments and a reference to the result, so both must outlive the reader.
  OptionReader(std::span<const std::string_view> args, CommandLine& result) : args_(args), result_(result) {}

  RunOptions& options() { return result_.options; }
  std::string_view name() const { return name_; }
  void setAction(CommandLine::Action action) { result_.action = action; }

  [[noreturn]] void twice() const { refuse(std::string(name_) + " is given twice"); }

  // Marks the option as seen on the first call and refuses on the second; each option using this
  // needs a bool of its own.
  void once(bool& seen) const {
    if (seen) twice();
    seen = true;
  }

  // The target itself records that the flag was given, so it must start out false. Even "--stats="
  // is refused, since an empty inline value still counts as one.
  void flag(bool& value) const {
    if (inlineValue_) refuse(std::string(name_) + " takes no value");
    if (value) twice();
    value = true;
  }

  // To be called once per option: in the two-argument form each call uses up another argument.
  // That argument is taken whatever it looks like, so "--record --stats" names a file called
  // "--stats". The value may be empty; callers deal with that.
  std::string_view value() {
    if (inlineValue_) return *inlineValue_;
    if (next_ >= args_.size()) refuse(std::string(name_) + " needs a value");
    return args_[next_++];
  }

  // The repeat is checked before the value is taken, so a second "--data" is reported as a repeat
  // even when nothing follows it.
  void path(std::optional<std::filesystem::path>& target) {
    if (target) twice();
    const std::string_view v = value();
    if (v.empty()) refuse(std::string(name_) + " needs a file name");
    target = std::filesystem::path(std::string(v));
  }

  // A word of the settings row section.key (--filter takes the words of filter = ...):
  // the settings the row sets, into `into`.
  void choice(std::string_view section, std::string_view key, Settings& into) {
    // The pointer is used without a check, so section and key must name a row that exists in the
    // settings table.
    const SettingRow& row = *findSetting(section, key);
    const std::string_view v = value();
    for (size_t i = 0; i < row.choices.size(); ++i) {
      // The row is given the word's position, not the word, so the order of its choices carries
      // meaning: the third word is passed as 2.
      if (v == row.choices[i]) return row.set(into, static_cast<int>(i));
    }
    std::string words;
    for (size_t i = 0; i < row.choices.size(); ++i) {
      // Three words come out as "a, b or c" and two as "a or b"; testing for the first word first
      // keeps a single one free of " or ".
      words += (i == 0 ? "" : i + 1 == row.choices.size() ? " or " : ", ") + std::string(row.choices[i]);
    }
    refuse(std::string(name_) + " needs " + words + ", not " + quotedValue(v));
  }

  // Takes the next argument; false when there is none left.
  bool nextOption() {
    if (next_ >= args_.size()) return false;
    const std::string_view arg = args_[next_++];
    if (!arg.starts_with("--")) {
      if (arg == "-h") {
        name_ = "--help";
        // Clears what an earlier option such as "--scale=2" left, since this branch skips the
        // split below that would overwrite it.
        inlineValue_.reset();
        return true;
      }
      refuse("unexpected argument " + quotedValue(arg));
    }
    // Only the first '=' splits, so "--data=a=b" gives the name "--data" and the value "a=b".
    // Without one, eq is npos and substr takes the whole argument as the name.
    const size_t eq = arg.find('=');
    name_ = arg.substr(0, eq);
    inlineValue_ = eq == std::string_view::npos ? std::nullopt : std::optional(arg.substr(eq + 1));
    return true;
  }

  // Kept apart from the mode until settleMode, so the order in which options are given does not
  // matter.
  bool headless = false;
  bool scaleSeen = false;
  // Kept apart from options().input so that settleMode can tell when --input was given as well.
  std::optional<std::filesystem::path> timedemo;
  Settings choices;                              // --filter and --renderer, as the settings rows read them
  std::optional<std::string_view> windowOption;  // the first window option given

 private:
  std::span<const std::string_view> args_;
  CommandLine& result_;
  // Index of the first unread argument, moved on by both nextOption and value.
  size_t next_ = 0;
  std::string_view name_;
  // Unset when the argument had no '='; set but empty for "--name=".
  std::optional<std::string_view> inlineValue_;
};

namespace {

// The groups of --help, in order.
constexpr auto Groups =
    std::to_array<std::string_view>({"window", "files", "runs without a window", "at the end of the run", ""});

// clang-format off
constexpr auto Rows = std::to_array<OptionRow>({
    {"--scale", "N", "window", "initial window size, 320*N x 240*N (1 to 16, default 3)", true,
     [](OptionReader& r) {
       r.once(r.scaleSeen);
       const std::string_view v = r.value();
       const auto scale = wholeNumber<int>(v);
       const SettingRow& row = *findSetting("window", "scale");  // the same range as the settings file's
       // The missing number is tested first, so the comparisons only see a parsed one. The bounds
       // come from the settings row, while the range in the help text above is written out by hand
       // and has to be kept in step.
       if (!scale || *scale < row.min || *scale > row.max) {
         refuse("--scale needs a whole number from " + std::to_string(row.min) + " to " + std::to_string(row.max) +
                ", not " + quotedValue(v));
       }
       r.options().window.scale = *scale;
     }},
    {"--fullscreen", "", "window", "start in desktop fullscreen (Alt+Enter toggles it)", true,
     [](OptionReader& r) { r.flag(r.options().window.fullscreen); }},
    {"--integer-scaling", "", "window", "scale the picture by whole multiples only", true,
     [](OptionReader& r) { r.flag(r.options().window.integerScaling); }},
    {"--filter", "sharp|nearest|crt", "window",
     "how the picture is enlarged: whole pixels blended at the seams\n"
     "(sharp, the default), the nearest pixel, or a VGA monitor's lines", true,
     [](OptionReader& r) {
       if (r.options().window.filter) r.twice();
       // The settings row writes into a Settings, so r.choices is the go-between from which the
       // next line copies the field.
       r.choice("window", "filter", r.choices);
       r.options().window.filter = r.choices.filter;
     }},
    {"--renderer", "auto|gpu|software", "window",
     "who enlarges the picture: the graphics card, the processor,\n"
     "or the graphics card where there is one (auto, the default)", true,
     [](OptionReader& r) {
       if (r.options().window.renderer) r.twice();
       r.choice("window", "renderer", r.choices);
       r.options().window.renderer = r.choices.renderer;
     }},
    {"--record", "FILE", "window", "record the keys pressed as a demo (written as the game goes)", true,
     [](OptionReader& r) { r.path(r.options().record); }},
    {"--config", "FILE", "window",
     "the settings file to read instead of the player's own\n"
     "($XDG_CONFIG_HOME/isles/isles.toml, written on the first run)", true,
     [](OptionReader& r) { r.path(r.options().window.settings); }},
    {"--controller-script", "FILE", "window",
     "for tests: a virtual game controller plays FILE\n"
     "(lines '<frame> <control> <value>')", true,
     [](OptionReader& r) { r.path(r.options().controllerScript); }},
    {"--stats", "", "window", "on exit, print passes per second and frames presented", false,
     [](OptionReader& r) { r.flag(r.options().stats); }},
    {"--save-dir", "DIR", "files",
     "save and load the game in DIR, which must exist; by default the\n"
     "window uses the player's data folder ($XDG_DATA_HOME/isles,\n"
     "~/.local/share/isles) and a headless run the current directory", false,
     [](OptionReader& r) { r.path(r.options().saveDir); }},
    {"--data", "DIR", "files", "pack and use the sources in DIR instead of the built-in data", false,
     [](OptionReader& r) { r.path(r.options().data); }},
    {"--load-state", "FILE", "files",
     "start from a state saved with --save-state (or F5) instead of\n"
     "power-on; frames go on from the state's", false,
     [](OptionReader& r) { r.path(r.options().loadState); }},
    {"--headless", "", "runs without a window", "run without a window; needs --input, --frames or --load-state", false,
     [](OptionReader& r) { r.flag(r.headless); }},
    {"--input", "FILE", "runs without a window",
     "input script or recorded demo to play (headless or window):\n"
     "{script limits}", false,
     [](OptionReader& r) { r.path(r.options().input); }},
    {"--frames", "N", "runs without a window",
     "end the run when retrace N begins\n"
     "(headless default: 70 frames after the last input event)", false,
     [](OptionReader& r) {
       // Being set is what counts, not the value: after "--frames 0" a second --frames is still a
       // repeat.
       if (r.options().frames) r.twice();
       const std::string_view v = r.value();
       const auto frames = wholeNumber<uint64_t>(v);
       if (!frames) refuse("--frames needs a whole number of frames, not " + quotedValue(v));
       r.options().frames = *frames;
     }},
    {"--timedemo", "FILE", "runs without a window",
     "play a demo headless as fast as possible, print passes per second\n"
     "(the demo within the limits of --input)", false,
     [](OptionReader& r) { r.path(r.timedemo); }},
    {"--dump-state", "FILE", "at the end of the run", "write the game and machine state as JSON", false,
     [](OptionReader& r) { r.path(r.options().dumpState); }},
    {"--screenshot", "FILE", "at the end of the run", "write what the display shows as an indexed PNG", false,
     [](OptionReader& r) { r.path(r.options().screenshot); }},
    {"--trace", "FILE", "at the end of the run",
     "write one line per retrace: the frame and a hash of the game state", false,
     [](OptionReader& r) { r.path(r.options().trace); }},
    {"--save-state", "FILE", "at the end of the run",
     "write the whole running game, to go on from with --load-state", false,
     [](OptionReader& r) { r.path(r.options().saveState); }},
    {"--help", "", "", "show this text", false,
     [](OptionReader& r) { r.setAction(CommandLine::Action::Help); }},
    {"--version", "", "", "show the version", false,
     [](OptionReader& r) { r.setAction(CommandLine::Action::Version); }},
});
// clang-format on

const OptionRow* findOption(std::string_view name) {
  // Names must match in full; a shortened "--full" finds nothing.
  for (const OptionRow& row : Rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// A window option in a run without one would be ignored without a word; the first given
// is the one named.
void refuseWindowOptions(const OptionReader& r, std::string_view mode) {
  if (r.windowOption) {
    refuse(std::string(*r.windowOption) + " works only in the window, not with " + std::string(mode));
  }
}

// The modes the options together ask for, and what they refuse.
void settleMode(OptionReader& r) {
  // Runs after all options are read. With neither --timedemo nor --headless the mode keeps its
  // default; with both, --timedemo decides.
  RunOptions& o = r.options();
  if (r.timedemo) {
    // Must come before o.input is filled from r.timedemo below, or every timedemo would be refused
    // here.
    if (o.input) refuse("--timedemo plays the demo it names; it takes no --input");
    refuseWindowOptions(r, "--timedemo");
    if (o.saveState || o.loadState) refuse("--timedemo plays its demo from power-on; it takes no state");
    o.mode = RunOptions::Mode::TimeDemo;
    o.input = r.timedemo;
  } else if (r.headless) {
    // Any one of the three is enough, and "--frames 0" counts as given.
    if (!o.input && !o.frames && !o.loadState) refuse("--headless needs --input FILE, --frames N or --load-state FILE");
    refuseWindowOptions(r, "--headless");
    o.mode = RunOptions::Mode::Headless;
  }
}

// The help of one option: its name and value at the left, its text beside them (under
// them, when they are too wide), each further line of it under the first.
constexpr size_t HelpColumn = 23;
std::string helpLines(const OptionRow& row) {
  std::string left = "  " + std::string(row.name) + (row.value.empty() ? "" : " " + std::string(row.value));
  // "  --stats" is 9 characters and gets 14 spaces to reach column 23. "  --controller-script
  // FILE" is 26, so its text starts on a new line, indented by 23.
  left += left.size() < HelpColumn ? std::string(HelpColumn - left.size(), ' ') : "\n" + std::string(HelpColumn, ' ');
  std::string help(row.help);
  constexpr std::string_view Limits = "{script limits}";
  // The limits are filled in from the constants, so the help follows them; the shift by 20 turns
  // bytes into whole MiB, rounding down.
  if (const size_t at = help.find(Limits); at != std::string::npos) {
    help.replace(at, Limits.size(),
                 "a regular file of at most " + std::to_string(MaxInputScriptBytes >> 20) + " MiB and " +
                     std::to_string(MaxScriptKeyBytes) + " key bytes");
  }
  std::string out = left;
  for (const char c : help) {
    out += c;
    if (c == '\n') out += std::string(HelpColumn, ' ');
  }
  return out + "\n";
}

}  // namespace

// The table has static storage, so the span stays valid for the whole program.
std::span<const OptionRow> optionRows() { return Rows; }

CommandLine parseCommandLine(std::span<const std::string_view> args) {
  CommandLine result;
  OptionReader r(args, result);
  while (r.nextOption()) {
    const OptionRow* const row = findOption(r.name());
    if (row == nullptr) refuse("unknown option " + quotedValue(r.name()));
    row->read(r);
    // Help and version end the parse at once: later arguments are not looked at, the options read
    // so far are dropped and settleMode is skipped, so "--headless --help" shows the help. A bad
    // argument before them is still refused.
    if (result.action != CommandLine::Action::Run) return {result.action, {}};
    // Stores the row's name, which settleMode uses in its refusal; later window options leave it
    // alone.
    if (row->windowOnly && !r.windowOption) r.windowOption = row->name;
  }
  settleMode(r);
  return result;
}

std::string versionText() { return std::string("isles ") + ProgramVersion + "\n"; }

std::string helpText() {
  std::string out =
      "usage: isles [options]\n"
      "\n"
      "Without options the game plays in a window.\n";
  // Groups sets the order of the sections and the table the order within each. A row whose group
  // is not listed in Groups would be parsed but not appear in the help.
  for (const std::string_view group : Groups) {
    out += "\n";
    // The empty group, holding --help and --version, gets a blank line but no heading.
    if (!group.empty()) out += std::string(group) + ":\n";
    for (const OptionRow& row : Rows) {
      if (row.group == group) out += helpLines(row);
    }
  }
  return out +
         "\n"
         "Input script: one event per line, '#' starts a comment:\n"
         "  <frame> down <key>   <frame> up <key>   <frame> tap <key>\n"
         "  <frame> type <text>  <frame> byte <0xNN>\n"
         "Keys: Esc, 1..0, A..Z, Enter, Space, LShift, F1..F12, KP0..KP9, Up, Down, Left, Right, ...\n"
         "\n"
         "Exit code: the game's own when it ends, 0 when the run stops at its last frame,\n"
         "2 for options, scripts or data that cannot be used (and a file or folder to\n"
         "write that cannot be, found before the run), 1 when a file it writes (dump,\n"
         "screenshot, trace, demo) cannot be written whole, 3 when the window's display\n"
         "went away (the game then ends as a closed window does).\n";
}

}  // namespace isles
