// SPDX-License-Identifier: MIT
#include "entries.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data/pack/packer.h"
#include "game/build_config.h"
#include "host/common/config.h"
#include "host/common/controller_script.h"
#include "host/common/input_script.h"
#include "host/native/run.h"
#include "soak/soak.h"

namespace isles::fuzz {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t EnterMake = 0x1C;

// A directory of this process for the files the targets write, removed at exit.
// Never destroyed, so that the exit handler that removes it still finds its name.
const fs::path& scratch() {
  static const fs::path* const dir = [] {
    std::string name = (fs::temp_directory_path() / "isles-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    const fs::path* made = new fs::path(name);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(scratch(), ignored);
    });
    return made;
  }();
  return *dir;
}

// A copy of the built-in data folder whose files the pack targets replace one at a time.
const fs::path& dataCopy() {
  static const fs::path dir = [] {
    const fs::path d = scratch() / "data";
    fs::copy(fs::path(ISLES_SOURCE_DIR) / "data", d, fs::copy_options::recursive);
    return d;
  }();
  return dir;
}

void writeFile(const fs::path& p, Input bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the input in place of one file of the data copy for the length of a call.
class Substitute {
 public:
  Substitute(const std::string& name, Input input) : path_(dataCopy() / name), original_(readFile(path_)) {
    writeFile(path_, input);
  }
  ~Substitute() { writeFile(path_, original_); }
  Substitute(const Substitute&) = delete;
  Substitute& operator=(const Substitute&) = delete;

 private:
  fs::path path_;
  std::vector<uint8_t> original_;
};

// A reader may take the input or refuse it with a DataError naming the file; anything
// else escaping it would end the program.
template <class F>
std::string refusedCleanly(F&& read) {
  try {
    read();
  } catch (const DataError& e) {
    if (std::string_view(e.what()).empty()) return "a refusal without a message";
  } catch (const std::exception& e) {
    return std::string("escaped the reader: ") + e.what();
  }
  return "";
}

const pack::Palette& realPalette() {
  static const pack::Palette palette = pack::readPalette(fs::path(ISLES_SOURCE_DIR) / "data", "palette.gpl");
  return palette;
}

void tap(std::vector<ScriptEvent>& events, uint64_t frame, uint8_t make) {
  events.push_back({frame, make});
  events.push_back({frame + 1, static_cast<uint8_t>(make | 0x80)});
}

// Plays `events` on the built-in data in the scratch directory, the invariants checked at
// every retrace once the game has its keyboard.
std::string play(const std::vector<ScriptEvent>& events, uint64_t frames, bool healthFromPlay) {
  soak::InvariantChecker checker(healthFromPlay);
  checker.startGame();
  std::string fault;
  const FrameObserver observer = [&](const Game& g, uint64_t frame) {
    if (!fault.empty() || !soak::running(g)) return;
    const std::string f = checker.check(g);
    if (!f.empty()) fault = f + " at frame " + std::to_string(frame);
  };
  runHeadless(events, frames, builtInData(), scratch(), observer);
  return fault;
}

}  // namespace

std::string saveLoad(Input input) {
  const fs::path save = scratch() / "SAVEFILE.DAT";
  writeFile(save, input);
  // Name, then L and yes, the message closed, a walk, then a save over it and a load again.
  std::vector<ScriptEvent> events;
  tap(events, 1, EnterMake);
  tap(events, 6, 0x26);   // L
  tap(events, 10, 0x2C);  // Z
  tap(events, 16, 0x39);  // Space
  events.push_back({20, 0x4D});
  events.push_back({40, 0xCD});
  events.push_back({40, 0x50});
  events.push_back({60, 0xD0});
  tap(events, 64, 0x1F);  // S
  tap(events, 68, 0x2C);
  tap(events, 74, 0x39);
  tap(events, 78, 0x26);  // L
  tap(events, 82, 0x2C);
  tap(events, 88, 0x39);
  // A record's health is taken as it stands, so health may exceed the hearts here.
  std::string fault = play(events, 100, false);
  std::error_code ignored;
  fs::remove(save, ignored);
  return fault;
}

std::string inputScript(Input input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  InputScript script;
  try {
    script = parseInputScript(text, "fuzz.txt");
  } catch (const ScriptError& e) {
    if (std::string_view(e.what()).rfind("fuzz.txt", 0) != 0)
      return std::string("an error not naming the file: ") + e.what();
    return "";
  }
  for (size_t i = 1; i < script.events.size(); ++i) {
    if (script.events[i].frame < script.events[i - 1].frame) return "events out of frame order";
  }
  if (defaultFrameLimit(script.events) < (script.events.empty() ? 0 : script.events.back().frame)) {
    return "the frame limit wrapped around";
  }
  try {
    checkDemoData(script, builtInData().hash(), "fuzz.txt");
  } catch (const ScriptError&) {
  }
  // What a recording writes of these events reads back as the same events.
  std::string demo = demoHeaderLine("1.0.0", 0x0123456789abcdefull) + "\n";
  for (const ScriptEvent& e : script.events) demo += demoByteLine(e) + "\n";
  InputScript again;
  try {
    again = parseInputScript(demo, "again.txt");
  } catch (const ScriptError& e) {
    return std::string("a recording of the events is refused: ") + e.what();
  }
  if (again.events != script.events) return "a recording of the events reads back differently";
  if (!again.header || again.header->dataHash != 0x0123456789abcdefull) return "the demo header does not read back";
  return "";
}

std::string packTmx(Input input) {
  const Substitute map("maps/area01.tmx", input);
  return refusedCleanly([] {
    pack::readTmx(dataCopy(), "maps/area01.tmx");
    packDataFolder(dataCopy());
  });
}

std::string packTsx(Input input) {
  const Substitute tileset("tiles.tsx", input);
  return refusedCleanly([] { pack::checkTileset(dataCopy(), "tiles.tsx"); });
}

std::string packTexts(Input input) {
  const Substitute texts("texts.toml", input);
  return refusedCleanly([] { pack::readTexts(dataCopy(), "texts.toml"); });
}

std::string packSequences(Input input) {
  const Substitute sequences("sequences.toml", input);
  return refusedCleanly([] {
    const pack::MapSource worldArena = pack::readTmx(dataCopy(), "maps/arena_world.tmx");
    const pack::MapSource dungeonArena = pack::readTmx(dataCopy(), "maps/arena_dungeon.tmx");
    pack::readSequences(dataCopy(), "sequences.toml", worldArena, dungeonArena);
  });
}

std::string packPalette(Input input) {
  const Substitute palette("palette.gpl", input);
  return refusedCleanly([] { pack::readPalette(dataCopy(), "palette.gpl"); });
}

std::string packPng(Input input) {
  // The size the reader is asked for: the one the file states, when it is one of the
  // sheets of a data folder, so that good files get past the size test.
  static constexpr std::array<std::pair<uint32_t, uint32_t>, 9> Sheets = {
      {{256, 240}, {128, 16}, {32, 16}, {64, 16}, {160, 16}, {16, 16}, {12, 10}, {73, 72}, {301, 8}}};
  uint32_t width = 12, height = 10;
  if (input.size() >= 24) {
    const auto word = [&](size_t at) {
      return uint32_t{input[at]} << 24 | uint32_t{input[at + 1]} << 16 | uint32_t{input[at + 2]} << 8 | input[at + 3];
    };
    for (const auto& [w, h] : Sheets) {
      if (word(16) == w && word(20) == h) width = w, height = h;
    }
  }
  const Substitute png("sprites/heart.png", input);
  return refusedCleanly([&] { pack::readIndexedPng(dataCopy(), "sprites/heart.png", width, height, realPalette()); });
}

std::string game(Input input) {
  std::error_code ignored;
  fs::remove(scratch() / "SAVEFILE.DAT", ignored);
  // The name is entered (the cheat code when the first byte is odd, so that the items
  // and spells can be reached); then each pair of the bytes after it is a wait of 0 to 7
  // frames and a byte for port 0x60.
  constexpr uint64_t Passes = 2000;
  static constexpr uint8_t LetterMake[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  std::vector<ScriptEvent> events;
  uint64_t frame = 1;
  if (!input.empty() && (input[0] & 1u) != 0) {
    for (const uint8_t c : cheatCode) {
      tap(events, frame, LetterMake[c - 'A']);
      frame += 2;
    }
  }
  tap(events, frame, EnterMake);
  frame += 3;
  for (size_t i = input.empty() ? 0 : 1; i + 1 < input.size() && frame < Passes; i += 2) {
    frame += input[i] & 7u;
    events.push_back({frame, input[i + 1]});
  }
  const std::string fault = play(events, std::min(Passes, frame + 70), true);
  fs::remove(scratch() / "SAVEFILE.DAT", ignored);
  return fault;
}

std::string settings(Input input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  try {
    const SettingsFile f = parseSettings(text, "isles.toml");
    // Every warning is one short line the player can read: no raw control bytes.
    // and at most MaxWarningsShown and one more line of them, in line order.
    const std::vector<std::string> shown = warningLines(f.warnings);
    if (shown.size() > MaxWarningsShown + 1) return std::to_string(shown.size()) + " warnings shown";
    for (size_t i = 1; i < f.warnings.size(); ++i) {
      if (f.warnings[i].line < f.warnings[i - 1].line) return "warnings out of line order";
    }
    for (const std::string& w : shown) {
      if (w.size() > 400) return "a warning of " + std::to_string(w.size()) + " bytes";
      for (const char c : w) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
          return "a warning with a raw byte " + std::to_string(static_cast<unsigned char>(c));
        }
      }
    }
    if (f.settings.scale && (*f.settings.scale < 1 || *f.settings.scale > 16)) return "a scale out of range taken";
  } catch (const std::exception& e) {
    return std::string("escaped the settings reader: ") + e.what();
  }
  try {
    parseControllerScript(text, "pad.txt");
  } catch (const ScriptError&) {
  } catch (const std::exception& e) {
    return std::string("escaped the controller script reader: ") + e.what();
  }
  return "";
}

int runOne(std::string (*target)(Input), Input input) {
  const std::string fault = target(input);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}

std::span<const Target> targets() {
  static constexpr Target All[] = {
      {"save_load", saveLoad},       {"input_script", inputScript}, {"pack_tmx", packTmx},
      {"pack_tsx", packTsx},         {"pack_texts", packTexts},     {"pack_sequences", packSequences},
      {"pack_palette", packPalette}, {"pack_png", packPng},         {"game", game},
      {"settings", settings},
  };
  return All;
}

}  // namespace isles::fuzz
