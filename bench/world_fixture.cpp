// The benchmarks on the test fixture's world, for a tree without the data sources yet (or
// when asked): in this build the fixture world stands in for the embedded data.
#include "bench_world.h"
#include "fixture.h"

namespace isles {

const DataBlocks& builtInData() {
  static const DataBlocks data = test::FixtureWorld().build();
  return data;
}

namespace bench {
const DataBlocks& benchData() { return builtInData(); }
std::string benchDataName() { return "fixture world (tests/fixture.h)"; }
}  // namespace bench

}  // namespace isles
