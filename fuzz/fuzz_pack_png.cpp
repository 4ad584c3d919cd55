// SPDX-License-Identifier: MIT
// libFuzzer target: an indexed PNG sheet.
#include <cstddef>
#include <cstdint>

#include "entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return isles::fuzz::runOne(isles::fuzz::packPng, isles::fuzz::Input(data, size));
}
