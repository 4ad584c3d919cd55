// isles: parse the command line, run, and exit with the program's exit code.
#include <iostream>
#include <string_view>
#include <vector>

#include "host/native/command_line.h"
#include "host/window/window_host.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argc > 0 ? argv + 1 : argv, argv + argc);
  try {
    const isles::CommandLine commandLine = isles::parseCommandLine(args);
    switch (commandLine.action) {
      case isles::CommandLine::Action::Help:
        std::cout << isles::helpText();
        return 0;
      case isles::CommandLine::Action::Version:
        std::cout << isles::versionText();
        return 0;
      case isles::CommandLine::Action::Run:
        break;
    }
    return isles::runProgram(commandLine.options, std::cout, std::cerr, isles::makeWindowHost);
  } catch (const isles::UsageError& e) {
    std::cerr << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "isles: " << e.what() << '\n';
    return 1;
  }
}
