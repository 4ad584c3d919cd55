// SPDX-License-Identifier: MIT
#include "host/native/command_line.h"

#include <charconv>
#include <optional>

#include "base/quote.h"
#include "game/build_config.h"

namespace isles {

namespace {

constexpr int MinScale = 1, MaxScale = 16;

[[noreturn]] void refuse(const std::string& message) { throw UsageError("isles: " + message + " (see --help)"); }

template <class T>
std::optional<T> wholeNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

class Parser {
 public:
  explicit Parser(std::span<const std::string_view> args) : args_(args) {}

  CommandLine parse() {
    CommandLine result;
    RunOptions& o = result.options;
    bool headless = false;
    std::optional<std::filesystem::path> timedemo;
    while (next_ < args_.size()) {
      const std::string_view arg = args_[next_++];
      if (!arg.starts_with("--")) {
        if (arg == "-h") return help();
        refuse("unexpected argument " + quotedValue(arg));
      }
      const size_t eq = arg.find('=');
      name_ = arg.substr(0, eq);
      inlineValue_ = eq == std::string_view::npos ? std::nullopt : std::optional(arg.substr(eq + 1));

      if (name_ == "--help") {
        return help();
      } else if (name_ == "--version") {
        CommandLine version;
        version.action = CommandLine::Action::Version;
        return version;
      } else if (name_ == "--headless") {
        flag(headless);
      } else if (name_ == "--fullscreen") {
        flag(o.window.fullscreen);
        windowOnly(name_);
      } else if (name_ == "--integer-scaling") {
        flag(o.window.integerScaling);
        windowOnly(name_);
      } else if (name_ == "--stats") {
        flag(o.stats);
      } else if (name_ == "--scale") {
        once(scaleSeen_);
        const std::string_view v = value();
        const auto scale = wholeNumber<int>(v);
        if (!scale || *scale < MinScale || *scale > MaxScale) {
          refuse("--scale needs a whole number from 1 to 16, not " + quotedValue(v));
        }
        o.window.scale = *scale;
        windowOnly(name_);
      } else if (name_ == "--frames") {
        if (o.frames) twice();
        const std::string_view v = value();
        const auto frames = wholeNumber<uint64_t>(v);
        if (!frames) refuse("--frames needs a whole number of frames, not " + quotedValue(v));
        o.frames = *frames;
      } else if (name_ == "--data") {
        path(o.data);
      } else if (name_ == "--input") {
        path(o.input);
      } else if (name_ == "--dump-state") {
        path(o.dumpState);
      } else if (name_ == "--screenshot") {
        path(o.screenshot);
      } else if (name_ == "--record") {
        path(o.record);
        windowOnly(name_);
      } else if (name_ == "--trace") {
        path(o.trace);
      } else if (name_ == "--save-dir") {
        path(o.saveDir);
      } else if (name_ == "--config") {
        path(o.window.settings);
        windowOnly(name_);
      } else if (name_ == "--controller-script") {
        path(o.controllerScript);
        windowOnly(name_);
      } else if (name_ == "--timedemo") {
        path(timedemo);
      } else {
        refuse("unknown option " + quotedValue(name_));
      }
    }

    if (timedemo) {
      if (o.input) refuse("--timedemo plays the demo it names; it takes no --input");
      refuseWindowOptions("--timedemo");
      o.mode = RunOptions::Mode::TimeDemo;
      o.input = timedemo;
    } else if (headless) {
      if (!o.input && !o.frames) refuse("--headless needs --input FILE or --frames N");
      refuseWindowOptions("--headless");
      o.mode = RunOptions::Mode::Headless;
    }
    return result;
  }

 private:
  static CommandLine help() {
    CommandLine h;
    h.action = CommandLine::Action::Help;
    return h;
  }

  // A window option in a run without one would be ignored without a word; the first given
  // is the one named.
  void windowOnly(std::string_view name) {
    if (!windowOption_) windowOption_ = name;
  }

  void refuseWindowOptions(std::string_view mode) const {
    if (windowOption_) {
      refuse(std::string(*windowOption_) + " works only in the window, not with " + std::string(mode));
    }
  }

  [[noreturn]] void twice() const { refuse(std::string(name_) + " is given twice"); }

  void once(bool& seen) const {
    if (seen) twice();
    seen = true;
  }

  void flag(bool& value) const {
    if (inlineValue_) refuse(std::string(name_) + " takes no value");
    if (value) twice();
    value = true;
  }

  std::string_view value() {
    if (inlineValue_) return *inlineValue_;
    if (next_ >= args_.size()) refuse(std::string(name_) + " needs a value");
    return args_[next_++];
  }

  void path(std::optional<std::filesystem::path>& target) {
    if (target) twice();
    const std::string_view v = value();
    if (v.empty()) refuse(std::string(name_) + " needs a file name");
    target = std::filesystem::path(std::string(v));
  }

  std::span<const std::string_view> args_;
  size_t next_ = 0;
  std::string_view name_;
  std::optional<std::string_view> inlineValue_;
  bool scaleSeen_ = false;
  std::optional<std::string_view> windowOption_;
};

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> args) { return Parser(args).parse(); }

std::string versionText() { return std::string("isles ") + ProgramVersion + "\n"; }

std::string helpText() {
  return std::string("usage: isles [options]\n") +
         "\n"
         "Without options the game plays in a window.\n"
         "\n"
         "window:\n"
         "  --scale N            initial window size, 320*N x 240*N (1 to 16, default 3)\n"
         "  --fullscreen         start in desktop fullscreen (Alt+Enter toggles it)\n"
         "  --integer-scaling    scale the picture by whole multiples only\n"
         "  --record FILE        record the keys pressed as a demo (written as the game goes)\n"
         "  --config FILE        the settings file to read instead of the player's own\n"
         "                       ($XDG_CONFIG_HOME/isles/isles.toml, written on the first run)\n"
         "  --controller-script FILE\n"
         "                       for tests: a virtual game controller plays FILE\n"
         "                       (lines '<frame> <control> <value>')\n"
         "  --stats              on exit, print passes per second and frames presented\n"
         "\n"
         "files:\n"
         "  --save-dir DIR       save and load the game in DIR; by default the window uses the\n"
         "                       player's data folder ($XDG_DATA_HOME/isles, ~/.local/share/isles)\n"
         "                       and a headless run the current directory\n"
         "  --data DIR           pack and use the sources in DIR instead of the built-in data\n"
         "\n"
         "runs without a window:\n"
         "  --headless           run without a window; needs --input or --frames\n"
         "  --input FILE         input script or recorded demo to play (headless or window):\n"
         "                       a regular file of at most " +
         std::to_string(MaxInputScriptBytes >> 20) + " MiB and " + std::to_string(MaxScriptKeyBytes) +
         " key bytes\n"
         "  --frames N           end the run when retrace N begins\n"
         "                       (headless default: 70 frames after the last input event)\n"
         "  --timedemo FILE      play a demo headless as fast as possible, print passes per second\n"
         "                       (the demo within the limits of --input)\n"
         "\n"
         "at the end of the run:\n"
         "  --dump-state FILE    write the game and machine state as JSON\n"
         "  --screenshot FILE    write what the display shows as an indexed PNG\n"
         "  --trace FILE         write one line per retrace: the frame and a hash of the game state\n"
         "\n"
         "  --help               show this text\n"
         "  --version            show the version\n"
         "\n"
         "Input script: one event per line, '#' starts a comment:\n"
         "  <frame> down <key>   <frame> up <key>   <frame> tap <key>\n"
         "  <frame> type <text>  <frame> byte <0xNN>\n"
         "Keys: Esc, 1..0, A..Z, Enter, Space, LShift, F1..F12, KP0..KP9, Up, Down, Left, Right, ...\n"
         "\n"
         "Exit code: the game's own when it ends, 0 when the run stops at its last frame,\n"
         "2 for options, scripts or data that cannot be used, 1 when a file it writes\n"
         "(dump, screenshot, trace, demo) cannot be written whole, 3 when the window's\n"
         "display went away (the game then ends as a closed window does).\n";
}

}  // namespace isles
