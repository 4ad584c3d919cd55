// SPDX-License-Identifier: MIT
#include "host/common/config.h"

#include <toml++/toml.h>

#include <algorithm>

#include "base/quote.h"
#include "host/common/default_bindings.h"
#include "host/common/host_actions.h"
#include "host/common/small_file.h"

namespace isles {

namespace {

// A file with more bad lines than this is past saving line by line.
constexpr int MaxSyntaxRepairs = 20;
// toml++'s descriptions are its own and short; this bounds what a strange one could do.
constexpr size_t SyntaxWordsLimit = 160;

// What toml++ shows for a character it did not expect ('\n', its escapes of control
// characters), in words.
std::string characterInWords(std::string_view shown) {
  // The named escapes come before the general backslash test, which would otherwise catch them:
  // the two characters \n give "the end of the line", any other escape "a control character".
  if (shown == "\\n" || shown == "\\r") return "the end of the line";
  if (shown == "\\t") return "a tab";
  if (shown == " ") return "a space";
  if (shown.starts_with("\\")) return "a control character";
  return "'" + std::string(shown) + "'";
}

// toml++'s description of a syntax error in words: "Error while parsing table header:
// expected ']', saw '\n'" becomes "in a table header, expected ']' but found the end of the
// line". toml++ already writes a control character as an escape; the text is escaped once
// more only where toml++ left a byte raw (a character of the file beyond ASCII).
std::string syntaxInWords(std::string_view description) {
  constexpr std::string_view Prefix = "Error while parsing ";
  std::string out;
  // Cuts description down to the error itself, which the exact comparisons below rely on.
  // "key-value pair: could not determine value type" leaves "in a setting, " in out and the words
  // after the colon in description.
  if (description.starts_with(Prefix)) {
    description.remove_prefix(Prefix.size());
    const size_t colon = description.find(": ");
    if (colon != std::string_view::npos) {
      const std::string_view scope = description.substr(0, colon);
      out = "in " + std::string(scope == "key-value pair" ? "a setting" : "a " + std::string(scope)) + ", ";
      description.remove_prefix(colon + 2);
    }
  }
  if (description == "could not determine value type") {
    out += "the value is not a number, true, false or text in quotes (as in \"label\")";
  } else if (description.starts_with("unescaped control characters")) {
    // toml++ meets the line's end inside quotes as a control character.
    out += "the quotes are not closed on this line";
  } else if (description == "encountered end-of-file") {
    out += "the file ends before it does";
  } else if (const size_t saw = description.find(", saw '");
             saw != std::string_view::npos && description.ends_with("'") && saw + 7 < description.size()) {
    // The marker is 7 characters long and the closing quote is one more. In "expected ']', saw
    // '\n'" saw is 12 and the size 22, so shown is the 2 characters from 19. The test saw + 7 <
    // size keeps the marker's own quote from passing as the closing one.
    const std::string_view shown = description.substr(saw + 7, description.size() - saw - 8);
    out += std::string(description.substr(0, saw)) + " but found " + characterInWords(shown);
  } else {
    out += description;
  }
  std::string shown;
  for (const char c : out) {
    const auto b = static_cast<unsigned char>(c);
    // Tested before each addition, so 160 printable characters come out whole and a 161st turns
    // into "...". An escape is added in one piece and may run past the limit.
    if (shown.size() >= SyntaxWordsLimit) return shown + "...";
    shown += b >= 0x20 && b < 0x7F ? std::string(1, c) : escaped(std::string_view(&c, 1));
  }
  return shown;
}

// "help, fullscreen, ...": what a binding may name besides a PC key.
std::string actionNames() {
  std::string out;
  for (const HostAction a : HostActions) out += (out.empty() ? "" : ", ") + std::string(hostActionName(a));
  return out;
}

// Collects settings and warnings in `out`. parseSettings keeps one Reader through all its
// attempts, so warnings about syntax and about values end up in the same list; read() runs once,
// on the text that finally parses.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& name) : name_(escaped(name.native(), QuotedPathLimit)) {}

  static int lineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
  std::string where(int line) const { return "isles: " + name_ + ":" + std::to_string(line) + ": "; }

  void warn(int line, const std::string& text) { out.warnings.push_back({line, where(line) + text}); }
  void warn(const toml::node& node, const std::string& text) { warn(lineOf(node), text); }

  // A name counts only if its node is a table: a plain `keys = 3` at the top level falls through
  // to the warning, as an unknown table does.
  void read(const toml::table& root) {
    for (const auto& [key, node] : root) {
      const std::string k(key.str());
      const toml::table* const table = node.as_table();
      if (table != nullptr && k == KeysSection) {
        bindings(*table, out.settings.keyBindings, false);
      } else if (table != nullptr && k == ControllerSection) {
        bindings(*table, out.settings.controllerBindings, true);
      } else if (table != nullptr && !settingKeys(k).empty()) {
        settings(k, *table);
      } else {
        warn(node, "unknown setting " + quotedValue(k) +
                       " (the tables are [window], [keyboard], [keys] and [controller]); left out");
      }
    }
  }

  SettingsFile out;

 private:
  void settings(const std::string& section, const toml::table& t) {
    for (const auto& [key, node] : t) {
      const std::string k(key.str());
      const SettingRow* const row = findSetting(section, k);
      if (row == nullptr) {
        warn(node,
             "unknown setting " + quotedValue(k) + " in [" + section + "] (" + settingKeys(section) + "); left out");
      } else if (const std::optional<int> v = value(*row, node)) {
        // Reached only with a value the row allows; a refused one is never stored, so the field
        // keeps what Settings started with.
        row->set(out.settings, *v);
      } else {
        warn(node, k + " must be " + expected(*row) + "; the default stands");
      }
    }
  }

  // The value as the row's `set` takes it, or nullopt when the row does not allow it.
  static std::optional<int> value(const SettingRow& row, const toml::node& node) {
    // value_exact does not convert: 1.0 is no Number and 1 is no Flag. A number's range is checked
    // while it is still 64 bits wide, before the cast to int could cut it. A Choice becomes its
    // index in row.choices, so the second word gives 1.
    switch (row.kind) {
      case SettingKind::Number: {
        const std::optional<int64_t> v = node.value_exact<int64_t>();
        if (v && *v >= row.min && *v <= row.max) return static_cast<int>(*v);
        return std::nullopt;
      }
      case SettingKind::Flag: {
        const std::optional<bool> v = node.value_exact<bool>();
        if (v) return *v ? 1 : 0;
        return std::nullopt;
      }
      case SettingKind::Choice: {
        const std::optional<std::string> v = node.value_exact<std::string>();
        for (size_t i = 0; v && i < row.choices.size(); ++i) {
          if (*v == row.choices[i]) return static_cast<int>(i);
        }
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  static std::string expected(const SettingRow& row) {
    switch (row.kind) {
      case SettingKind::Number:
        return "a whole number from " + std::to_string(row.min) + " to " + std::to_string(row.max);
      case SettingKind::Flag: return "true or false";
      case SettingKind::Choice: return choiceWords(row);
    }
    return "";
  }

  void bindings(const toml::table& t, std::vector<KeyBinding>& into, bool controller) {
    for (const auto& [key, node] : t) {
      const std::string k(key.str());
      const std::optional<std::string> v = node.value_exact<std::string>();
      const int line = lineOf(node);
      if (!v) {
        warn(node, "the binding of " + quotedValue(k) +
                       " must be the name of a PC key or of what the host does, in quotes, as in \"Space\" or "
                       "\"help\"; left out");
        continue;
      }
      // Starts with neither key nor action. The control's name is not checked here; the line and
      // its prefix go along so that whoever uses the binding, such as ControllerMap, can still
      // warn about the right line.
      KeyBinding b{k, KeyCode{}, where(line), std::nullopt, line};
      // The order decides: a host action is tried before a PC key, and a held control is turned
      // away before the key lookup, so "back-held" bound to "Space" gets a warning and no key.
      if (const std::optional<HostAction> action = hostActionByName(*v)) {
        b.action = action;
      } else if (controller && k.ends_with(HeldSuffix) && !v->empty()) {
        warn(node, "a control held (" + quotedValue(k) +
                       ") does what the host does: help, fullscreen, screenshot, save-state, ...; left out");
        continue;
      } else if (const std::optional<KeyCode> pc = keyByName(*v)) {
        b.pcKey = *pc;
      } else if (!v->empty()) {
        warn(node, "no PC key or host action is named " + quotedValue(*v) +
                       " (PC keys as input scripts name them: Space, Z, Up, Esc, ...; the host's: " + actionNames() +
                       "); left out");
        continue;
      }
      // Empty text arrives here too, with no key and no action. It has to be stored, since that is
      // how ControllerMap learns to switch a default binding off.
      into.push_back(std::move(b));
    }
  }

  std::string name_;
};

// Blanks line `line` (1-based) of text.
void blankLine(std::string& text, size_t line) {
  size_t start = 0;
  for (size_t n = 1; n < line && start != std::string::npos; ++n) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start >= text.size()) return;
  const size_t end = text.find('\n', start);
  text.erase(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

SettingsFile parseSettings(std::string_view original, const std::filesystem::path& name) {
  Reader reader(name);
  std::string text(original);
  for (int repairs = 0;; ++repairs) {
    // toml++ throws at the first error, so each pass finds one bad line, blanks it and parses the
    // whole text again.
    try {
      const toml::table root = toml::parse(text, name.string());
      reader.read(root);
      break;
    } catch (const toml::parse_error& e) {
      const auto line = static_cast<int>(e.source().begin.line);
      const bool last = repairs == MaxSyntaxRepairs || line == 0;
      reader.warn(line, "cannot read this line: " + syntaxInWords(e.description()) +
                            (last ? "; the rest of the file is left out" : "; the line is left out"));
      if (last) break;
      blankLine(text, static_cast<size_t>(line));
    }
  }
  // toml++ gives a table's keys in its own order, and syntax errors come before the rest.
  std::stable_sort(reader.out.warnings.begin(), reader.out.warnings.end(),
                   [](const SettingsWarning& a, const SettingsWarning& b) { return a.line < b.line; });
  // `out` is a member, not a local, so without the move the return would copy it.
  return std::move(reader.out);
}

std::vector<std::string> warningLines(std::vector<SettingsWarning> warnings) {
  // Sorted again because a host may have added its own warnings after parsing. Stable, so warnings
  // about the same line keep the order they were made in.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const SettingsWarning& a, const SettingsWarning& b) { return a.line < b.line; });
  std::vector<std::string> out;
  for (size_t i = 0; i < warnings.size() && i < MaxWarningsShown; ++i) out.push_back(std::move(warnings[i].text));
  if (warnings.size() > MaxWarningsShown) {
    out.push_back("isles: and " + std::to_string(warnings.size() - MaxWarningsShown) +
                  " more warnings about the settings");
  }
  return out;
}

SettingsFile readSettings(const std::filesystem::path& file) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link to a missing file counts as existing and goes
  // on to the read instead of passing silently for no file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
  std::string why;
  const std::optional<std::string> text = readSmallFile(file, SettingsFileLimit, "a settings file", why);
  if (!text) {
    return {{}, {{0, "isles: cannot read the settings " + quotedPath(file) + ": " + why + "; the defaults stand"}}};
  }
  return parseSettings(*text, file);
}

std::string defaultSettingsText() { return settingsFileText(SettingHosts::Window); }

bool writeDefaultSettings(const std::filesystem::path& file) {
  std::error_code ec;
  // A link whose target is missing counts as a file here too, so it is left alone and not replaced
  // by the defaults.
  if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return true;
  return replaceFile(file, defaultSettingsText());
}

}  // namespace isles
