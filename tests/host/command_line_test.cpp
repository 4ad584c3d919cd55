// SPDX-License-Identifier: MIT
// The command line: the options it reads and the refusals that name the option.
#include "host/native/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixture.h"
#include "support/text_file.h"

namespace isles {

// Checks parseCommandLine from both sides, then holds the program's texts to its table of options.
// Accepted lines are compared field by field in the CommandLine they give, refused ones by the
// exact text of their UsageError. The last tests work from optionRows() in both directions: each
// row has to appear in the help, the README and the man page with its value, and each option named
// in the README's table or the man page's OPTIONS has to be a row. An option added, renamed or
// given another value therefore needs all these texts changed with it.
void PrintTo(const OptionRow& row, std::ostream* out) { *out << row.name; }

namespace {

// Takes a vector so a test can write the arguments as a braced list.
CommandLine parseArgs(std::vector<std::string_view> args) { return parseCommandLine(args); }

// Returns the refusal as text, so one comparison covers both outcomes: a line wrongly accepted
// shows as "(accepted)" against the expected message. Only UsageError is caught; another exception
// fails the test.
std::string usageRefusal(std::vector<std::string_view> args) {
  try {
    parseCommandLine(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(CommandLine, ReadsTheOptions) {
  const CommandLine none = parseArgs({});
  EXPECT_EQ(none.action, CommandLine::Action::Run);
  EXPECT_EQ(none.options.mode, RunOptions::Mode::Window);
  EXPECT_FALSE(none.options.window.scale) << "unset: the settings file or the default decides";
  EXPECT_FALSE(none.options.frames);
  EXPECT_FALSE(none.options.saveDir);

  // Mixes the two spellings of a value, as the next argument and after an equals sign; both have
  // to give the same result.
  const CommandLine headless = parseArgs({"--headless", "--input", "s.txt", "--frames=400", "--dump-state", "d.json",
                                          "--screenshot", "p.png", "--trace", "t.txt", "--data", "w"});
  EXPECT_EQ(headless.options.mode, RunOptions::Mode::Headless);
  EXPECT_EQ(headless.options.input, std::filesystem::path("s.txt"));
  EXPECT_EQ(headless.options.frames, std::optional<uint64_t>(400));
  EXPECT_EQ(headless.options.dumpState, std::filesystem::path("d.json"));
  EXPECT_EQ(headless.options.screenshot, std::filesystem::path("p.png"));
  EXPECT_EQ(headless.options.trace, std::filesystem::path("t.txt"));
  EXPECT_EQ(headless.options.data, std::filesystem::path("w"));

  // Zero frames is a value of its own and has to differ from the unset optional of the empty
  // command line.
  EXPECT_EQ(parseArgs({"--headless", "--frames", "0"}).options.frames, std::optional<uint64_t>(0));

  // Playing an input script does not by itself mean headless: with --input alone the mode stays
  // Window.
  const CommandLine window =
      parseArgs({"--scale", "5", "--fullscreen", "--integer-scaling", "--record", "r.txt", "--stats", "--input",
                 "demo.txt", "--config", "my.toml", "--save-dir", "saves", "--controller-script", "pad.txt"});
  EXPECT_EQ(window.options.mode, RunOptions::Mode::Window);
  EXPECT_EQ(window.options.window.scale, std::optional<int>(5));
  EXPECT_EQ(window.options.window.settings, std::filesystem::path("my.toml"));
  EXPECT_EQ(window.options.saveDir, std::filesystem::path("saves"));
  EXPECT_EQ(window.options.controllerScript, std::filesystem::path("pad.txt"));
  EXPECT_TRUE(window.options.window.fullscreen);
  EXPECT_TRUE(window.options.window.integerScaling);
  EXPECT_TRUE(window.options.stats);
  EXPECT_EQ(window.options.record, std::filesystem::path("r.txt"));

  const CommandLine picture = parseArgs({"--filter", "crt", "--renderer=software"});
  EXPECT_EQ(picture.options.window.filter, PictureFilter::Crt);
  EXPECT_EQ(picture.options.window.renderer, Renderer::Software);
  EXPECT_FALSE(window.options.window.filter) << "unset: the settings file or the default decides";

  const CommandLine states = parseArgs({"--headless", "--frames", "9", "--load-state", "a.state", "--save-state", "b"});
  EXPECT_EQ(states.options.loadState, std::filesystem::path("a.state"));
  EXPECT_EQ(states.options.saveState, std::filesystem::path("b"));

  // The option's value is the demo, stored in the same input field that --input fills. That is why
  // the two are refused together further down.
  const CommandLine timedemo = parseArgs({"--timedemo", "demo.txt"});
  EXPECT_EQ(timedemo.options.mode, RunOptions::Mode::TimeDemo);
  EXPECT_EQ(timedemo.options.input, std::filesystem::path("demo.txt"));

  EXPECT_EQ(parseArgs({"--help"}).action, CommandLine::Action::Help);
  // Version is the action even with a run option before it.
  EXPECT_EQ(parseArgs({"--frames", "3", "--version"}).action, CommandLine::Action::Version);
}

struct UsageCase {
  std::vector<std::string_view> args;
  // The whole message, compared exactly, so a change of wording in the parser has to be made here
  // too.
  const char* message;
};
// Quotes each argument, so an empty one or one with spaces can be told apart in a failure.
void PrintTo(const UsageCase& c, std::ostream* os) {
  for (const std::string_view a : c.args) *os << ::testing::PrintToString(std::string(a)) << ' ';
}

class CommandLineRefusals : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineRefusals, NameTheOption) { EXPECT_EQ(usageRefusal(GetParam().args), GetParam().message); }

// The values 0 and 17 lie just outside the range of --scale, 1 to 16. A missing value and an empty
// one are separate refusals: "--input" needs a value, "--input=" needs a file name. Repeats count
// across spellings, so --filter=crt followed by --filter sharp is given twice.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineRefusals,
    ::testing::Values(
        UsageCase{{"--bogus"}, "isles: unknown option '--bogus' (see --help)"},
        UsageCase{{"stray"}, "isles: unexpected argument 'stray' (see --help)"},
        UsageCase{{"--scale"}, "isles: --scale needs a value (see --help)"},
        UsageCase{{"--scale", "0"}, "isles: --scale needs a whole number from 1 to 16, not '0' (see --help)"},
        UsageCase{{"--scale", "17"}, "isles: --scale needs a whole number from 1 to 16, not '17' (see --help)"},
        UsageCase{{"--scale=x"}, "isles: --scale needs a whole number from 1 to 16, not 'x' (see --help)"},
        UsageCase{{"--frames", "-5"}, "isles: --frames needs a whole number of frames, not '-5' (see --help)"},
        UsageCase{{"--frames", "12abc"}, "isles: --frames needs a whole number of frames, not '12abc' (see --help)"},
        UsageCase{{"--frames", "1", "--frames", "2"}, "isles: --frames is given twice (see --help)"},
        UsageCase{{"--input"}, "isles: --input needs a value (see --help)"},
        UsageCase{{"--input="}, "isles: --input needs a file name (see --help)"},
        UsageCase{{"--fullscreen=yes"}, "isles: --fullscreen takes no value (see --help)"},
        UsageCase{{"--headless"}, "isles: --headless needs --input FILE, --frames N or --load-state FILE (see --help)"},
        UsageCase{{"--save-state="}, "isles: --save-state needs a file name (see --help)"},
        UsageCase{{"--timedemo", "d.txt", "--load-state", "a"},
                  "isles: --timedemo plays its demo from power-on; it takes no state (see --help)"},
        UsageCase{{"--headless", "--frames", "9", "--record", "r.txt"},
                  "isles: --record works only in the window, not with --headless (see --help)"},
        UsageCase{{"--filter", "blur"}, "isles: --filter needs sharp, nearest or crt, not 'blur' (see --help)"},
        UsageCase{{"--renderer"}, "isles: --renderer needs a value (see --help)"},
        UsageCase{{"--filter=crt", "--filter", "sharp"}, "isles: --filter is given twice (see --help)"},
        UsageCase{{"--headless", "--frames", "9", "--renderer", "gpu"},
                  "isles: --renderer works only in the window, not with --headless (see --help)"},
        UsageCase{{"--save-state"}, "isles: --save-state needs a value (see --help)"},
        UsageCase{{"--load-state", "a", "--load-state", "b"}, "isles: --load-state is given twice (see --help)"},
        UsageCase{{"--timedemo", "d.txt", "--input", "s.txt"},
                  "isles: --timedemo plays the demo it names; it takes no --input (see --help)"}),
    [](const auto& tc) {
      // The test's name is made from the whole line, since several cases share their first option
      // and names within a suite have to be unique.
      std::string line;
      for (const std::string_view arg : tc.param.args) line += std::string(arg) + " ";
      return test::spelledName(line);
    });

// ---------------------------------------------------------------- one table of options

// The text of a file of the source tree from `begin` to `end` (both lines that start it).
std::string part(const char* file, const std::string& begin, const std::string& end) {
  const std::string text = test::readText(std::filesystem::path(ISLES_SOURCE_DIR) / file);
  const size_t from = text.find(begin);
  // The end is looked for only after the beginning, as a blank line or heading may also come
  // earlier. The end marker itself is left out of the result.
  const size_t to = text.find(end, from == std::string::npos ? 0 : from);
  // A missing marker gives an empty text, which the tests below report as a failure.
  if (from == std::string::npos || to == std::string::npos) return "";
  return text.substr(from, to - from);
}

// The README's table of options, and the man page's OPTIONS with its escapes taken out
// ("\-" as "-", no "\%").
std::string readmeOptions() { return part("README.md", "| Option | Meaning |", "\n\n"); }
std::string manOptions() {
  // The man page writes "\-\-scale" for --scale, so the names can be searched for only after both
  // replacements.
  std::string man = part("dist/isles.6.in", ".SH OPTIONS", ".SH KEYS");
  man = std::regex_replace(man, std::regex(R"(\\%)"), "");
  return std::regex_replace(man, std::regex(R"(\\-)"), "-");
}

class Options : public ::testing::TestWithParam<OptionRow> {};

TEST_P(Options, AreInTheHelpTheReadmeAndTheManPage) {
  const OptionRow& row = GetParam();
  // The space belongs to the value, so an option without one is searched for by its bare name. For
  // --input with the value FILE this is " FILE".
  const std::string value = row.value.empty() ? "" : " " + std::string(row.value);
  const std::string help = helpText();
  // The space or line end after the entry keeps a longer name or value from passing for this one.
  EXPECT_TRUE(help.find("  " + std::string(row.name) + value + " ") != std::string::npos ||
              help.find("  " + std::string(row.name) + value + "\n") != std::string::npos)
      << row.name << " is not in --help";
  // In the README's table the bars of a value are escaped.
  const std::string readme = std::regex_replace(value, std::regex(R"(\|)"), "\\|");
  EXPECT_NE(readmeOptions().find("`" + std::string(row.name) + readme + "`"), std::string::npos)
      << row.name << value << " is not in the README's table of options";
  const std::string man = manOptions();
  // .B sets a bare name in bold. .BI joins its arguments without a space, so the value's leading
  // space has to be inside the quotes: .BI --input " FILE".
  const bool inMan = row.value.empty()
                         ? man.find(".B " + std::string(row.name) + "\n") != std::string::npos
                         : man.find(".BI " + std::string(row.name) + " \"" + value + "\"\n") != std::string::npos;
  EXPECT_TRUE(inMan) << row.name << value << " is not in the man page's OPTIONS";
}

// The leading dashes are cut off before the name is made into a test name.
INSTANTIATE_TEST_SUITE_P(CommandLine, Options, ::testing::ValuesIn(optionRows().begin(), optionRows().end()),
                         [](const auto& tc) { return test::spelledName(std::string(tc.param.name.substr(2))); });

TEST(CommandLine, TheReadmeAndTheManPageNameNoOptionTheProgramLacks) {
  std::set<std::string> known;
  for (const OptionRow& row : optionRows()) known.insert(std::string(row.name));
  for (const auto& [name, text] : {std::pair{"the README", readmeOptions()}, std::pair{"the man page", manOptions()}}) {
    // Without this a heading that was renamed would give an empty text, the loop would find no
    // names and the test would pass having checked nothing.
    ASSERT_FALSE(text.empty()) << name << " has no options";
    // A name has to end in a letter, so a dash that follows it in the text is not taken as part of
    // it. The regex is a named variable because the iterator keeps a pointer to it.
    const std::regex option(R"(--[a-z][a-z-]*[a-z])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
      EXPECT_TRUE(known.contains(it->str())) << name << " names " << it->str();
    }
  }
}

}  // namespace
}  // namespace isles
