// Battle mode. (Placeholder until written.)
#include "battle/battle.h"

namespace isles {
void startBattle(Game&) {}
void drawMonsters(Game&) {}
}  // namespace isles
