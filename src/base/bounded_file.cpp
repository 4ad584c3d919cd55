// SPDX-License-Identifier: MIT
#include "base/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace isles {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

BoundedFile readBoundedFile(const std::filesystem::path& file, size_t limit) {
  BoundedFile out;
  // The kind is checked on what was opened, so it cannot change in between.
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    out.error = errno;
    // A socket cannot be opened at all: say what it is rather than "no such device".
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      out.result = BoundedFile::Result::NotRegular;
      out.mode = info.st_mode;
    } else {
      out.result = BoundedFile::Result::CannotOpen;
    }
    return out;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    out.result = BoundedFile::Result::CannotRead;
    out.error = errno;
    return out;
  }
  if (!S_ISREG(info.st_mode)) {
    out.result = BoundedFile::Result::NotRegular;
    out.mode = info.st_mode;
    return out;
  }
  const auto size = static_cast<uintmax_t>(info.st_size);
  if (size > limit) {
    out.result = BoundedFile::Result::TooLarge;
    out.size = size;
    return out;
  }
  // Up to one byte past the limit, so that a file that grew since fstat is caught; files
  // of /proc give no size at all.
  std::vector<uint8_t>& bytes = out.bytes;
  bytes.resize(std::min<size_t>(std::max<size_t>(static_cast<size_t>(size) + 1, 4096), limit + 1));
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > limit) break;
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.result = BoundedFile::Result::CannotRead;
      out.error = errno;
      bytes.clear();
      return out;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > limit) {
    out.result = BoundedFile::Result::TooLarge;
    out.size = have;
    out.grew = true;
    bytes.clear();
    return out;
  }
  bytes.resize(have);
  return out;
}

}  // namespace isles
