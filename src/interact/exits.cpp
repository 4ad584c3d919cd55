// Area exits. (Placeholder until written.)
#include "interact/interact.h"

namespace isles {
void checkExits(Game&) {}
}  // namespace isles
