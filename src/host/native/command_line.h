// SPDX-License-Identifier: MIT
// The options of the port: what to run, with which host, and what to write at the end.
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

std::string helpText();
std::string versionText();

}  // namespace isles
