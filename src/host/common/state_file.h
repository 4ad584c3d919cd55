// SPDX-License-Identifier: MIT
// A save state as a file. One header line that names what it is, then the record:
//
//   isles-state format=1 version=1.0.0 data=0123456789abcdef frame=12345 size=67890 checksum=0123456789abcdef
//
// `data` is the world's hash (as a demo's header names it), `frame` the retrace the state
// was taken at (counted from power-on), `size` the bytes after the line and `checksum`
// their FNV-1a 64. The bytes are the record's segments (keys, file calls, snapshots) in
// little-endian numbers; each large part of a snapshot is stored as what differs from
// the one before it (the world's own banks for the first), runs of equal bytes left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_blocks.h"
#include "host/common/state_record.h"

namespace isles {

inline constexpr uint32_t StateFormat = 1;
// Far beyond a real state (a few hundred KiB), and not all of memory.
inline constexpr size_t MaxStateFileBytes = size_t{64} << 20;

// A state that cannot be used: what() says why in a few words ("it was saved by Isles
// 0.9.0, this is 1.0.0"), for one line that names the file.
struct StateRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct StateHeader {
  uint32_t format = 0;
  std::string version;
  uint64_t dataHash = 0;
  uint64_t frame = 0;
  uint64_t size = 0;
  uint64_t checksum = 0;
};

// The program and the world a state is for.
struct StateOwner {
  std::string_view version;
  const DataBlocks& data;
  uint64_t dataHash;
};

std::vector<uint8_t> encodeState(const SavedState& state, const StateOwner& owner);
// Throws StateRefused for anything but a whole, undamaged state of this program and world.
SavedState decodeState(std::span<const uint8_t> bytes, const StateOwner& owner);
// The header alone, for showing a state without reading it (nullopt when there is none).
std::optional<StateHeader> readStateHeader(std::span<const uint8_t> bytes);

// A state file read through the bounded reader; StateRefused says why not (naming no file).
SavedState readStateFile(const std::filesystem::path& file, const StateOwner& owner);

// Writes `bytes` as `file` as the game's own save is written: under a name of its own
// beside it, flushed to the disk, then renamed over it. On failure (the reason returned,
// in a few words) nothing is left behind and an old file is as it was.
std::optional<std::string> replaceStateFile(const std::filesystem::path& file, std::span<const uint8_t> bytes);

}  // namespace isles
