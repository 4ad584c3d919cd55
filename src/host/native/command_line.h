// SPDX-License-Identifier: MIT
// The options of the port: what to run, with which host, and what to write at the end. One
// table of options (optionRows) drives both the parser and --help; a test holds the README
// and the man page to it.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/native/run.h"

namespace isles {

struct CommandLine {
  enum class Action : uint8_t { Run, Help, Version };
  Action action = Action::Run;
  RunOptions options;
};

// A command line that cannot be run; what() is one line naming the option.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments after the program name.
CommandLine parseCommandLine(std::span<const std::string_view> args);

class OptionReader;

// One option: its name, the word of its value in the help ("" for a flag), the part of
// --help it is in, what it does (for --help; '\n' starts another line), whether it works
// only in the window, and how it is read.
struct OptionRow {
  std::string_view name;
  std::string_view value;
  std::string_view group;
  std::string_view help;
  bool windowOnly = false;
  void (*read)(OptionReader&) = nullptr;
};

std::span<const OptionRow> optionRows();

std::string helpText();
std::string versionText();

}  // namespace isles
