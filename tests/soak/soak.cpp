// SPDX-License-Identifier: MIT
#include "soak/soak.h"

#include <memory>
#include <sstream>
#include <system_error>

#include "game/build_config.h"
#include "game/shell/shell.h"
#include "host/common/state_dump.h"
#include "pc/pc.h"

namespace isles::soak {

namespace {

// Plays whole games on random keys drawn from one seed, until enough passes are counted or a check
// of the game's state fails. runSoak builds a new Pc and Game for each game, and mainLoop comes
// back to SoakHost::retrace at each retrace, where the state is checked and tallied before new key
// bytes go in. The generator, checker and report outlive the single games, so the random sequence
// and the pass count run on from one game to the next. A run is stopped from inside mainLoop by
// throwing RunEnded.
constexpr uint8_t Break = 0x80;
constexpr uint8_t Extended = 0xE0;
constexpr uint8_t EnterMake = 0x1C;

// Set-1 make codes of the letters A to Z.
constexpr uint8_t LetterMake[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct Weighted {
  uint8_t make;
  uint16_t weight;  // per thousand key events
  // Set for the keys that get the Extended prefix half the time.
  bool arrow;
};
// Mostly walking, acting and the inventory; the other hot keys and the answers now and
// then; Esc rarely, so that a game lasts long enough to get somewhere.
constexpr Weighted Keys[] = {
    {0x48, 145, true}, {0x50, 145, true}, {0x4B, 145, true}, {0x4D, 145, true}, {0x39, 150, false},  // Space
    {0x17, 50, false},                                                                               // I
    {0x2C, 60, false},                                                                               // Z
    {0x31, 60, false},                                                                               // N
    {0x1F, 30, false},                                                                               // S
    {0x26, 25, false},                                                                               // L
    {0x25, 6, false},                                                                                // K
    {0x19, 15, false},                                                                               // P
    {0x01, 9, false},                                                                                // Esc
};
// The weights in Keys add up to 985, and these 15 make the 1000 that keyEvent draws from. Change
// one and another must give way, or the draw no longer covers the table exactly.
constexpr uint16_t RawByteWeight = 15;  // a byte no key of the game makes

std::string at(const char* what, uint32_t value) { return std::string(what) + " " + std::to_string(value); }

}  // namespace

// Compares the vector itself, so the answer turns false again as soon as the vector holds anything
// but the game's routine.
bool running(const Game& g) { return g.pc.dosGetVector(Pc::KeyboardVector) == g.keyboardRoutine; }

void PlayGenerator::startGame() {
  held_.clear();
  nameBytes_.clear();
  nameAt_ = 0;
  nameStep_ = 0;
  // The first, third and fifth games type the cheat code, since the count is tested before it goes
  // up.
  const bool cheat = games_++ % 2 == 0;
  if (cheat) {
    // Works only for capital letters: 'C' gives index 2, make code 0x2E.
    for (const uint8_t c : cheatCode) nameBytes_.push_back(LetterMake[c - 'A']);
  }
  // Zero to three letters after the cheat code, else zero to seven; with zero and no cheat code
  // the name is just Enter.
  const uint32_t extra = below(cheat ? 4 : 8);
  for (uint32_t i = 0; i < extra; ++i) nameBytes_.push_back(LetterMake[below(26)]);
  nameBytes_.push_back(EnterMake);
}

// Appends to `out` without clearing it, so the caller must empty it between retraces.
void PlayGenerator::nextFrame(bool playing, std::vector<uint8_t>& out) {
  if (!playing) {
    // One tap every two frames, as a typist would; Enter again should the first be lost.
    if (nameAt_ >= nameBytes_.size()) {
      // Once all is typed, each retrace has one chance in a hundred of queueing another Enter,
      // whose press goes out at the next retrace.
      if (below(100) == 0) nameBytes_.push_back(EnterMake);
      return;
    }
    const uint8_t make = nameBytes_[nameAt_];
    // A tap spans two calls: Enter goes out as 0x1C, then as 0x9C.
    out.push_back(nameStep_ == 0 ? make : static_cast<uint8_t>(make | Break));
    if (++nameStep_ == 2) {
      nameStep_ = 0;
      ++nameAt_;
    }
    return;
  }
  // Most retraces bring nothing; some one event, a few two at the same instant.
  const uint32_t roll = below(100);
  // That is 72, 24 and 4 in a hundred for none, one and two events.
  const int events = roll < 72 ? 0 : roll < 96 ? 1 : 2;
  for (int i = 0; i < events; ++i) keyEvent(out);
}

void PlayGenerator::keyEvent(std::vector<uint8_t>& out) {
  // Each draw advances the one random sequence, so adding, dropping or reordering a draw changes
  // what a seed plays from there on.
  uint32_t pick = below(1000);
  if (pick < RawByteWeight) {
    static constexpr uint8_t Raw[] = {Extended, 0xE1, 0x00, 0xFF, 0xFA, 0x2A, 0xAA, 0x9C};
    // These bytes leave held_ as it is, even 0x9C, the release of Enter.
    out.push_back(Raw[below(sizeof Raw)]);
    return;
  }
  // Walks the weights by subtraction: a draw of 300 becomes 285, the first key takes off 145, and
  // the 140 left is below the second key's 145, so 0x50 is chosen.
  pick -= RawByteWeight;
  const Weighted* key = &Keys[0];
  for (const Weighted& k : Keys) {
    if (pick < k.weight) {
      key = &k;
      break;
    }
    pick -= k.weight;
  }
  // held_ keeps the make code without the prefix, so an arrow may be pressed with it and released
  // without it.
  const bool isHeld = held_.count(key->make) != 0;
  uint8_t byte = key->make;
  if (isHeld) {
    // Released, or the typematic repeat of the held key.
    if (below(10) < 6) {
      byte = static_cast<uint8_t>(key->make | Break);
      held_.erase(key->make);
    }
  } else if (below(100) < 85) {
    held_.insert(key->make);
  } else {
    byte = static_cast<uint8_t>(key->make | Break);  // a release with no press before it
  }
  if (key->arrow && below(2) == 0) out.push_back(Extended);
  out.push_back(byte);
}

// Returns at the first broken rule. The order matters: counts and indexes are bounded before
// anything is read through them.
std::string InvariantChecker::check(const Game& g) {
  const GameState& s = g.s;
  if (s.mapWidth == 0 || s.mapHeight == 0)
    return "empty map " + std::to_string(s.mapWidth) + " x " + std::to_string(s.mapHeight);
  if (s.viewX >= s.mapWidth || s.viewY >= s.mapHeight) {
    return "view (" + std::to_string(s.viewX) + ", " + std::to_string(s.viewY) + ") outside the map of " +
           std::to_string(s.mapWidth) + " x " + std::to_string(s.mapHeight) + " of area " +
           std::to_string(s.currentArea);
  }
  if (s.fineX >= 16 || s.fineY >= 16)
    return "fine offset (" + std::to_string(s.fineX) + ", " + std::to_string(s.fineY) + ")";
  if (s.exitCount > ListCapacity) return at("exitCount", s.exitCount);
  if (s.blockCount > ListCapacity) return at("blockCount", s.blockCount);
  if (s.lockCount > ListCapacity) return at("lockCount", s.lockCount);
  if (s.characterCount > ListCapacity) return at("characterCount", s.characterCount);
  if (s.monsterCount > MonsterCapacity) return at("monsterCount", s.monsterCount);

  // The inventory list: items in ascending order, pages of four, the selection on an entry.
  if (s.listCount > ItemCount) return at("listCount", s.listCount);
  if (s.listPage % 4 != 0) return at("listPage", s.listPage);
  if (s.selectedRow > 3) return at("selectedRow", s.selectedRow);
  // With five entries, page 4 and row 0 pass (4 is below 5) but row 1 fails. An empty list has no
  // entry to select, so it is let through.
  if (s.listCount > 0 && s.listPage + s.selectedRow >= s.listCount) {
    return "listPage " + std::to_string(s.listPage) + " + selectedRow " + std::to_string(s.selectedRow) +
           " is not below listCount " + std::to_string(s.listCount);
  }
  for (size_t i = 0; i < s.listCount; ++i) {
    const uint8_t item = s.inventoryList[i];
    // Strictly ascending, so a duplicate fails as well.
    if (item < 1 || item > ItemCount || (i > 0 && item <= s.inventoryList[i - 1])) {
      return "inventoryList entry " + std::to_string(i) + " is " + std::to_string(item);
    }
  }
  // Slot k holds either 0 or its own number k.
  for (size_t k = 1; k <= ItemCount; ++k) {
    const uint8_t slot = s.inventory[k - 1];
    if (slot != 0 && slot != k) return "inventory slot " + std::to_string(k) + " holds " + std::to_string(slot);
  }

  // Health: a heart container found raises maxHealth by one, with its message; nothing
  // else changes it, and health never goes above it.
  if (!seen_) {
    // The first check after startGame sets the value that later passes are compared with.
    if (s.maxHealth != 4) return at("maxHealth at the start of a game is", s.maxHealth);
    seen_ = true;
    lastMaxHealth_ = s.maxHealth;
  }
  if (s.maxHealth != lastMaxHealth_) {
    const uint8_t* heartName = g.data.itemNames.data() + (HeartItem - 1) * ItemNameSize;
    // A drop, or a rise by more than one, fails at once without looking at the text.
    bool heartShown = s.maxHealth == lastMaxHealth_ + 1;
    for (size_t i = 0; heartShown && i < ItemNameSize; ++i) {
      // The name is compared from position 10 of the text up to and including its '$', so a longer
      // name that merely begins the same does not match.
      if (s.foundText[10 + i] != heartName[i]) heartShown = false;
      if (heartName[i] == '$') break;
    }
    if (!heartShown) {
      return "maxHealth went from " + std::to_string(lastMaxHealth_) + " to " + std::to_string(s.maxHealth) +
             " without a heart container found";
    }
    lastMaxHealth_ = s.maxHealth;
  }
  // Only the low byte of maxHealth counts as the bound here.
  if (healthBound_ && s.health > (s.maxHealth & 0xFF)) {
    return "health " + std::to_string(s.health) + " above maxHealth " + std::to_string(s.maxHealth);
  }

  if (s.speed != 1 && s.speed != 2) return at("speed", s.speed);
  if (s.facing != Facing::Up && s.facing != Facing::Down && s.facing != Facing::Left && s.facing != Facing::Right) {
    return at("facing", static_cast<uint8_t>(s.facing));
  }
  if (s.walkCounter >= 22 || s.walkPhase > 1) {
    return "walkCounter " + std::to_string(s.walkCounter) + ", walkPhase " + std::to_string(s.walkPhase);
  }
  // The length is tested first, which keeps the index within 0 to 19.
  if (s.nameLength > 19 || s.playerName[s.nameLength] != '$') return at("nameLength", s.nameLength);
  if (s.currentArea >= AreaCount) return at("currentArea", s.currentArea);
  return "";
}

namespace {

// Feeds the generator's bytes at every retrace and checks the invariants before them.
class SoakHost final : public Host {
 public:
  SoakHost(PlayGenerator& generator, InvariantChecker& checker, SoakReport& report, uint64_t passes)
      : generator_(generator), checker_(checker), report_(report), passes_(passes) {}

  // The host must exist before the Pc, and the Pc before the Game, so the game is handed over
  // last. Until then a retrace counts as not playing.
  void attach(Game* game) { game_ = game; }

  void retrace(Pc& pc, uint64_t frame) override {
    const bool playing = game_ != nullptr && running(*game_);
    if (playing) {
      const std::string fault = checker_.check(*game_);
      if (!fault.empty()) {
        report_.failure =
            fault + " (frame " + std::to_string(frame) + " of game " + std::to_string(report_.games + 1) + ")";
        // The failed pass is not counted, so this is the number of good passes before it.
        report_.failedPass = report_.passes;
        throw RunEnded{RunEnded::Why::FrameLimit};
      }
      const GameState& s = game_->s;
      report_.areas.insert(s.currentArea);
      report_.battlePasses += s.battleMode == 1 ? 1 : 0;
      report_.inventoryPasses += s.inventoryOpen == 1 ? 1 : 0;
      if (s.maxHealth > report_.mostHearts) report_.mostHearts = s.maxHealth;
      // The last pass is checked and tallied, but no keys follow it.
      if (++report_.passes >= passes_) throw RunEnded{RunEnded::Why::FrameLimit};
    }
    bytes_.clear();
    generator_.nextFrame(playing, bytes_);
    for (const uint8_t b : bytes_) pc.pushKeyByte(b);
  }

 private:
  PlayGenerator& generator_;
  InvariantChecker& checker_;
  SoakReport& report_;
  uint64_t passes_;
  Game* game_ = nullptr;
  std::vector<uint8_t> bytes_;
};

}  // namespace

// Empties `dir` before each game, so it must hold nothing worth keeping, and no two runs may share
// it at once. With zero passes no game is played.
SoakReport runSoak(uint64_t seed, uint64_t passes, const DataBlocks& data, const std::filesystem::path& dir) {
  SoakReport report;
  PlayGenerator generator(seed);
  InvariantChecker checker;
  SoakHost host(generator, checker, report, passes);
  while (report.passes < passes && report.failure.empty()) {
    // Each game starts without a save of the one before, whose hearts it has not found.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
    generator.startGame();
    checker.startGame();
    Pc pc(host, dir);
    const auto game = std::make_unique<Game>(pc, data);
    host.attach(game.get());
    try {
      mainLoop(*game);
    } catch (const ProgramExit&) {
      // Only a game that ends by ProgramExit counts; the loop then starts another if passes are
      // left.
      ++report.games;
    } catch (const RunEnded&) {
    }
    // Taken while the game still exists, and overwritten by each later game, so the last one's
    // stays.
    report.finalHash = stateHash(game->s);
    // The host outlives the game, so the pointer is cleared before the game is destroyed.
    host.attach(nullptr);
  }
  return report;
}

std::string describe(uint64_t seed, const SoakReport& report) {
  std::ostringstream out;
  if (!report.failure.empty()) {
    // After 41 good passes failedPass is 41, and the replay needs --passes 42: with 41 the run
    // would stop just before the failing check.
    out << "soak seed " << seed << " failed at pass " << report.failedPass << ": " << report.failure
        << "; replay with: isles-soak --seed " << seed << " --passes " << report.failedPass + 1;
    return out.str();
  }
  out << "soak seed " << seed << ": " << report.passes << " passes, " << report.games << " games quit, areas";
  for (const uint16_t a : report.areas) out << ' ' << a;
  out << ", " << report.battlePasses << " passes in battle, " << report.inventoryPasses
      << " with the inventory open, at most " << report.mostHearts << " hearts";
  return out.str();
}

}  // namespace isles::soak
