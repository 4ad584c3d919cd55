// SPDX-License-Identifier: MIT
// How a refusal shows a value it did not take, or a file's name: on one line, of bounded
// length, whatever the value holds. Control and non-ASCII bytes are escaped (\n, \t, \xNN),
// so a message never spans lines nor prints raw bytes to a terminal, and a long value is
// cut with a mark that says how long it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace isles {

// At most this many characters of a value are shown before it is cut.
inline constexpr size_t QuotedValueLimit = 40;
// File names are shown in full up to this many characters.
inline constexpr size_t QuotedPathLimit = 160;

// The value escaped, at most `limit` characters of it, without quotes; a cut value ends in
// "...".
std::string escaped(std::string_view value, size_t limit = QuotedValueLimit);
// The value in single quotes, escaped and cut as escaped() does; a cut one is followed by
// its length, as in 'AAAA...' (1000000 bytes).
std::string quotedValue(std::string_view value, size_t limit = QuotedValueLimit);
// A file's name as quotedValue() shows it, with the longer limit of a path.
std::string quotedPath(const std::filesystem::path& path);

}  // namespace isles
