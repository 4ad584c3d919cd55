// SPDX-License-Identifier: MIT
// libFuzzer target: a Tiled map, read and packed with the rest of the data folder.
#include <cstddef>
#include <cstdint>

#include "entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return isles::fuzz::runOne(isles::fuzz::packTmx, isles::fuzz::Input(data, size));
}
