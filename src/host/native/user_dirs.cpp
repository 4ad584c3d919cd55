// SPDX-License-Identifier: MIT
#include "host/native/user_dirs.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/bounded_file.h"
#include "base/quote.h"

namespace isles {

namespace {

// Room left in a path for what the game puts below a base folder ("isles/window.toml.new").
constexpr size_t SuffixRoom = 64;
// user-dirs.dirs is a dozen lines.
constexpr size_t UserDirsLimit = 64 * 1024;

bool nameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9'); }

// One line of a shell script as the assignments it makes, in order; nullopt when the line
// is anything else (a command, another variable expanded, a quote left open).
class ShellLine {
 public:
  ShellLine(std::string_view line, const std::string& home) : s_(line), home_(home) {}

  std::optional<std::vector<std::pair<std::string, std::string>>> assignments() {
    std::vector<std::pair<std::string, std::string>> out;
    bool first = true;
    for (;;) {
      skipBlanks();
      if (at_ == s_.size() || s_[at_] == '#') return out;
      const size_t start = at_;
      while (at_ < s_.size() && nameChar(s_[at_])) ++at_;
      std::string name(s_.substr(start, at_ - start));
      if (first && name == "export" && (at_ == s_.size() || blank(s_[at_]))) {
        first = false;
        continue;
      }
      first = false;
      if (name.empty() || !nameStart(name[0]) || at_ == s_.size() || s_[at_] != '=') return std::nullopt;
      ++at_;
      std::optional<std::string> value = word();
      if (!value) return std::nullopt;
      out.emplace_back(std::move(name), std::move(*value));
    }
  }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t'; }
  void skipBlanks() {
    while (at_ < s_.size() && blank(s_[at_])) ++at_;
  }

  // $HOME or ${HOME} at `at_` (on the '$'), appended to `out`; false for any other use of '$'
  // but a lone one, which the shell keeps as it is.
  bool dollar(std::string& out) {
    // Without a home folder "$HOME/Pictures" would be "/Pictures": not what it means.
    const std::string_view rest = s_.substr(at_ + 1);
    if (rest.starts_with("{HOME}")) {
      if (home_.empty()) return false;
      out += home_;
      at_ += 7;
      return true;
    }
    if (rest.starts_with("HOME") && (rest.size() == 4 || !nameChar(rest[4]))) {
      if (home_.empty()) return false;
      out += home_;
      at_ += 5;
      return true;
    }
    if (rest.empty() || !(nameChar(rest[0]) || rest[0] == '{' || rest[0] == '(')) {
      out += '$';
      ++at_;
      return true;
    }
    return false;
  }

  // The word that follows '=', expanded, up to an unquoted blank or the end.
  std::optional<std::string> word() {
    std::string out;
    // A value that starts with ~/ is the home folder's, in an assignment as elsewhere.
    if (s_.substr(at_).starts_with("~/") || s_.substr(at_) == "~" ||
        (at_ + 1 < s_.size() && s_[at_] == '~' && blank(s_[at_ + 1]))) {
      if (home_.empty()) return std::nullopt;
      out += home_;
      ++at_;
    }
    while (at_ < s_.size() && !blank(s_[at_])) {
      const char c = s_[at_];
      if (c == '\'') {
        const size_t end = s_.find('\'', at_ + 1);
        if (end == std::string_view::npos) return std::nullopt;
        out += s_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
      } else if (c == '"') {
        ++at_;
        for (;;) {
          if (at_ == s_.size()) return std::nullopt;
          const char d = s_[at_];
          if (d == '"') {
            ++at_;
            break;
          }
          if (d == '\\' && at_ + 1 < s_.size() && std::strchr("$`\"\\", s_[at_ + 1]) != nullptr) {
            out += s_[at_ + 1];
            at_ += 2;
          } else if (d == '$') {
            if (!dollar(out)) return std::nullopt;
          } else if (d == '`') {
            return std::nullopt;
          } else {
            out += d;
            ++at_;
          }
        }
      } else if (c == '\\') {
        if (at_ + 1 == s_.size()) return std::nullopt;  // a line continued: not a line of its own
        out += s_[at_ + 1];
        at_ += 2;
      } else if (c == '$') {
        if (!dollar(out)) return std::nullopt;
      } else if (std::strchr(";&|<>()`", c) != nullptr) {
        return std::nullopt;
      } else {
        out += c;
        ++at_;
      }
    }
    return out;
  }

  std::string_view s_;
  const std::string& home_;
  size_t at_ = 0;
};

// A folder as the text names it: "." and ".." taken as they stand and doubled slashes as
// one, without a slash at the end.
std::filesystem::path folderNamed(const std::string& text) {
  std::filesystem::path folder = std::filesystem::path(text).lexically_normal();
  if (folder.has_parent_path() && !folder.has_filename()) folder = folder.parent_path();
  return folder;
}

// A base directory from the environment: only an absolute path counts, as the rules say.
std::optional<std::filesystem::path> absolute(const Environment& env, const char* name) {
  const std::optional<std::string> value = env(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return folderNamed(*value);
}

std::optional<std::filesystem::path> passwordHome() {
  if (const passwd* const pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
    const std::filesystem::path home = folderNamed(pw->pw_dir);
    if (usablePath(home)) return home;
  }
  return std::nullopt;
}

std::string tooLong(const char* variable, const std::filesystem::path& value, const char* instead) {
  return std::string("isles: ") + variable + " is too long to name a folder (" + quotedPath(value) + "); " + instead;
}

// The pictures folder user-dirs.dirs names: the folder, nullopt when the file does not set
// it, or an empty path when it is set to the home folder itself, which the file's own
// rules take for "none".
std::optional<std::filesystem::path> picturesFromUserDirs(const std::filesystem::path& file,
                                                          const std::optional<std::filesystem::path>& home,
                                                          std::vector<std::string>& warnings) {
  const BoundedFile read = readBoundedFile(file, UserDirsLimit);
  switch (read.result) {
    case BoundedFile::Result::Read: break;
    case BoundedFile::Result::CannotOpen:
      if (read.error != ENOENT) {
        warnings.push_back("isles: cannot read " + quotedPath(file) + ": " + std::strerror(read.error) +
                           "; the pictures folder is the default one");
      }
      return std::nullopt;
    case BoundedFile::Result::CannotRead:
      warnings.push_back("isles: cannot read " + quotedPath(file) + ": " + std::strerror(read.error) +
                         "; the pictures folder is the default one");
      return std::nullopt;
    case BoundedFile::Result::NotRegular:
      warnings.push_back("isles: " + quotedPath(file) + " is " + fileKind(read.mode) +
                         ", not a plain file; the pictures folder is the default one");
      return std::nullopt;
    case BoundedFile::Result::TooLarge:
      warnings.push_back("isles: " + quotedPath(file) + " is larger than the " + std::to_string(UserDirsLimit) +
                         " bytes such a file may have; the pictures folder is the default one");
      return std::nullopt;
  }
  const std::string homeText = home ? home->string() : std::string();
  const std::optional<std::string> value =
      userDirsValue(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()),
                    "XDG_PICTURES_DIR", homeText);
  if (!value) return std::nullopt;
  // Only an absolute path counts ("$HOME/..." has become one); the folder is what the text
  // names, its parts joined as text, so that "$HOME//Pictures" is the home's Pictures.
  if (value->empty() || (*value)[0] != '/') return std::nullopt;
  const std::filesystem::path folder = folderNamed(*value);
  if (home && folder == *home) return std::filesystem::path();
  if (!usablePath(folder)) {
    warnings.push_back("isles: " + quotedPath(file) +
                       " names a pictures folder whose name is too long for the system; the default one stands");
    return std::nullopt;
  }
  return folder;
}

}  // namespace

std::optional<std::string> userDirsValue(std::string_view text, std::string_view name, const std::string& home) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ShellLine shell(line, home);
    const auto assignments = shell.assignments();
    if (!assignments) continue;
    for (const auto& [variable, value] : *assignments) {
      if (variable == name) found = value;
    }
  }
  return found;
}

bool usablePath(const std::filesystem::path& path) {
  if (path.native().size() + SuffixRoom >= PATH_MAX) return false;
  for (const std::filesystem::path& part : path) {
    if (part.native().size() > NAME_MAX) return false;
  }
  return true;
}

Environment processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::optional<UserDirs> userDirs(const Environment& env) {
  UserDirs dirs;
  // A variable that cannot name a folder is left out as a relative one is, and the
  // default stands for it; unlike a relative one it is named.
  const auto variable = [&](const char* name, const char* instead) -> std::optional<std::filesystem::path> {
    std::optional<std::filesystem::path> p = absolute(env, name);
    if (p && !usablePath(*p)) {
      dirs.warnings.push_back(tooLong(name, *p, instead));
      p.reset();
    }
    return p;
  };
  // No HOME: the password database knows where it is.
  std::optional<std::filesystem::path> home = variable("HOME", "the password database's home stands for it");
  if (!home) home = passwordHome();

  const auto base = [&](const char* name, const char* fallback) -> std::optional<std::filesystem::path> {
    if (std::optional<std::filesystem::path> p = variable(name, "the default stands for it")) return p;
    if (home) return *home / fallback;
    return std::nullopt;
  };
  const std::optional<std::filesystem::path> data = base("XDG_DATA_HOME", ".local/share");
  const std::optional<std::filesystem::path> config = base("XDG_CONFIG_HOME", ".config");
  const std::optional<std::filesystem::path> state = base("XDG_STATE_HOME", ".local/state");
  if (!data || !config || !state) return std::nullopt;

  dirs.data = *data / "isles";
  dirs.config = *config / "isles";
  dirs.state = *state / "isles";
  std::optional<std::filesystem::path> pictures = variable("XDG_PICTURES_DIR", "the default stands for it");
  if (!pictures) pictures = picturesFromUserDirs(*config / "user-dirs.dirs", home, dirs.warnings);
  if (!pictures && home) {
    // The folder xdg-user-dirs makes by default, where there is one.
    std::error_code ec;
    if (std::filesystem::is_directory(*home / "Pictures", ec)) pictures = *home / "Pictures";
  }
  dirs.pictures = pictures && !pictures->empty() ? *pictures / "Isles" : dirs.data;
  return dirs;
}

}  // namespace isles
