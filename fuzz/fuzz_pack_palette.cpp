// SPDX-License-Identifier: MIT
// libFuzzer target: the GIMP palette.
#include <cstddef>
#include <cstdint>

#include "entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return isles::fuzz::runOne(isles::fuzz::packPalette, isles::fuzz::Input(data, size));
}
