// Conversation with characters. (Placeholder until written.)
#include "interact/interact.h"

namespace isles {
void runConversation(Game&) {}
void drawConversation(Game&) {}
void drawMenuLine(Game&, const uint8_t*, uint16_t, uint16_t, bool) {}
}  // namespace isles
