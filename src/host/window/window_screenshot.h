// SPDX-License-Identifier: MIT
// The screenshot key's picture: what the player sees, enlarged to 1600x1200 (every VGA
// pixel a block of 5 x 6, so the 4:3 shape is exact and nothing is blurred), as a PNG
// named by the date and time in the player's pictures folder.
#pragma once

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "pc/pc.h"

namespace isles {

inline constexpr int ShotColumnsPerPixel = 5, ShotRowsPerPixel = 6;
inline constexpr int ShotWidth = ScreenWidth * ShotColumnsPerPixel, ShotHeight = ScreenHeight * ShotRowsPerPixel;

struct WindowShotError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The name for a picture taken at `when` (local time): isles-2026-12-21-14-05-09.png.
std::string shotName(std::tm when);

// Writes the picture into `folder` (made if missing) under shotName of now, with "-2",
// "-3", ... before ".png" when that name is taken; never replaces a file. Returns the file.
std::filesystem::path writeWindowShot(const Pc& pc, const std::filesystem::path& folder);

}  // namespace isles
