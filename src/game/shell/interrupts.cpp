// SPDX-License-Identifier: MIT
// The keyboard and timer interrupt handlers and their installation.
#include "game/render/render.h"
#include "game/shell/shell.h"

namespace isles {

namespace {
// Turns keyboard and timer interrupts into GameState fields that the game's loops poll, such as
// lastScancode, the facing and inventoryOpen. Both handlers finish by signalling the interrupt
// controller, which otherwise holds back further interrupts of that priority. The install
// functions keep the previous vectors for shutdownGame to put back.
constexpr uint16_t KeyboardData = 0x60;
constexpr uint16_t InterruptController = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint16_t SpeedUpTicks = 546;
constexpr uint8_t TicksPerSwap = 4;
}  // namespace

// The old vector is read before it is replaced. A second call would store the game's own routine
// as the old one, and shutdown would then restore that.
void installKeyboardHandler(Game& g) {
  g.s.oldKeyboardVector = g.pc.dosGetVector(Pc::KeyboardVector);
  g.pc.cli();
  g.pc.dosSetVector(Pc::KeyboardVector, g.keyboardRoutine);
  g.pc.sti();
}

void installTimerHandler(Game& g) {
  g.s.oldTimerVector = g.pc.dosGetVector(Pc::TimerVector);
  g.pc.cli();
  g.pc.dosSetVector(Pc::TimerVector, g.timerRoutine);
  g.pc.sti();
}

void keyboardHandler(Game& g) {
  GameState& s = g.s;
  const uint8_t code = g.pc.in(KeyboardData);
  s.lastScancode = code;
  // clang-format off
  switch (code) {
    case scan::EscUp: s.quitRequested = 1; break;
    // Toggled on release, because a held key repeats its press code and would flip the inventory
    // open and shut.
    case scan::IUp: s.inventoryOpen ^= 1; break;
    case scan::Left: s.standing = 0; s.keyLeft = 1; s.facing = Facing::Left; s.keyRight = 0; break;
    case scan::LeftUp: s.standing = 1; s.keyLeft = 0; break;
    case scan::Right: s.standing = 0; s.keyLeft = 0; s.keyRight = 1; s.facing = Facing::Right; break;
    case scan::RightUp: s.standing = 1; s.keyRight = 0; break;
    case scan::Up: s.standing = 0; s.keyUp = 1; s.keyDown = 0; s.facing = Facing::Up; break;
    case scan::UpUp: s.standing = 1; s.keyUp = 0; break;
    case scan::Down: s.standing = 0; s.keyDown = 1; s.keyUp = 0; s.facing = Facing::Down; break;
    case scan::DownUp: s.keyDown = 0; s.standing = 1; break;
    default: break;
  }
  // clang-format on
  // A held vertical key wins over a held horizontal one.
  if (s.keyLeft == 1) {
    s.facing = Facing::Left;
  } else if (s.keyRight == 1) {
    s.facing = Facing::Right;
  }
  // With Up held, pressing Left turns the hero left above and back up here; once Up is released,
  // keyLeft alone decides and he faces left.
  if (s.keyUp == 1) {
    s.facing = Facing::Up;
  } else if (s.keyDown == 1) {
    s.facing = Facing::Down;
  }
  g.pc.out(InterruptController, EndOfInterrupt);
}

void timerHandler(Game& g) {
  GameState& s = g.s;
  if (s.speed == 2) {
    ++s.speedTicks;
    if (s.speedTicks >= SpeedUpTicks) {
      s.speed = 1;
      s.speedTicks = 0;
    }
  }
  // During a fade the cycle stands still with its counter and phase kept, so no palette entry is
  // written from here.
  if (s.fadeActive != 1) {
    ++s.cycleTicks;
    if (s.cycleTicks >= TicksPerSwap) {
      s.cycleTicks = 0;
      // Entries 128 and 130 trade two blues every fourth tick, so the pattern repeats after eight.
      if (s.cyclePhase == 0) {
        s.cyclePhase = 1;
        setPaletteEntry(g, 128, 0, 18, 63);
        setPaletteEntry(g, 130, 0, 14, 57);
      } else {
        s.cyclePhase = 0;
        setPaletteEntry(g, 128, 0, 14, 57);
        setPaletteEntry(g, 130, 0, 18, 63);
      }
    }
  }
  g.pc.out(InterruptController, EndOfInterrupt);
}

}  // namespace isles
