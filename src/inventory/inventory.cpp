// The inventory screen and item use. (Placeholder until written.)
#include "inventory/inventory.h"

namespace isles {
void runInventory(Game& g) { g.s.inventoryOpen = 0; }
void drawInventory(Game&) {}
void useSelectedItem(Game&) {}
}  // namespace isles
