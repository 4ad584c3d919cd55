// Block-built areas. (Placeholder until written.)
#include "world/world.h"

namespace isles {
BankRef buildBlockArea(Game&, BankRef) { return {Bank::AreaBuffer, 0}; }
}  // namespace isles
