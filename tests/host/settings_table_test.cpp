// SPDX-License-Identifier: MIT
// The one table of settings: the reader takes what it says, and the commented default
// files of the window and of the page, and the README, show every row at its default.
#include "host/common/settings_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/config.h"
#include "host/common/default_bindings.h"
#include "support/text_file.h"

namespace isles {

// Holds the table of settings, the parser, the two generated default files and the README to one
// another. Each row is parsed alone and laid over a default WindowOptions, which must come out
// unchanged, and its line is then looked for in the texts. The second half turns the commented
// lines of a whole default file into real ones, parses that, and compares the options and bindings
// with the built-in ones. The printers let a failed case name its row or host.
void PrintTo(const SettingRow& row, std::ostream* out) { *out << "[" << row.section << "] " << row.key; }

namespace {

// The window's options with what a settings file set put over them, as the hosts do.
WindowOptions applied(WindowOptions w, const Settings& s) {
  // An unset optional leaves the option as it was, so only what the file names can change w. A new
  // setting needs a line here and in sameOptions, or a wrong default for it would go unnoticed.
  w.scale = s.scale.value_or(w.scale);
  w.fullscreen = s.fullscreen.value_or(w.fullscreen);
  w.integerScaling = s.integerScaling.value_or(w.integerScaling);
  w.pauseWhenUnfocused = s.pauseWhenUnfocused.value_or(w.pauseWhenUnfocused);
  w.filter = s.filter.value_or(w.filter);
  w.renderer = s.renderer.value_or(w.renderer);
  w.keyLayout = s.keyLayout.value_or(w.keyLayout);
  return w;
}

bool sameOptions(const WindowOptions& a, const WindowOptions& b) {
  return a.scale == b.scale && a.fullscreen == b.fullscreen && a.integerScaling == b.integerScaling &&
         a.pauseWhenUnfocused == b.pauseWhenUnfocused && a.filter == b.filter && a.renderer == b.renderer &&
         a.keyLayout == b.keyLayout;
}

// The text with every commented setting and binding ("# key = value  # help") taken in.
std::string uncommented(const std::string& text) {
  // Group 1 is the setting without its leading "# " and its help: "# scale = 3  # size" becomes
  // "scale = 3 ". The value may hold no quote or # inside, and a line of prose without " = " does
  // not match and stays a comment.
  static const std::regex setting(R"(^# ("?[A-Za-z0-9_+ -]+"? = "?[^"#]*"?)(\s+#.*)?$)");
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    out += (std::regex_match(line, m, setting) ? m[1].str() : line) + "\n";
  }
  return out;
}

// The section of a settings text from its header to the next one.
std::string sectionOf(const std::string& text, std::string_view section) {
  // A section that is missing gives an empty text, in which the callers then find no setting.
  const size_t from = text.find("[" + std::string(section) + "]\n");
  if (from == std::string::npos) return "";
  // The cut falls before the newline in front of the next header; the last section runs to the end
  // of the text.
  const size_t to = text.find("\n[", from + 1);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

class SettingRows : public ::testing::TestWithParam<SettingRow> {};

TEST_P(SettingRows, TheirDefaultIsTheHostsAndEachFileShowsIt) {
  const SettingRow& row = GetParam();
  const std::string line = std::string(row.key) + " = " + std::string(row.defaultValue);
  const SettingsFile f = parseSettings("[" + std::string(row.section) + "]\n" + line + "\n", "s.toml");
  ASSERT_TRUE(f.warnings.empty()) << f.warnings.front().text;
  EXPECT_TRUE(sameOptions(applied(WindowOptions{}, f.settings), WindowOptions{}))
      << line << " is not what the hosts take when the setting is left out";

  for (const SettingHosts host : {SettingHosts::Window, SettingHosts::Page}) {
    const std::string section = sectionOf(settingsFileText(host), row.section);
    // The newline and "# " tie the match to the start of a commented line, and the space after it
    // keeps a default of 1 from matching 16.
    const bool shown = section.find("\n# " + line + " ") != std::string::npos;
    // Compared both ways: a row the host does not use must be missing from its file.
    EXPECT_EQ(shown, usedBy(row.hosts, host))
        << line << (shown ? " is in" : " is not in") << (host == SettingHosts::Page ? " the page's" : " the window's")
        << " default settings";
  }
  if (usedBy(row.hosts, SettingHosts::Window)) {
    const std::string readme = test::readText(std::filesystem::path(ISLES_SOURCE_DIR) / "README.md");
    // The block is cut only at its start. With no such fence find gives npos and substr throws
    // std::out_of_range, which fails the test.
    const std::string block = readme.substr(readme.find("```toml\n"));
    EXPECT_NE(sectionOf(block, row.section).find("\n" + line + " "), std::string::npos)
        << line << " is not in the README's settings file";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingRows, ::testing::ValuesIn(settingRows().begin(), settingRows().end()),
                         [](const auto& tc) {
                           return std::string(tc.param.section) + "_" + std::string(tc.param.key);
                         });

struct HostText {
  const char* name;
  SettingHosts host;
};
void PrintTo(const HostText& h, std::ostream* out) { *out << h.name; }

class DefaultFiles : public ::testing::TestWithParam<HostText> {};

// Taking away every "#" of the file's settings and bindings sets each to what it was
// anyway: no warning, and the bindings the hosts have without one.
TEST_P(DefaultFiles, SetWhatTheHostsDoWithoutThem) {
  const std::string text = settingsFileText(GetParam().host);
  EXPECT_TRUE(parseSettings(text, "s.toml").warnings.empty());
  const SettingsFile f = parseSettings(uncommented(text), "s.toml");
  ASSERT_TRUE(f.warnings.empty()) << f.warnings.front().text << "\n" << uncommented(text);
  EXPECT_TRUE(sameOptions(applied(WindowOptions{}, f.settings), WindowOptions{}));
  size_t rows = 0;
  for (const SettingRow& r : settingRows()) rows += usedBy(r.hosts, GetParam().host) ? 1 : 0;
  // Each has_value() adds 0 or 1. A setting added to the table but not to this sum makes the two
  // counts differ.
  EXPECT_EQ(f.settings.scale.has_value() + f.settings.fullscreen.has_value() + f.settings.integerScaling.has_value() +
                f.settings.pauseWhenUnfocused.has_value() + f.settings.filter.has_value() +
                f.settings.renderer.has_value() + f.settings.keyLayout.has_value(),
            static_cast<int>(rows))
      << "a setting of the table is not in the file";

  // The two examples of [keys] are not defaults; every other binding is one.
  const auto sameBindings = [](std::vector<KeyBinding> read, const std::vector<KeyBinding>& defaults) {
    // Sorted text is compared because the two lists need not be in the same order. A PC key is
    // shown by its make code alone, so a binding to Space (0x39) ends in "=57".
    std::vector<std::string> a, b;
    const auto shown = [](const KeyBinding& k) {
      return k.hostKey + "=" + (k.action ? std::string(hostActionName(*k.action)) : std::to_string(k.pcKey.make));
    };
    for (const KeyBinding& k : read) a.push_back(shown(k));
    for (const KeyBinding& k : defaults) b.push_back(shown(k));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
  };
  std::vector<KeyBinding> keys = f.settings.keyBindings;
  // Only bindings to host actions are kept; the examples bind PC keys, and the next check holds
  // them to exactly two.
  std::erase_if(keys, [](const KeyBinding& k) { return !k.action; });
  EXPECT_EQ(keys.size() + 2, f.settings.keyBindings.size()) << "the examples of [keys]";
  EXPECT_TRUE(sameBindings(keys, defaultKeyBindings())) << "[keys] does not show the host's own keys";
  EXPECT_TRUE(sameBindings(f.settings.controllerBindings, defaultControllerBindings()))
      << "[controller] does not show the defaults";
}

INSTANTIATE_TEST_SUITE_P(Settings, DefaultFiles,
                         ::testing::Values(HostText{"Window", SettingHosts::Window},
                                           HostText{"Page", SettingHosts::Page}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(Settings, TheWindowsFileIsTheOneWrittenOnTheFirstRun) {
  EXPECT_EQ(defaultSettingsText(), settingsFileText(SettingHosts::Window));
}

}  // namespace
}  // namespace isles
