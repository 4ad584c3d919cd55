// SPDX-License-Identifier: MIT
// libFuzzer target: the save file, loaded in a running game.
#include <cstddef>
#include <cstdint>

#include "entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return isles::fuzz::runOne(isles::fuzz::saveLoad, isles::fuzz::Input(data, size));
}
