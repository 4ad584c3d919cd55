// SPDX-License-Identifier: MIT
#include "host/common/settings_table.h"

#include <array>

#include "host/common/default_bindings.h"
#include "host/common/game_controls.h"
#include "host/common/host_actions.h"

namespace isles {

namespace {

// A word's position is the number that its row's `set` casts to the enum, so \"crt\" arrives as 2.
// Reordering a list without its enum would silently change what a word selects.
constexpr auto FilterWords = std::to_array<std::string_view>({"sharp", "nearest", "crt"});
constexpr auto RendererWords = std::to_array<std::string_view>({"auto", "gpu", "software"});
constexpr auto LayoutWords = std::to_array<std::string_view>({"position", "label"});

// clang-format off
constexpr auto Rows = std::to_array<SettingRow>({
    {"window", "scale", SettingKind::Number, 1, 16, {}, "3",
     "the window's size at start: 320x240 times this, 1 to 16", {},
     SettingHosts::Window, [](Settings& s, int v) { s.scale = v; }},
    {"window", "fullscreen", SettingKind::Flag, 0, 0, {}, "false",
     "start in fullscreen (Alt+Enter switches at any time)", {},
     SettingHosts::Window, [](Settings& s, int v) { s.fullscreen = v != 0; }},
    {"window", "integer_scaling", SettingKind::Flag, 0, 0, {}, "false",
     "every game pixel the same whole block of screen pixels", {},
     SettingHosts::Both, [](Settings& s, int v) { s.integerScaling = v != 0; }},
    {"window", "pause_when_unfocused", SettingKind::Flag, 0, 0, {}, "false",
     "the game stands still while another window has the focus",
     "the game stands still while the page has no focus",
     SettingHosts::Both, [](Settings& s, int v) { s.pauseWhenUnfocused = v != 0; }},
    {"window", "filter", SettingKind::Choice, 0, 0, FilterWords, "\"sharp\"",
     "how the picture is enlarged: \"sharp\" (whole pixels,\n"
     "blended only where a screen pixel falls between two\n"
     "of the game's), \"nearest\" (each screen pixel the\n"
     "nearest of the game's) or \"crt\" (dark lines between\n"
     "the rows, as a VGA monitor showed them)", {},
     SettingHosts::Both, [](Settings& s, int v) { s.filter = static_cast<PictureFilter>(v); }},
    {"window", "renderer", SettingKind::Choice, 0, 0, RendererWords, "\"auto\"",
     "who enlarges the picture: \"gpu\" (the graphics card),\n"
     "\"software\" (the processor) or \"auto\" (the graphics\n"
     "card where there is one)", {},
     SettingHosts::Window, [](Settings& s, int v) { s.renderer = static_cast<Renderer>(v); }},
    {"keyboard", "layout", SettingKind::Choice, 0, 0, LayoutWords, "\"label\"",
     "\"label\": a key sends the PC key of what it types\n"
     "(Z is the key labelled Z, on any layout); \"position\":\n"
     "a key sends the PC key in its place on a US keyboard\n"
     "(Z is the key left of X). Keys that type nothing\n"
     "(arrows, Space, Esc, Enter) go by their place either way", {},
     SettingHosts::Both, [](Settings& s, int v) { s.keyLayout = static_cast<KeyLayout>(v); }},
});
// clang-format on

// The column of the comments beside the settings.
constexpr size_t CommentColumn = 31;

// "# key = value", then the comment at CommentColumn, its further lines under it.
std::string commentedLine(std::string_view setting, std::string_view help) {
  // Finished lines collect in `out` while `line` holds the one being built; the last is added on
  // return, so the result ends in a line break even when there is no help.
  std::string out;
  std::string line = "# " + std::string(setting);
  for (size_t start = 0; !help.empty();) {
    const size_t end = help.find('\n', start);
    // \"# scale = 3\" is 11 characters and gets 20 spaces to reach column 31. A setting already
    // that long gets a single space, so its comment starts further right but never touches the
    // value.
    line.append(line.size() < CommentColumn ? CommentColumn - line.size() : 1, ' ');
    line += "# ";
    line += help.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) break;
    out += line + "\n";
    // A further line of help starts from a bare \"#\", which the padding above brings to the same
    // column, and the line stays a comment when the setting is uncommented.
    line = "#";
    start = end + 1;
  }
  return out + line + "\n";
}

// Adds the quotes only; a quote or backslash inside the text is not escaped.
std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// "a, b and c".
std::string joined(const std::vector<std::string>& words, std::string_view last) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // The last separator replaces the comma: three words give \"a, b or c\" with \" or \", two
    // give \"a or b\", and one has no separator.
    if (i > 0) out += i + 1 == words.size() ? std::string(last) : ", ";
    out += words[i];
  }
  return out;
}

std::string bindingValue(const KeyBinding& b) {
  // A host action takes precedence; the PC key is looked at only when there is none.
  if (b.action) return inQuotes(hostActionName(*b.action));
  // A make code of 0 stands for a binding to nothing and is written as an empty string. A key
  // without a name comes out the same way.
  return b.pcKey.make == 0 ? "\"\"" : inQuotes(keyName(b.pcKey).value_or(""));
}

std::string bindingHelp(const KeyBinding& b) {
  if (b.action) {
    const std::string what(hostActionDescription(*b.action));
    // The suffix is part of the control's name, so a held binding is recognised by its text and
    // shares the description of the plain action.
    return b.hostKey.ends_with(HeldSuffix) ? "held about a second: " + what : what;
  }
  return gameMeaning(b.pcKey);
}

// Writes the rows in table order, so the order of Rows is the order in the file. The heading is
// written even if no row is left for this host.
std::string section(std::string_view name, SettingHosts host) {
  std::string out = "[" + std::string(name) + "]\n";
  for (const SettingRow& r : Rows) {
    // The hosts are bits: a row for Both is 3 and matches Window (1) as well as Page (2), while a
    // row for Window gives 1 & 2 = 0 on the page and is left out.
    if (r.section != name || !usedBy(r.hosts, host)) continue;
    // An empty pageHelp means that the page shares the window's text.
    const std::string_view help = host == SettingHosts::Page && !r.pageHelp.empty() ? r.pageHelp : r.help;
    out += commentedLine(std::string(r.key) + " = " + std::string(r.defaultValue), help);
  }
  return out;
}

std::string keysSection(SettingHosts host) {
  std::string out = "[keys]\n";
  // Both variants stop in the middle of a sentence that the text appended next completes, so a
  // change to one end has to fit the other.
  out += host == SettingHosts::Page
             ? "# A key of yours, by the browser's name for its place (KeyboardEvent.code: KeyA,\n"
               "# Digit1, Numpad8, ShiftLeft, ArrowUp, ...) or SDL's name (as in the window's file),\n"
               "# and the PC key it sends"
             : "# A key of yours, as SDL names it, and the PC key it sends";
  out +=
      " (named as in input scripts: Esc, Space, Enter,\n"
      "# A to Z, 0 to 9, Up, Down, Left, Right, LShift, F1 to F12, KP0 to KP9, ...), or what the\n"
      "# host does instead (help, fullscreen, screenshot, save-state, load-state, previous-slot,\n"
      "# next-slot, rewind), or \"\" for nothing. \"Alt+\" in front of a key binds it pressed with\n"
      "# Alt. With layout = \"label\", a single character names the key that types it. These are\n"
      "# the host's own keys; bound to a PC key, one goes to the game instead:\n";
  for (const KeyBinding& b : defaultKeyBindings()) {
    // Key names are quoted because some contain spaces or other characters that a bare TOML key
    // cannot have, such as \"Keypad 8\" or \"Alt+\" with a key.
    out += commentedLine(inQuotes(b.hostKey) + " = " + bindingValue(b), bindingHelp(b));
  }
  // The examples use the names of the host the file is for: browser codes on the page, SDL names
  // in the window.
  out += host == SettingHosts::Page ? "# \"Numpad8\" = \"Up\"\n# \"ControlRight\" = \"Space\"\n"
                                    : "# \"Keypad 8\" = \"Up\"\n# \"Right Ctrl\" = \"Space\"\n";
  return out;
}

std::string controllerSection() {
  std::string out =
      "[controller]\n"
      "# A control of a game controller and the PC key it sends, or what the host does\n"
      "# instead, or \"\" for nothing. A control's name with \"-held\" after it binds the\n"
      "# control held about a second to what the host does; a shorter press then does the\n"
      "# control's own, as a tap. These are the defaults; while the game asks for your name,\n"
      "# up and down pick a letter, A types it, B takes one back and Start ends the name.\n";
  for (const KeyBinding& b : defaultControllerBindings()) {
    // The control's name is written without quotes, so it has to be a valid bare TOML key:
    // letters, digits, hyphens and underscores, which leaves room for \"-held\".
    out += commentedLine(b.hostKey + " = " + bindingValue(b), bindingHelp(b));
  }
  return out;
}

}  // namespace

// The rows are constants with static storage, so the span, and the pointers from findSetting, stay
// valid for the whole run.
std::span<const SettingRow> settingRows() { return Rows; }

// Both names must match exactly, including case.
const SettingRow* findSetting(std::string_view sectionName, std::string_view key) {
  for (const SettingRow& r : Rows) {
    if (r.section == sectionName && r.key == key) return &r;
  }
  return nullptr;
}

// Lists the keys whichever host uses them, so a warning on the page also names those of the
// window. An unknown section gives an empty string.
std::string settingKeys(std::string_view sectionName) {
  std::string out;
  for (const SettingRow& r : Rows) {
    if (r.section != sectionName) continue;
    if (!out.empty()) out += ", ";
    out += r.key;
  }
  return out;
}

// The words are quoted as they must be typed in the file. A row that is not a choice has no words
// and gives an empty string.
std::string choiceWords(const SettingRow& row) {
  std::vector<std::string> words;
  for (const std::string_view w : row.choices) words.push_back(inQuotes(w));
  return joined(words, " or ");
}

// Each setting and binding is written behind a \"#\", so the file as it stands changes nothing;
// only the table headings are live. Uncommenting a line is enough because its heading is already
// there.
std::string settingsFileText(SettingHosts host) {
  std::string out;
  if (host == SettingHosts::Page) {
    out +=
        "# Isles: settings for playing in the browser, the same as the window's settings file\n"
        "# (isles.toml); a copy of that works here as it is. Every line is at its default: take away\n"
        "# the \"#\" in front of a setting to change it. A setting that cannot be used is named in a\n"
        "# warning, and its default stands.\n\n";
  } else {
    out +=
        "# Isles: settings for playing in a window. Every line is at its default; take away\n"
        "# the \"#\" in front of a setting to change it. A setting that cannot be used is named in\n"
        "# a warning when the game starts, and its default stands.\n\n";
  }
  out += section("window", host);
  if (host == SettingHosts::Page) {
    std::vector<std::string> windowOnly;
    for (const SettingRow& r : Rows) {
      // Collected from the table, so the sentence below follows it when a row's hosts change. With
      // the present rows it names scale, fullscreen and renderer.
      if (!usedBy(r.hosts, SettingHosts::Page)) windowOnly.emplace_back(r.key);
    }
    out += "# (" + joined(windowOnly, " and ") +
           " are the window's: the page shows the picture as large\n"
           "# as fits, and the fullscreen button or Alt+Enter fills the screen.)\n";
  }
  // The sections are named one by one, here and above: a row with a new section name would be read
  // from the table but not appear in this file until it is added. Each part ends in a line break,
  // so the extra one makes a blank line.
  out += "\n" + section("keyboard", host) + "\n" + keysSection(host) + "\n" + controllerSection();
  return out;
}

}  // namespace isles
