// SPDX-License-Identifier: MIT
// The screenshot as an indexed 8-bit PNG of 320x200 with the 256 colours of the palette.
#pragma once

#include <filesystem>
#include <stdexcept>

#include "host/common/screenshot.h"

namespace isles {

struct ScreenshotError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void writePng(const Screenshot& shot, const std::filesystem::path& file);

}  // namespace isles
