// Reading a source file of a data folder, bounded: only a regular file is read, and no more
// of it than its kind may hold, so that a FIFO, a device or a huge file in place of a
// source is refused at once, by name, instead of blocking or filling the memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/pack/packer.h"
#include "data/quote.h"

namespace isles::pack {

namespace {

// Closes the descriptor however the read ends.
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

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;
}

std::string bytesText(size_t n) {
  if (n >= (size_t{1} << 20) && n % (size_t{1} << 20) == 0) return std::to_string(n >> 20) + " MiB";
  return std::to_string(n) + " bytes";
}

}  // namespace

std::vector<uint8_t> readFile(const std::filesystem::path& dir, const std::string& name, const SourceLimit& limit) {
  const std::string file = escaped(name, QuotedPathLimit);
  const std::filesystem::path path = dir / name;
  // O_NONBLOCK: opening a FIFO that no one writes to returns at once instead of waiting.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw PackError(file + ": missing from the data folder");
    throw PackError(file + ": cannot be opened: " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw PackError(file + ": cannot be read: " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) {
    const char* kind = kindOf(info.st_mode);
    throw PackError(file + ": is " + (kind ? std::string(kind) + ", " : std::string()) + "not a regular file");
  }
  const auto size = static_cast<uintmax_t>(info.st_size);
  if (size > limit.bytes) {
    throw PackError(file + ": is " + std::to_string(size) + " bytes; " + limit.kind + " may have at most " +
                    std::to_string(limit.bytes) + " (" + bytesText(limit.bytes) + ")");
  }

  // Read up to one byte past the limit, so that a file that grew since fstat is caught.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > limit.bytes) break;
      bytes.resize(std::min(limit.bytes + 1, bytes.size() * 2));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw PackError(file + ": cannot be read: " + std::strerror(errno));
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > limit.bytes) {
    throw PackError(file + ": grew past the " + std::to_string(limit.bytes) + " bytes " + limit.kind +
                    " may have while it was read");
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace isles::pack
