// SPDX-License-Identifier: MIT
// libFuzzer target: the player's settings file and the controller script.
#include <cstddef>
#include <cstdint>

#include "entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return isles::fuzz::runOne(isles::fuzz::settings, isles::fuzz::Input(data, size));
}
