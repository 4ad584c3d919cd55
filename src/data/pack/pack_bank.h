// SPDX-License-Identifier: MIT
// The MapBank laid out from the checked maps and the cut dungeons, and the texts pooled:
// every offset follows from the layout, none is kept by hand.
#pragma once

#include "data/pack/pack_maps.h"
#include "data/pack/packer.h"

namespace isles::pack {

// The map records, their object lists and the block-built areas in the MapBank, with the
// offsets the game reads them by; refuses a bank that would not fit.
void layOutBank(DataBlocks& out, const Palette& palette, const Maps& maps, const CutResult& cut);
// The texts into the pool, each referred to by its offset.
void placeTexts(DataBlocks& out, const Texts& texts);

}  // namespace isles::pack
