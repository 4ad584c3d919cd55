// SPDX-License-Identifier: MIT
#include "host/common/small_file.h"

#include <cstring>
#include <fstream>

#include "base/bounded_file.h"

namespace isles {

// `why` is set only on failure. With a limit of 4096, a file of 5000 bytes gives \"it is 5000
// bytes, more than the 4096 a settings file may have\".
std::optional<std::string> readSmallFile(const std::filesystem::path& file, size_t limit, std::string_view what,
                                         std::string& why) {
  const BoundedFile read = readBoundedFile(file, limit);
  switch (read.result) {
    case BoundedFile::Result::Read: return std::string(read.bytes.begin(), read.bytes.end());
    case BoundedFile::Result::NotRegular: why = "it is " + fileKind(read.mode) + ", not a plain file"; break;
    case BoundedFile::Result::TooLarge:
      // A file that grew while it was being read has no dependable size to report, so the message
      // names only the limit.
      why = (read.grew ? std::string("it grew past") : "it is " + std::to_string(read.size) + " bytes, more than") +
            " the " + std::to_string(limit) + " " + std::string(what) + " may have";
      break;
    case BoundedFile::Result::CannotOpen:
    case BoundedFile::Result::CannotRead: why = std::strerror(read.error); break;
  }
  return std::nullopt;
}

bool replaceFile(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return false;
  // In the same folder, and so normally on the same file system, where a rename can take the old
  // file's place in one step.
  const std::filesystem::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, so that a full disk noticed only at the final flush still counts as
    // a failure and the old file is kept.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) std::filesystem::remove(temporary, ec);
  return !ec;
}

}  // namespace isles
