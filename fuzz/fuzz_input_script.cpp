// SPDX-License-Identifier: MIT
// libFuzzer target: input scripts and recorded demos.
#include <cstddef>
#include <cstdint>

#include "entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return isles::fuzz::runOne(isles::fuzz::inputScript, isles::fuzz::Input(data, size));
}
