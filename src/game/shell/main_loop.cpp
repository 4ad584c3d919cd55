// SPDX-License-Identifier: MIT
// Start-up, the main loop with its hot keys, the pause, the name entry and shutdown.
#include "game/battle/battle.h"
#include "game/build_config.h"
#include "game/interact/interact.h"
#include "game/loop_mark.h"
#include "game/movement/movement.h"
#include "game/render/render.h"
#include "game/screens/screens.h"
#include "game/shell/shell.h"
#include "game/world/world.h"

namespace isles {

// Runs a session from start to exit: startUp prepares the state and the machine, mainLoopPass
// repeats until a quit is confirmed, and shutdownGame gives the vectors and the text mode back to
// DOS. Between passes the state changes through the interrupt handlers, and the loops here learn
// of keys mainly from lastScancode. A key code stays there until another replaces it or someone
// clears it, so code that acts on one must see to it that it does not act twice.
const uint8_t ExitText[] =
    "\r\n"
    "For everyone who ever sailed past the edge of the map to see what\r\n"
    "lay beyond it: the islands are still there, waiting. Thank you for\r\n"
    "playing Isles.\r\n"
    "$";

namespace {
constexpr uint8_t EnterCode = 13;
constexpr uint8_t BackspaceCode = 8;
constexpr uint8_t NameCapacity = 19;

// Only the axis he faces counts: facing left with fineX 0 and fineY 5 is aligned, facing up there
// is not.
bool alignedWithFacedTile(const GameState& s) {
  const bool across = s.facing == Facing::Left || s.facing == Facing::Right;
  const bool upDown = s.facing == Facing::Up || s.facing == Facing::Down;
  return (s.fineX == 0 && across) || (s.fineY == 0 && upDown);
}

void showNameBox(Game& g, const uint8_t* text) {
  clearFrame(g.backBuffer);
  drawMessageBox(g);
  drawText(g, text);
  presentFrame(g);
}
}  // namespace

void initGame(Game& g) {
  GameState& s = g.s;
  s.health = 2;
  s.maxHealth = 4;
  loadArea(g, {Bank::MapBank, g.data.worldMapOffset});
  g.pc.biosSetMode(0x13);
  resetWorkPalette(g);
  loadPalette(g);
  setSeaColours(g);
  // Must come before the keyboard handler is installed: the name is read through DOS, and
  // keyboardHandler passes nothing on to the old routine.
  enterPlayerName(g);
  installKeyboardHandler(g);
  installTimerHandler(g);
}

void startUp(Game& g) {
  GameState& s = g.s;
  s.shipX = 29;
  s.shipY = 102;
  s.viewX = 101;
  s.viewY = 106;
  s.arrivalX = 111;
  s.arrivalY = 112;
  initGame(g);
  s.battleMode = 0;
  // Four characters are compared: a shorter name never matches, as its "$" differs.
  bool cheat = true;
  for (size_t i = 0; i < cheatCode.size(); ++i) cheat = cheat && s.playerName[i] == cheatCode[i];
  if (cheat) {
    // Slot k - 1 holds either 0 or k, the rule loadGame and unsoundGameState also hold an
    // inventory to.
    for (uint8_t k = 1; k <= ItemCount; ++k) s.inventory[k - 1] = k;
  }
  composeShipTile(g);
}

void enterPlayerName(Game& g) {
  GameState& s = g.s;
  s.nameLength = 0;
  showNameBox(g, gameText("       PLEASE ENTER YOUR NAME$"));
  s.playerName[0] = '$';
  const LoopMark mark(g, Loop::NameEntry);
  for (;;) {
    mark.passBegins();
    uint8_t c = g.pc.dosReadChar();
    if (c == EnterCode) return;
    if (c == BackspaceCode) {
      if (s.nameLength > 0) {
        --s.nameLength;
        s.playerName[s.nameLength] = '$';
      }
    } else if (s.nameLength < NameCapacity) {
      // A full name ignores further characters rather than run past its buffer.
      if (c >= 0x61) c = static_cast<uint8_t>(c - 0x20);
      // The 19th character goes to index 18 and its "$" to index 19, so the buffer needs 20 bytes.
      // Capitals are needed because the font ends at "Z".
      s.playerName[s.nameLength] = c;
      s.playerName[s.nameLength + 1] = '$';
      ++s.nameLength;
    }
    showNameBox(g, s.playerName.data());
  }
}

bool mainLoopPass(Game& g) {
  GameState& s = g.s;
  movePlayer(g);
  if (s.lastScancode == scan::Space) {
    if (alignedWithFacedTile(s)) {
      pushBlock(g);
      openLock(g);
      runConversation(g);
      useShip(g);
    }
  } else if (s.exitCount != 0) {
    checkExits(g);
  }
  composeFrame(g);
  // Saving and loading ask a question that ends on Z or N released, and pauseGame clears the code,
  // so none of these starts again on the next pass.
  switch (s.lastScancode) {
    case scan::SUp: saveGame(g); break;
    case scan::LUp: loadGame(g); break;
    case scan::PUp: pauseGame(g); break;
    case scan::KUp: startBattle(g); break;
    default:
      // askYesNo clears quitRequested as it starts, so after a no the question waits for the next
      // Escape.
      if (s.quitRequested == 1 && askYesNo(g, gameText("     DO YOU REALLY WANT TO QUIT?$")) != 0) return false;
      break;
  }
  return true;
}

void mainLoop(Game& g) {
  startUp(g);
  {
    // The block ends the mark's lifetime before shutdownGame, which never returns.
    const LoopMark mark(g, Loop::Main);
    do {
      mark.passBegins();
    } while (mainLoopPass(g));
  }
  shutdownGame(g);
}

void pauseGame(Game& g) {
  // The release of P that started the pause is still in lastScancode and would end the wait at
  // once.
  g.s.lastScancode = 0;
  fadeOut(g, 20);
  // Sleep until the keyboard handler has seen P released.
  {
    const LoopMark mark(g, Loop::Pause);
    while (g.s.lastScancode != scan::PUp) {
      mark.passBegins();
      // Any interrupt ends the halt, so a timer tick also brings the loop back to its test, even
      // if P was released just before halting.
      g.pc.hlt();
    }
  }
  fadeIn(g, 22);
  g.s.lastScancode = 0;
}

void shutdownGame(Game& g) {
  // Vectors the game never took over (a window closed during the name entry) stay.
  g.pc.cli();
  if (g.s.oldKeyboardVector != FarPtr{}) g.pc.dosSetVector(Pc::KeyboardVector, g.s.oldKeyboardVector);
  if (g.s.oldTimerVector != FarPtr{}) g.pc.dosSetVector(Pc::TimerVector, g.s.oldTimerVector);
  g.pc.sti();
  g.pc.biosSetMode(0x03);
  g.pc.dosPrint(ExitText);
  g.pc.dosExit(0);
}

}  // namespace isles
