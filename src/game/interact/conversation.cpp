// SPDX-License-Identifier: MIT
// Conversation with characters: the partner faced, the menu of four questions, the
// answers, and the highlighted menu line the inventory list draws too.
#include "game/interact/interact.h"
#include "game/inventory/inventory.h"
#include "game/loop_mark.h"
#include "game/movement/movement.h"
#include "game/render/render.h"

namespace isles {

namespace {
constexpr uint16_t MenuColumn = 8, MenuRow = 139, MenuLineStep = 10;
constexpr uint8_t MenuLines = 4, GoodbyeLine = 3;
constexpr uint8_t PrefixCycleLength = 24;
constexpr uint8_t EndOfText = '$';

// The character the player faces: the first in list order. Neighbours are 16-bit and not
// wrapped again, so a character across the map's wrap seam is never found.
const CharacterRecord* facedCharacter(const Game& g) {
  const GameState& s = g.s;
  const TilePos p = playerTile(g);
  const uint16_t px = p.x, py = p.y;
  const uint16_t left = static_cast<uint16_t>(px - 1), right = static_cast<uint16_t>(px + 1);
  const uint16_t up = static_cast<uint16_t>(py - 1), down = static_cast<uint16_t>(py + 1);
  for (size_t i = 0; i < s.characterCount; ++i) {
    const CharacterRecord& c = s.characterList[i];
    bool passes = false;
    switch (s.facing) {
      case Facing::Up: passes = c.y == up && (c.x == px || c.x == right); break;
      case Facing::Down: passes = c.y == down && (c.x == px || c.x == right); break;
      case Facing::Left: passes = c.x == left && (c.y == py || c.y == down); break;
      case Facing::Right: passes = c.x == right && (c.y == py || c.y == down); break;
      default: break;
    }
    if (passes) return &c;
  }
  return nullptr;
}

void endConversation(GameState& s) {
  // An Esc released meanwhile is discarded, so the main loop does not ask to quit.
  s.lastScancode = 0;
  s.quitRequested = 0;
}

// The name answer: the prefix without its "$", then the name with it. Cut at the
// buffer's last byte, so that no text runs past it.
void composeNameAnswer(Game& g) {
  GameState& s = g.s;
  std::array<uint8_t, 40>& out = s.answerBuffer;
  size_t at = 0;
  auto append = [&](const uint8_t* text) {
    for (size_t i = 0; text[i] != EndOfText && at + 1 < out.size(); ++i) out[at++] = text[i];
  };
  const uint8_t prefix = g.data.sequenceTables[s.prefixCycle];
  if (prefix < g.data.namePrefixes.size()) append(g.data.text(g.data.namePrefixes[prefix]));
  append(g.data.text(g.data.characterTexts[s.partnerText][0]));
  out[at] = EndOfText;
}
}  // namespace

void runConversation(Game& g) {
  GameState& s = g.s;
  s.menuLine = 0;
  s.menuShown = 1;
  s.lastScancode = 0;
  const CharacterRecord* partner = s.characterCount != 0 ? facedCharacter(g) : nullptr;
  if (partner == nullptr) {
    endConversation(s);
    return;
  }
  s.partnerText = partner->textIndex;

  const LoopMark mark(g, Loop::Conversation);
  for (;;) {
    mark.passBegins();
    drawView(g);
    drawConversation(g);
    if (s.inventoryOpen == 1) {
      const uint8_t line = s.menuLine;
      runInventory(g);
      s.menuLine = line;
    }
    drawHearts(g);
    presentFrame(g);

    const uint8_t code = s.lastScancode;
    if (s.menuShown == 1) {
      if (code == scan::Up) {
        s.menuLine = s.menuLine == 0 ? GoodbyeLine : static_cast<uint8_t>(s.menuLine - 1);
        s.lastScancode = 0;
      } else if (code == scan::Down) {
        s.menuLine = s.menuLine >= GoodbyeLine ? 0 : static_cast<uint8_t>(s.menuLine + 1);
        s.lastScancode = 0;
      } else if (code == scan::Space) {
        s.lastScancode = 0;
        s.menuShown = 0;
        if (s.menuLine == GoodbyeLine) break;
        // Every answer moves the cycle on, whether it shows a prefix or not.
        s.prefixCycle = static_cast<uint8_t>(s.prefixCycle + 1);
        if (s.prefixCycle >= PrefixCycleLength) s.prefixCycle = 0;
      }
    } else if (code == scan::Space) {
      s.lastScancode = 0;
      s.menuShown = 1;
    }
  }
  endConversation(s);
}

void drawConversation(Game& g) {
  const GameState& s = g.s;
  const DataBlocks& d = g.data;
  drawMessageBox(g);
  if (s.menuShown == 1) {
    for (uint8_t i = 0; i < MenuLines; ++i) {
      drawMenuLine(g, d.text(d.conversationMenu[i]), MenuColumn, static_cast<uint16_t>(MenuRow + MenuLineStep * i),
                   i == s.menuLine);
    }
    return;
  }
  // A character number beyond the texts has nothing to say.
  if (s.partnerText >= d.characterTexts.size()) return;
  if (s.menuLine == 0) {
    composeNameAnswer(g);
    drawText(g, s.answerBuffer.data());
  } else if (s.menuLine < GoodbyeLine) {
    drawText(g, d.text(d.characterTexts[s.partnerText][s.menuLine]));
  }
}

}  // namespace isles
