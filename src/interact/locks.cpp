// Locks, chests and found items. (Placeholder until written.)
#include "interact/interact.h"

namespace isles {
FacedTiles facedTiles(const Game&) { return {0, 0, 0, 0}; }
void openLock(Game&) {}
void showFoundItem(Game&, uint8_t) {}
}  // namespace isles
