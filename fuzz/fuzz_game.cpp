// SPDX-License-Identifier: MIT
// libFuzzer target: the whole game, driven by a stream of scan codes.
#include <cstddef>
#include <cstdint>

#include "entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return isles::fuzz::runOne(isles::fuzz::game, isles::fuzz::Input(data, size));
}
