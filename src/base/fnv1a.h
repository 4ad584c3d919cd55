// SPDX-License-Identifier: MIT
// FNV-1a 64 over bytes: the data's hash, a state file's checksum, a dump's state hash.
#pragma once

#include <cstdint>
#include <span>

namespace isles {

// The hash of no bytes: where every hash starts.
constexpr uint64_t Fnv1aBasis = 0xcbf29ce484222325ull;

// `hash` goes on from the bytes hashed before, so that a hash can be taken piece by piece.
inline uint64_t fnv1a(std::span<const uint8_t> bytes, uint64_t hash = Fnv1aBasis) {
  for (const uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace isles
