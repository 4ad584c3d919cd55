// The hero, the darkness of dark areas, the hearts and the screen shake.
#include <algorithm>

#include "game/render/render.h"

namespace isles {

namespace {
constexpr uint32_t PlayerPosition = 92 * ScreenWidth + 160;
constexpr uint8_t Transparent = 255;
constexpr uint8_t SpaceMake = 0x39;

// Copies a sprite at a byte offset of the frame, skipping transparent pixels. Rows run on
// linearly past column 319, as the frame is one array, but nothing lands past its end.
void blitSprite(Frame& frame, const uint8_t* sprite, uint32_t width, uint32_t height, uint32_t position) {
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      const uint8_t pixel = sprite[r * width + c];
      const uint32_t at = position + r * ScreenWidth + c;
      if (pixel != Transparent && at < FrameSize) frame[at] = pixel;
    }
  }
}

const uint8_t* chooseSprite(Game& g) {
  GameState& s = g.s;
  const DataBlocks& d = g.data;
  constexpr size_t SpriteSize = 256;
  if (s.onShip == 1) return d.shipSprite.data();
  // The frames are picked by arithmetic on the facing's number, which also gives a frame
  // for a number that is none of the four.
  const uint8_t code = static_cast<uint8_t>(s.facing);
  if (s.battleMode == 1 && s.lastScancode == SpaceMake) {
    if (s.swingCounter == 0) s.swingCounter = 8;
    --s.swingCounter;
    if (s.swingCounter != 0) return d.playerAttackFrames.data() + (code / 2 % 4) * SpriteSize;
    s.lastScancode = 0;  // the swing has used the key press up
  }
  const size_t facing = code & 7u;
  if (s.standing == 1) {
    if (facing == static_cast<size_t>(Facing::Up)) return d.playerIdleFrames.data();
    if (facing == static_cast<size_t>(Facing::Down)) return d.playerIdleFrames.data() + SpriteSize;
    return d.playerWalkFrames.data() + facing * SpriteSize;
  }
  return d.playerWalkFrames.data() + ((facing + (s.walkPhase & 1u)) & 7u) * SpriteSize;
}
}  // namespace

void drawPlayer(Game& g) { blitSprite(g.backBuffer, chooseSprite(g), 16, 16, PlayerPosition); }

void drawDarkness(Game& g) {
  constexpr uint32_t MaskWidth = 73, MaskHeight = 72, Top = 68, Left = 132;
  clearFrame(g.scratchBuffer);
  const uint8_t* mask = g.data.darknessMask.data();
  for (uint32_t r = 0; r < MaskHeight; ++r) {
    const uint32_t row = (Top + r) * ScreenWidth + Left;
    for (uint32_t c = 0; c < MaskWidth; ++c) {
      g.scratchBuffer[row + c] = static_cast<uint8_t>(g.backBuffer[row + c] & mask[r * MaskWidth + c]);
    }
  }
  copyFrame(g.backBuffer, g.scratchBuffer);
}

void drawHearts(Game& g) {
  constexpr uint32_t IconWidth = 12, IconHeight = 10, HeartsInRow = 24;
  const uint32_t hearts = std::min<uint32_t>(g.s.maxHealth, HeartsInRow);
  const uint8_t* icon = g.data.heartIcon.data();
  for (uint32_t i = 0; i < hearts; ++i) {
    const bool full = i < g.s.health;
    const uint32_t position = 2 * ScreenWidth + 3 + 13 * i;
    for (uint32_t r = 0; r < IconHeight; ++r) {
      for (uint32_t c = 0; c < IconWidth; ++c) {
        const uint8_t pixel = icon[r * IconWidth + c];
        if (pixel != Transparent) g.backBuffer[position + r * ScreenWidth + c] = full ? pixel : 0;
      }
    }
  }
}

void shakeScreen(Game& g) {
  constexpr uint16_t CrtcIndex = 0x3D4, CrtcData = 0x3D5;
  constexpr uint8_t StartHigh = 0x0C, StartLow = 0x0D;
  // Start address 320: the display begins four pixel rows further into video memory.
  g.pc.out(CrtcIndex, StartLow);
  g.pc.out(CrtcData, 0x40);
  g.pc.out(CrtcIndex, StartHigh);
  g.pc.out(CrtcData, 0x01);
  waitVerticalRetrace(g);
  g.pc.out(CrtcIndex, StartLow);
  g.pc.out(CrtcData, 0);
  g.pc.out(CrtcIndex, StartHigh);
  g.pc.out(CrtcData, 0);
  waitVerticalRetrace(g);
}

}  // namespace isles
