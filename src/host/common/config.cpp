// SPDX-License-Identifier: MIT
#include "host/common/config.h"

#include <toml++/toml.h>

#include <algorithm>

#include "base/quote.h"
#include "host/common/small_file.h"

namespace isles {

namespace {

constexpr int MaxScale = 16;
// A file with more bad lines than this is past saving line by line.
constexpr int MaxSyntaxRepairs = 20;

class Reader {
 public:
  explicit Reader(const std::filesystem::path& name) : name_(escaped(name.native(), QuotedPathLimit)) {}

  std::string where(const toml::node& node) const { return where(static_cast<int>(node.source().begin.line)); }
  std::string where(int line) const { return "isles: " + name_ + ":" + std::to_string(line) + ": "; }

  void warn(const toml::node& node, const std::string& text) { out.warnings.push_back(where(node) + text); }

  void read(const toml::table& root) {
    for (const auto& [key, node] : root) {
      const std::string k(key.str());
      const toml::table* const table = node.as_table();
      if (k == "window" && table != nullptr) {
        window(*table);
      } else if (k == "keyboard" && table != nullptr) {
        keyboard(*table);
      } else if (k == "keys" && table != nullptr) {
        bindings(*table, out.settings.keyBindings, false);
      } else if (k == "controller" && table != nullptr) {
        bindings(*table, out.settings.controllerBindings, true);
      } else {
        warn(node, "unknown setting " + quotedValue(k) +
                       " (the tables are [window], [keyboard], [keys] and [controller]); left out");
      }
    }
  }

  SettingsFile out;

 private:
  void window(const toml::table& t) {
    for (const auto& [key, node] : t) {
      const std::string k(key.str());
      if (k == "scale") {
        const std::optional<int64_t> v = node.value_exact<int64_t>();
        if (v && *v >= 1 && *v <= MaxScale) {
          out.settings.scale = static_cast<int>(*v);
        } else {
          warn(node, "scale must be a whole number from 1 to " + std::to_string(MaxScale) + "; the default stands");
        }
      } else if (k == "fullscreen" || k == "integer_scaling" || k == "pause_when_unfocused") {
        const std::optional<bool> v = node.value_exact<bool>();
        if (!v) {
          warn(node, k + " must be true or false; the default stands");
          continue;
        }
        (k == "fullscreen"        ? out.settings.fullscreen
         : k == "integer_scaling" ? out.settings.integerScaling
                                  : out.settings.pauseWhenUnfocused) = *v;
      } else {
        warn(node, "unknown setting " + quotedValue(k) +
                       " in [window] (scale, fullscreen, integer_scaling, pause_when_unfocused); left out");
      }
    }
  }

  void keyboard(const toml::table& t) {
    for (const auto& [key, node] : t) {
      const std::string k(key.str());
      const std::optional<std::string> v = node.value_exact<std::string>();
      if (k != "layout") {
        warn(node, "unknown setting " + quotedValue(k) + " in [keyboard] (layout); left out");
      } else if (v && *v == "position") {
        out.settings.keyLayout = KeyLayout::Position;
      } else if (v && *v == "label") {
        out.settings.keyLayout = KeyLayout::Label;
      } else {
        warn(node, "layout must be \"position\" or \"label\"; the default stands");
      }
    }
  }

  void bindings(const toml::table& t, std::vector<KeyBinding>& into, bool noneAllowed) {
    for (const auto& [key, node] : t) {
      const std::string k(key.str());
      const std::optional<std::string> v = node.value_exact<std::string>();
      if (!v) {
        warn(node,
             "the binding of " + quotedValue(k) + " must be the name of a PC key in quotes, as in \"Space\"; left out");
        continue;
      }
      if (v->empty() && noneAllowed) {
        into.push_back({k, KeyCode{}, where(node)});
        continue;
      }
      const std::optional<KeyCode> pc = keyByName(*v);
      if (!pc) {
        warn(node, "no PC key is named " + quotedValue(*v) +
                       " (the names of input scripts: Space, Z, Up, Esc, ...); left out");
        continue;
      }
      into.push_back({k, *pc, where(node)});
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
    try {
      const toml::table root = toml::parse(text, name.string());
      reader.read(root);
      return std::move(reader.out);
    } catch (const toml::parse_error& e) {
      const auto line = static_cast<size_t>(e.source().begin.line);
      if (repairs == MaxSyntaxRepairs || line == 0) {
        reader.out.warnings.push_back(reader.where(static_cast<int>(line)) + escaped(e.description(), 120) +
                                      "; the rest of the file is left out");
        return std::move(reader.out);
      }
      reader.out.warnings.push_back(reader.where(static_cast<int>(line)) + escaped(e.description(), 120) +
                                    "; the line is left out");
      blankLine(text, line);
    }
  }
}

SettingsFile readSettings(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
  std::string why;
  const std::optional<std::string> text = readSmallFile(file, SettingsFileLimit, "a settings file", why);
  if (!text) return {{}, {"isles: cannot read the settings " + quotedPath(file) + ": " + why + "; the defaults stand"}};
  return parseSettings(*text, file);
}

std::string keyboardSettingsSection() {
  return R"([keyboard]
# layout = "position"          # "position": a key sends the PC key in its place on a US
#                              # keyboard (Z is the key left of X); "label": a key sends the
#                              # PC key of what it types (Z is the key labelled Z)
)";
}

std::string controllerSettingsSection() {
  return R"([controller]
# A control of a game controller and the PC key it sends ("" for none). These are the
# defaults; while the game asks for your name, up and down pick a letter, A types it,
# B takes one back and Start ends the name.
# dpup = "Up"            # also leftstickup; dpdown, dpleft, dpright and the left stick walk
# a = "Space"            # act, confirm, close a message, swing the sword
# x = "I"                # the inventory
# y = "Z"                # yes
# b = "N"                # no
# start = "P"            # pause
# back = "Esc"           # quit
# leftshoulder = "S"     # save
# rightshoulder = "L"    # load
# righttrigger = "K"     # a battle
)";
}

std::string defaultSettingsText() {
  return R"(# Isles: settings for playing in a window. Every line is at its default; take away
# the "#" in front of a setting to change it. A setting that cannot be used is named in
# a warning when the game starts, and its default stands.

[window]
# scale = 3                    # the window's size at start: 320x240 times this, 1 to 16
# fullscreen = false           # start in fullscreen (Alt+Enter switches at any time)
# integer_scaling = false      # every pixel of the game the same whole block of screen pixels
# pause_when_unfocused = false # the game stands still while another window has the focus

)" + keyboardSettingsSection() +
         R"(
[keys]
# A key of yours, as SDL names it, and the PC key it sends (named as in input scripts:
# Esc, Space, Enter, A to Z, 0 to 9, Up, Down, Left, Right, LShift, F1 to F11, KP0 to KP9, ...).
# "Keypad 8" = "Up"
# "Right Ctrl" = "Space"

)" + controllerSettingsSection();
}

bool writeDefaultSettings(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return true;
  return replaceFile(file, defaultSettingsText());
}

}  // namespace isles
