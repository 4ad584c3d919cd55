// SPDX-License-Identifier: MIT
#include "host/native/run_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/bounded_file.h"
#include "base/quote.h"

namespace isles {

namespace {

// Why `file` cannot be written, or nullopt. A character device (/dev/null, /dev/stdout)
// is a fine place to write to; a FIFO or a socket would hold the end of the run.
std::optional<std::string> unwritable(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    // stat follows symbolic links, so a link to a regular file is judged as that file.
    if (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) {
      if (::access(file.c_str(), W_OK) != 0) return std::strerror(errno);
      return std::nullopt;
    }
    return "it is " + fileKind(info.st_mode) + (S_ISDIR(info.st_mode) ? "" : ", not a regular file");
  }
  // Only ENOENT goes on: a file that is not there yet is no obstacle if its folder can take it.
  // Any other failure, such as a parent that is itself a file, is the answer.
  if (errno != ENOENT) return std::strerror(errno);
  // A bare name such as dump.json has an empty parent, which stat would refuse, so the current
  // directory stands for it.
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return "the folder " + quotedPath(folder) + " does not exist";
    return std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return quotedPath(folder) + " is not a folder";
  // Making a new file takes both write and search permission on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "the folder " + quotedPath(folder) + " cannot be written to (" + std::strerror(errno) + ")";
  }
  return std::nullopt;
}

}  // namespace

// Stops at the first path that fails, in the order settings, save folder, outputs. It only looks,
// with stat and access, and creates nothing; options left unset pass.
std::optional<std::string> refusedPath(const RunOptions& options) {
  if (options.window.settings) {
    std::error_code ec;
    // symlink_status does not follow a link, so a settings link whose target is gone still counts
    // as there. The error code keeps a failed lookup from throwing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*options.window.settings, ec))) {
      return "isles: the settings file " + quotedPath(*options.window.settings) + " (--config) does not exist";
    }
  }
  if (options.saveDir) {
    struct stat info {};
    if (::stat(options.saveDir->c_str(), &info) != 0) {
      return "isles: the save folder " + quotedPath(*options.saveDir) + " (--save-dir) " +
             (errno == ENOENT ? std::string("does not exist") : "cannot be used: " + std::string(std::strerror(errno)));
    }
    if (!S_ISDIR(info.st_mode)) {
      return "isles: the save folder " + quotedPath(*options.saveDir) + " (--save-dir) is " +
             (S_ISREG(info.st_mode) ? std::string("a file") : fileKind(info.st_mode)) + ", not a folder";
    }
  }
  // Refers to the path inside options, so an entry must not outlive it.
  struct Output {
    const std::optional<std::filesystem::path>& path;
    const char* what;
  };
  for (const Output& o :
       {Output{options.dumpState, "state dump"}, Output{options.screenshot, "screenshot"},
        Output{options.trace, "trace"}, Output{options.saveState, "state"}, Output{options.record, "demo"}}) {
    if (!o.path) continue;
    if (const std::optional<std::string> why = unwritable(*o.path)) {
      return "isles: cannot write the " + std::string(o.what) + " " + quotedPath(*o.path) + ": " + *why;
    }
  }
  return std::nullopt;
}

}  // namespace isles
