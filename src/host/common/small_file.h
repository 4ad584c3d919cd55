// SPDX-License-Identifier: MIT
// The small text files a host keeps for the player beside the game (the settings, the
// remembered window): read within a limit, written whole or not at all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace isles {

// The text of a plain file of at most `limit` bytes; nullopt with `why` set (a few words:
// "it is a directory, not a plain file") when it is not one. `what` names the file in
// `why` ("a settings file").
std::optional<std::string> readSmallFile(const std::filesystem::path& file, size_t limit, std::string_view what,
                                         std::string& why);

// Writes a whole file under a temporary name beside it and renames it into place, making
// its folder; false, leaving any old file as it was, when it cannot.
bool replaceFile(const std::filesystem::path& file, std::string_view text);

}  // namespace isles
