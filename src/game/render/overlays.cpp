// SPDX-License-Identifier: MIT
// The hero, the darkness of dark areas, the hearts and the screen shake.
#include <algorithm>
#include <cstring>
#include <tuple>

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
    const uint8_t* const in = sprite + r * width;
    const uint32_t at = position + r * ScreenWidth;
    if (at >= FrameSize) break;
    uint8_t* const out = frame.data() + at;
    // A select rather than a branch, so that a row is a few vector operations.
    const uint32_t inside = std::min<uint32_t>(width, FrameSize - at);
    for (uint32_t c = 0; c < inside; ++c) out[c] = in[c] != Transparent ? in[c] : out[c];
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
  constexpr ScreenRect W = LitWindow;
  static_assert(size_t{W.width} * W.height == std::tuple_size_v<decltype(g.data.darknessMask)>);
  uint8_t* const frame = g.backBuffer.data();
  const uint8_t* mask = g.data.darknessMask.data();
  // In place: black up to the window's first row, each of its rows masked, the gap to the
  // next row black (the frame is one array), and black after its last row.
  size_t blackFrom = 0;
  for (uint32_t r = 0; r < W.height; ++r, mask += W.width) {
    uint8_t* const row = frame + (W.top + r) * ScreenWidth + W.left;
    std::memset(frame + blackFrom, 0, static_cast<size_t>(row - frame) - blackFrom);
    for (uint32_t c = 0; c < W.width; ++c) row[c] = static_cast<uint8_t>(row[c] & mask[c]);
    blackFrom = static_cast<size_t>(row - frame) + W.width;
  }
  std::memset(frame + blackFrom, 0, FrameSize - blackFrom);
}

void drawHearts(Game& g) {
  constexpr uint32_t IconWidth = 12, IconHeight = 10, HeartsInRow = 24;
  const uint32_t hearts = std::min<uint32_t>(g.s.maxHealth, HeartsInRow);
  for (uint32_t i = 0; i < hearts; ++i) {
    // An empty heart is the icon's silhouette in black.
    const uint8_t ink = i < g.s.health ? 0xFF : 0;
    const uint8_t* icon = g.data.heartIcon.data();
    uint8_t* out = g.backBuffer.data() + 2 * ScreenWidth + 3 + 13 * i;
    for (uint32_t r = 0; r < IconHeight; ++r, icon += IconWidth, out += ScreenWidth) {
      for (uint32_t c = 0; c < IconWidth; ++c) {
        out[c] = icon[c] != Transparent ? static_cast<uint8_t>(icon[c] & ink) : out[c];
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
