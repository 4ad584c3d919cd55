// Pushable blocks. (Placeholder until written.)
#include "interact/interact.h"

namespace isles {
void pushBlock(Game&) {}
}  // namespace isles
