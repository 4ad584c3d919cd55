// SPDX-License-Identifier: MIT
// isles: parse the command line, run, and exit with the program's exit code.
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "host/common/stop_signal.h"
#include "host/native/command_line.h"
#include "host/window/window_module.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argc > 0 ? argv + 1 : argv, argv + argc);
  try {
    const isles::CommandLine commandLine = isles::parseCommandLine(args);
    switch (commandLine.action) {
      case isles::CommandLine::Action::Help: std::cout << isles::helpText(); return 0;
      case isles::CommandLine::Action::Version: std::cout << isles::versionText(); return 0;
      case isles::CommandLine::Action::Run: break;
    }
    // Ctrl+C, a closed terminal or a SIGTERM end the run as a closed window does.
    isles::catchStopSignals();
    // The window comes from its module, loaded only for a run in a window.
    const isles::LiveHostFactory makeWindow = [](isles::LiveHostSetup setup) {
      return isles::makeWindowHostFromModule(std::move(setup), ISLES_WINDOW_MODULE_DIR);
    };
    return isles::runProgram(commandLine.options, std::cout, std::cerr, makeWindow);
  } catch (const isles::UsageError& e) {
    std::cerr << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "isles: " << e.what() << '\n';
    return 1;
  }
}
