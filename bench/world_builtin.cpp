// SPDX-License-Identifier: MIT
// The benchmarks on the data built into the executable.
#include "bench_world.h"

namespace isles::bench {

const DataBlocks& benchData() { return builtInData(); }
std::string benchDataName() { return "built-in data"; }

}  // namespace isles::bench
