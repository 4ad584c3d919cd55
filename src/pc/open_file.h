// SPDX-License-Identifier: MIT
// A file the program has open through DOS, as the machine keeps it for its handle.
#pragma once

#include <filesystem>

#include "pc/pc.h"

namespace isles {

struct Pc::OpenFile {
  int fd = -1;
  bool created = false;  // written to `temporary`, which replaces `target` on close
  bool failed = false;   // a write failed or came up short: the close discards it
  std::filesystem::path temporary;
  std::filesystem::path target;
};

}  // namespace isles
