// The ship. (Placeholder until written.)
#include "interact/interact.h"

namespace isles {
void composeShipTile(Game&) {}
void useShip(Game&) {}
}  // namespace isles
