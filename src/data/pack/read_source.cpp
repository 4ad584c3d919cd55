// SPDX-License-Identifier: MIT
// Reading a source file of a data folder, bounded: only a regular file is read, and no more
// of it than its kind may hold, so that a FIFO, a device or a huge file in place of a
// source is refused at once, by name, instead of blocking or filling the memory.
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/bounded_file.h"
#include "base/quote.h"
#include "data/pack/packer.h"

namespace isles::pack {

namespace {

std::string bytesText(size_t n) {
  if (n >= (size_t{1} << 20) && n % (size_t{1} << 20) == 0) return std::to_string(n >> 20) + " MiB";
  return std::to_string(n) + " bytes";
}

// A modder's data folder holds folders, not directories.
std::string kindInAFolder(mode_t mode) {
  const std::string kind = fileKind(mode);
  return kind == "a directory" ? "a folder" : kind;
}

}  // namespace

std::vector<uint8_t> readFile(const std::filesystem::path& dir, const std::string& name, const SourceLimit& limit) {
  const std::string file = escaped(name, QuotedPathLimit);
  BoundedFile read = readBoundedFile(dir / name, limit.bytes);
  switch (read.result) {
    case BoundedFile::Result::Read: return std::move(read.bytes);
    case BoundedFile::Result::CannotOpen:
      if (read.error == ENOENT || read.error == ENOTDIR) throw PackError(file + ": missing from the data folder");
      throw PackError(file + ": cannot be opened: " + std::strerror(read.error));
    case BoundedFile::Result::NotRegular:
      throw PackError(file + ": is " + kindInAFolder(read.mode) + ", not a regular file");
    case BoundedFile::Result::TooLarge:
      if (read.grew) {
        throw PackError(file + ": grew past the " + std::to_string(limit.bytes) + " bytes " + limit.kind +
                        " may have while it was read");
      }
      throw PackError(file + ": is " + std::to_string(read.size) + " bytes; " + limit.kind + " may have at most " +
                      std::to_string(limit.bytes) + " (" + bytesText(limit.bytes) + ")");
    case BoundedFile::Result::CannotRead: break;
  }
  throw PackError(file + ": cannot be read: " + std::strerror(read.error));
}

}  // namespace isles::pack
