// Saving and loading. (Placeholder until written.)
#include "shell/shell.h"

namespace isles {
void saveGame(Game&) {}
void loadGame(Game&) {}
}  // namespace isles
