// SPDX-License-Identifier: MIT
// The entry points of the fuzz targets, one per kind of outside input. The libFuzzer
// mains and the regression test call the same functions. Each returns "" when the input
// was handled soundly (taken or refused), else what went wrong; a crash is a crash.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace isles::fuzz {

using Input = std::span<const uint8_t>;

// The input as SAVEFILE.DAT: loaded in a running game, then a few passes played.
std::string saveLoad(Input input);
// The input as an input script or recorded demo.
std::string inputScript(Input input);
// The input as one source file of a data folder, read by its reader.
std::string packTmx(Input input);        // maps/area01.tmx, then the whole folder packed
std::string packTsx(Input input);        // tiles.tsx
std::string packTexts(Input input);      // texts.toml
std::string packSequences(Input input);  // sequences.toml
std::string packPalette(Input input);    // palette.gpl
std::string packPng(Input input);        // an indexed PNG of one of the sheet sizes
// The input as the player's settings file (isles.toml), then as a controller script.
std::string settings(Input input);
// The input as a stream of scan codes played into the whole game, up to 2000 passes,
// the invariants checked after every pass.
std::string game(Input input);

// A libFuzzer entry: runs `target` on the input and aborts, naming the fault, when it
// reports one, so that the fuzzer keeps the input.
int runOne(std::string (*target)(Input), Input input);

// Every target by name, for the regression replay.
struct Target {
  const char* name;
  std::string (*run)(Input);
};
std::span<const Target> targets();

}  // namespace isles::fuzz
