// SPDX-License-Identifier: MIT
// FNV-1a 64 over bytes: the data's hash, a state file's checksum.
#pragma once

#include <cstdint>
#include <span>

namespace isles {

inline uint64_t fnv1a(std::span<const uint8_t> bytes, uint64_t hash = 0xcbf29ce484222325ull) {
  for (const uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace isles
