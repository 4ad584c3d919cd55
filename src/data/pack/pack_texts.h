// SPDX-License-Identifier: MIT
// The TOML readers as packDataFolder calls them: every refused text or value reported to
// the collector, the others still checked.
#pragma once

#include <optional>

#include "data/pack/packer.h"
#include "data/pack/refusals.h"

namespace isles::pack {

// Nothing when anything in the file was refused; with no collector, throws at the first.
std::optional<Texts> readTexts(const std::filesystem::path& dir, const std::string& name, Refusals* refusals);

// A null arena is one that was refused: its places are checked against the arena's size
// only.
std::optional<std::array<uint8_t, SequenceTablesSize>> readSequences(const std::filesystem::path& dir,
                                                                     const std::string& name,
                                                                     const MapSource* worldArena,
                                                                     const MapSource* dungeonArena, Refusals* refusals);

}  // namespace isles::pack
