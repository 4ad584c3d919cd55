// SPDX-License-Identifier: MIT
// The remembered window (window.toml in the player's state folder): where the window was,
// how large, and whether it was fullscreen, to open it there again.
#pragma once

#include <filesystem>
#include <optional>

#include "host/common/live_host.h"

namespace isles {

// The remembered window, or nullopt when there is none or it cannot be read.
std::optional<WindowPlace> readWindowPlace(const std::filesystem::path& file);
// Replaces the file as a whole (a new file renamed over the old), making its folder.
bool writeWindowPlace(const std::filesystem::path& file, const WindowPlace& place);

}  // namespace isles
