// SPDX-License-Identifier: MIT
// Reading a file that came from outside within a limit: only a regular file is read, it
// is opened without blocking (a FIFO nobody writes to would otherwise hold the open), and
// no more than the limit is taken even if the file grows while it is read. Each reader
// says what went wrong in its own words.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace isles {

struct BoundedFile {
  enum class Result : uint8_t {
    Read,        // bytes holds the whole file
    CannotOpen,  // error: errno of the open (ENOENT for a missing file)
    NotRegular,  // mode: what it is instead (see fileKind)
    TooLarge,    // size: what fstat gave; grew: it grew past the limit while it was read
    CannotRead,  // error: errno of the read
  };
  Result result = Result::Read;
  std::vector<uint8_t> bytes;
  int error = 0;
  mode_t mode = 0;
  uintmax_t size = 0;
  bool grew = false;
};

BoundedFile readBoundedFile(const std::filesystem::path& file, size_t limit);

// What a file that is not a regular one is: "a directory", "a FIFO", "a character
// device", "a block device", "a socket", "of another kind".
std::string fileKind(mode_t mode);

}  // namespace isles
