// isles-bot: plays the built-in world (or the data folder DIR) along a route of plain
// steps and writes the input script that replays the run. The walkthrough demo is made
// this way, so that it can be made again whenever the world changes; a route that no
// longer plays stops the bot with the route line, its part of the route and the place.
//
//   isles-bot [--data DIR] ROUTE OUT.txt
//
// A route has one step a line ("#" starts a comment; the first line of a block of
// comment lines names the part of the route the steps after it belong to):
//   name TEXT          type the name at the prompt and press Enter
//   walk X Y           walk (or sail) to tile (X, Y) of the current area, by the shortest way;
//                      a walk onto an exit ends in the area the exit leads to
//   face up|down|left|right   turn without moving
//   act                press Space (push, open, talk, board or leave the ship)
//   space              tap Space to close the message (or answer) shown; stops if none is
//   menu N             in a conversation: move the highlight to line N and confirm it
//   bye                in a conversation: choose "goodbye", and on the world map without
//                      the engine also close the message that follows; stops unless the
//                      box has gone
//   sail X Y           on the world map: walk to the ship and board it unless aboard, then
//                      sail to water tile (X, Y)
//   moor left|right    aboard: turn to the pier on that side and moor; stops unless moored
//   item K             open the inventory, highlight item K and use it
//   key NAME           tap a key (I, S, L, P, K, Z, N, Esc, Enter, Space, Up, Down, Left,
//                      Right)
//   wait N             let N frames pass
//   expect FIELD VALUE stop with an error unless the state holds it (area, x, y, item K,
//                      onShip, health, maxHealth)
// Every step must finish within its frame budget, or the bot stops and names the step.
#include <algorithm>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_blocks.h"
#include "data/pack/packer.h"
#include "game/game.h"
#include "game/movement/movement.h"
#include "game/shell/shell.h"
#include "pc/pc.h"

namespace isles {
namespace {

struct Key {
  const char* name;
  uint8_t make;
  bool extended;
};

const Key Keys[] = {{"Up", 0x48, true},     {"Down", 0x50, true},  {"Left", 0x4B, true}, {"Right", 0x4D, true},
                    {"Space", 0x39, false}, {"I", 0x17, false},    {"S", 0x1F, false},   {"L", 0x26, false},
                    {"P", 0x19, false},     {"K", 0x25, false},    {"Z", 0x2C, false},   {"N", 0x31, false},
                    {"Esc", 0x01, false},   {"Enter", 0x1C, false}};

const Key* findKey(const std::string& name) {
  for (const Key& k : Keys) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

const Key* letterKey(char c) {
  static const char* const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const uint8_t firsts[] = {0x10, 0x1E, 0x2C};
  static std::map<char, Key> letters;
  static std::map<char, std::string> names;
  if (letters.empty()) {
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; rows[r][i]; ++i) {
        names[rows[r][i]] = std::string(1, rows[r][i]);
        letters[rows[r][i]] = Key{nullptr, static_cast<uint8_t>(firsts[r] + i), false};
      }
    }
    for (auto& [letter, k] : letters) k.name = names[letter].c_str();
  }
  const auto it = letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return it == letters.end() ? nullptr : &it->second;
}

struct Step {
  int line = 0;
  std::string part;  // the first line of the comment block before the step
  std::string verb;
  std::vector<std::string> args;
  std::string text;
};

struct BotError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Bot : public Host {
 public:
  explicit Bot(std::vector<Step> steps) : steps_(std::move(steps)) {}

  Game* game = nullptr;
  std::vector<std::string> script;
  bool finished() const { return next_ >= steps_.size() && queued_.empty(); }

  void retrace(Pc& pc, uint64_t frame) override {
    frame_ = frame;
    if (finished()) {
      if (++tail_ > 70) throw RunEnded{};
      return;
    }
    flushDue(pc);
    if (!queued_.empty() || frame < waitUntil_) return;
    while (next_ < steps_.size()) {
      if (!stepStarted_) {
        stepStarted_ = true;
        stepStart_ = frame;
        stepArea_ = game->s.currentArea;
        phase_ = 0;
        script.push_back("# " + describe(steps_[next_]));
      }
      if (!runStep(pc, steps_[next_])) {
        flushDue(pc);  // a stage of the step may have queued a key for now
        if (frame - stepStart_ > budget(steps_[next_])) {
          throw BotError(lineOf(steps_[next_]) + ": '" + describe(steps_[next_]) + "' did not finish in time" +
                         where());
        }
        return;
      }
      ++next_;
      stepStarted_ = false;
      flushDue(pc);
      if (!queued_.empty() || frame < waitUntil_) return;
    }
  }

 private:
  struct Event {
    const Key* key;
    bool down;
  };

  static std::string describe(const Step& s) {
    std::string out = s.verb;
    for (const auto& a : s.args) out += " " + a;
    if (!s.text.empty()) out += " " + s.text;
    return out;
  }
  // "route line 38 (The smithy, west of the square: ...)".
  static std::string lineOf(const Step& s) {
    return "route line " + std::to_string(s.line) + (s.part.empty() ? "" : " (" + s.part + ")");
  }
  static uint64_t budget(const Step& s) { return s.verb == "walk" || s.verb == "sail" ? 20000 : 4000; }

  // Where the hero is, in the terms of the data folder: the map file and the tile.
  std::string where() const {
    const TilePos p = playerTile(*game);
    const uint16_t area = game->s.currentArea;
    return "; the hero is in area " + std::to_string(area) + " (maps/area" + (area < 10 ? "0" : "") +
           std::to_string(area) + ".tmx) on tile " + std::to_string(p.x) + "," + std::to_string(p.y) +
           (game->s.fineX != 0 || game->s.fineY != 0 ? " (between tiles)" : "");
  }

  void emit(Pc& pc, const Event& e) {
    if (e.key->extended) pc.pushKeyByte(0xE0);
    pc.pushKeyByte(e.down ? e.key->make : static_cast<uint8_t>(e.key->make | 0x80));
    script.push_back(std::to_string(frame_) + (e.down ? " down " : " up ") + e.key->name);
    if (e.key->extended && e.key->make != 0x39) held_[e.key->make] = e.down;
  }
  // The key events of the running step that fall due now.
  void flushDue(Pc& pc) {
    while (!queued_.empty() && queued_.front().first <= frame_) {
      emit(pc, queued_.front().second);
      queued_.pop_front();
    }
  }
  void tapLater(const Key* k, uint64_t delay) {
    queued_.push_back({frame_ + delay, {k, true}});
    queued_.push_back({frame_ + delay + 1, {k, false}});
  }
  void releaseArrows(Pc& pc, uint8_t except = 0) {
    for (const Key& k : Keys) {
      if (k.extended && k.make != except && held_[k.make]) emit(pc, {&k, false});
    }
  }

  bool runStep(Pc& pc, const Step& s) {
    GameState& st = game->s;
    if (s.verb == "name") {
      uint64_t d = 0;
      for (const char c : s.text) {
        const Key* k = c == ' ' ? findKey("Space") : letterKey(c);
        if (!k) throw BotError(lineOf(s) + ": cannot type '" + std::string(1, c) + "'");
        tapLater(k, d);
        d += 2;
      }
      tapLater(findKey("Enter"), d);
      waitUntil_ = frame_ + d + 6;
      return true;
    }
    if (s.verb == "wait") {
      waitUntil_ = frame_ + std::stoull(s.args.at(0));
      return true;
    }
    if (s.verb == "space" && !messageBoxShown()) fail(s, "no message or answer to close");
    if (s.verb == "key" || s.verb == "space") {
      const Key* k = findKey(s.verb == "space" ? "Space" : s.args.at(0));
      if (!k) throw BotError(lineOf(s) + ": unknown key");
      tapLater(k, 0);
      waitUntil_ = frame_ + 6;
      return true;
    }
    if (s.verb == "act") {
      if (st.fadeActive == 1) return false;
      tapLater(findKey("Space"), 0);
      waitUntil_ = frame_ + 8;
      return true;
    }
    if (s.verb == "face") {
      turn(s, s.args.at(0));
      return true;
    }
    if (s.verb == "menu") {
      chooseLine(s, std::stoi(s.args.at(0)));
      return true;
    }
    if (s.verb == "bye") return bye(s);
    if (s.verb == "sail") return sail(pc, s);
    if (s.verb == "moor") return moor(s);
    if (s.verb == "item") {
      const int item = std::stoi(s.args.at(0));
      if (!game->owns(static_cast<uint8_t>(item))) throw BotError(lineOf(s) + ": item not owned");
      int index = 0;
      for (int k = 1; k < item; ++k) index += game->owns(static_cast<uint8_t>(k)) ? 1 : 0;
      tapLater(findKey("I"), 0);
      uint64_t d = 6;
      for (int i = 0; i < index; ++i, d += 3) {
        queued_.push_back({frame_ + d, {findKey("Down"), true}});
        queued_.push_back({frame_ + d + 1, {findKey("Down"), false}});
      }
      tapLater(findKey("Space"), d + 1);
      waitUntil_ = frame_ + d + 10;
      return true;
    }
    if (s.verb == "expect") return expect(s);
    if (s.verb == "walk") {
      return walkTo(pc, s, static_cast<uint16_t>(std::stoi(s.args.at(0))),
                    static_cast<uint16_t>(std::stoi(s.args.at(1))));
    }
    throw BotError(lineOf(s) + ": unknown step '" + s.verb + "'");
  }

  [[noreturn]] void fail(const Step& s, const std::string& why) const {
    throw BotError(lineOf(s) + ": '" + describe(s) + "': " + why + where());
  }

  // The frame about to be shown has the message box of messages, answers, questions and
  // the inventory: its white outline all round.
  bool messageBoxShown() const {
    const Frame& f = game->backBuffer;
    const auto white = [&](int x, int y) { return f[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] == 255; };
    for (int x = 4; x <= 317; ++x) {
      if (!white(x, 134) || !white(x, 183)) return false;
    }
    for (int y = 135; y <= 182; ++y) {
      if (!white(4, y) || !white(317, y)) return false;
    }
    return true;
  }

  void turn(const Step& s, const std::string& direction) {
    static const std::map<std::string, std::string> arrows = {
        {"up", "Up"}, {"down", "Down"}, {"left", "Left"}, {"right", "Right"}};
    const auto arrow = arrows.find(direction);
    if (arrow == arrows.end()) fail(s, "no such direction");
    const Key* k = findKey(arrow->second);
    // Pressed and released within one retrace: the facing turns, the hero stays.
    queued_.push_back({frame_, {k, true}});
    queued_.push_back({frame_, {k, false}});
    waitUntil_ = frame_ + 2;
  }

  // Moves the conversation's highlight to `line` and confirms it.
  void chooseLine(const Step& s, int line) {
    const GameState& st = game->s;
    if (line < 0 || line > 3) fail(s, "the questions are lines 0 to 3");
    if (st.menuShown != 1 || !messageBoxShown()) fail(s, "no conversation's questions are shown");
    const int now = st.menuLine;
    const Key* k = findKey(line > now ? "Down" : "Up");
    uint64_t d = 0;
    for (int i = 0; i < std::abs(line - now); ++i, d += 3) {
      queued_.push_back({frame_ + d, {k, true}});
      queued_.push_back({frame_ + d + 1, {k, false}});
    }
    tapLater(findKey("Space"), d + 1);
    waitUntil_ = frame_ + d + 10;
  }

  bool bye(const Step& s) {
    switch (phase_++) {
      case 0: chooseLine(s, 3); return false;
      case 1:
        // On the world map without the engine, the Space that opened the conversation
        // goes on to the ship, which asks for its engine once the conversation is over.
        if (game->s.currentArea == 0 && !game->owns(EngineItem) && messageBoxShown()) {
          tapLater(findKey("Space"), 0);
          waitUntil_ = frame_ + 6;
        }
        return false;
      default:
        if (messageBoxShown()) fail(s, "the conversation did not end");
        return true;
    }
  }

  bool sail(Pc& pc, const Step& s) {
    const GameState& st = game->s;
    if (st.currentArea != 0) fail(s, "the ship is on the world map");
    if (phase_ == 0) {
      if (st.onShip == 1) {
        phase_ = 2;
      } else {
        if (!walkTo(pc, s, st.shipX, st.shipY)) return false;
        phase_ = 1;
      }
    }
    if (phase_ == 1) {
      if (st.fadeActive == 1) return false;
      tapLater(findKey("Space"), 0);
      waitUntil_ = frame_ + 8;
      phase_ = 2;
      return false;
    }
    if (st.onShip != 1) fail(s, game->owns(EngineItem) ? "could not board the ship" : "the ship has no engine");
    return walkTo(pc, s, static_cast<uint16_t>(std::stoi(s.args.at(0))),
                  static_cast<uint16_t>(std::stoi(s.args.at(1))));
  }

  bool moor(const Step& s) {
    const GameState& st = game->s;
    switch (phase_++) {
      case 0:
        if (st.onShip != 1) fail(s, "not aboard the ship");
        if (s.args.at(0) != "left" && s.args.at(0) != "right") fail(s, "the pier is on the left or the right");
        turn(s, s.args.at(0));
        return false;
      case 1:
        tapLater(findKey("Space"), 0);
        waitUntil_ = frame_ + 8;
        return false;
      default:
        if (st.onShip != 0) fail(s, "no pier on that side");
        return true;
    }
  }

  bool expect(const Step& s) {
    const std::string& field = s.args.at(0);
    const GameState& st = game->s;
    const TilePos p = playerTile(*game);
    long actual = 0, wanted = std::stol(s.args.at(field == "item" ? 2 : 1));
    if (field == "area")
      actual = st.currentArea;
    else if (field == "x")
      actual = p.x;
    else if (field == "y")
      actual = p.y;
    else if (field == "onShip")
      actual = st.onShip;
    else if (field == "health")
      actual = st.health;
    else if (field == "maxHealth")
      actual = st.maxHealth;
    else if (field == "item")
      actual = game->owns(static_cast<uint8_t>(std::stoi(s.args.at(1)))) ? 1 : 0;
    else
      throw BotError(lineOf(s) + ": unknown field '" + field + "'");
    if (actual != wanted) {
      throw BotError(lineOf(s) + ": '" + describe(s) + "' does not hold: " + field +
                     (field == "item" ? " " + s.args.at(1) : "") + " is " + std::to_string(actual) + where());
    }
    return true;
  }

  bool passable(uint16_t x, uint16_t y, uint16_t tx, uint16_t ty) const {
    const GameState& st = game->s;
    const uint8_t tile = game->map(x, y);
    if (tileBlocks(*game, tile)) return false;
    if (x == tx && y == ty) return true;
    // Never step onto an exit on the way.
    for (size_t i = 0; i < st.exitCount; ++i) {
      if (st.exitList[i].x == x && st.exitList[i].y == y) return false;
    }
    return true;
  }

  // The next tile towards (tx, ty), by breadth-first search around the wrap seams.
  std::optional<TilePos> nextTile(TilePos from, uint16_t tx, uint16_t ty) const {
    const uint16_t w = game->s.mapWidth, h = game->s.mapHeight;
    std::vector<int32_t> cameFrom(static_cast<size_t>(w) * h, -1);
    std::deque<uint32_t> queue{static_cast<uint32_t>(from.y) * w + from.x};
    cameFrom[queue.front()] = static_cast<int32_t>(queue.front());
    const uint32_t target = static_cast<uint32_t>(ty) * w + tx;
    while (!queue.empty() && cameFrom[target] < 0) {
      const uint32_t c = queue.front();
      queue.pop_front();
      const uint16_t x = static_cast<uint16_t>(c % w), y = static_cast<uint16_t>(c / w);
      const TilePos n[4] = {{static_cast<uint16_t>((x + 1) % w), y},
                            {static_cast<uint16_t>((x + w - 1) % w), y},
                            {x, static_cast<uint16_t>((y + 1) % h)},
                            {x, static_cast<uint16_t>((y + h - 1) % h)}};
      for (const TilePos& p : n) {
        const uint32_t i = static_cast<uint32_t>(p.y) * w + p.x;
        if (cameFrom[i] < 0 && passable(p.x, p.y, tx, ty)) {
          cameFrom[i] = static_cast<int32_t>(c);
          queue.push_back(i);
        }
      }
    }
    if (cameFrom[target] < 0) return std::nullopt;
    uint32_t c = target;
    while (static_cast<uint32_t>(cameFrom[c]) != static_cast<uint32_t>(from.y) * w + from.x)
      c = static_cast<uint32_t>(cameFrom[c]);
    return TilePos{static_cast<uint16_t>(c % w), static_cast<uint16_t>(c / w)};
  }

  bool walkTo(Pc& pc, const Step& s, uint16_t tx, uint16_t ty) {
    const GameState& st = game->s;
    if (st.fadeActive == 1) {
      releaseArrows(pc);
      return false;
    }
    // The target was an exit: the walk ends in the area it led to.
    if (st.currentArea != stepArea_) {
      releaseArrows(pc);
      return true;
    }
    if (tx >= st.mapWidth || ty >= st.mapHeight) fail(s, "the tile lies outside the map");
    const TilePos p = playerTile(*game);
    const bool aligned = st.fineX == 0 && st.fineY == 0;
    if (aligned && p.x == tx && p.y == ty) {
      releaseArrows(pc);
      return true;
    }
    if (!aligned) return false;  // the held arrow carries the hero onto the next tile
    const auto next = nextTile(p, tx, ty);
    if (!next) fail(s, "no way to tile " + std::to_string(tx) + "," + std::to_string(ty));
    const uint16_t w = st.mapWidth;
    const char* arrow = next->x == (p.x + 1) % w                         ? "Right"
                        : next->x == (p.x + w - 1) % w && next->x != p.x ? "Left"
                        : next->y == (p.y + 1) % st.mapHeight            ? "Down"
                                                                         : "Up";
    const Key* k = findKey(arrow);
    releaseArrows(pc, k->make);
    if (!held_[k->make]) emit(pc, {k, true});
    return false;
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  bool stepStarted_ = false;
  uint64_t stepStart_ = 0;
  uint16_t stepArea_ = 0;
  int phase_ = 0;  // the stage reached by a step made of several
  uint64_t frame_ = 0;
  uint64_t waitUntil_ = 0;
  uint64_t tail_ = 0;
  std::deque<std::pair<uint64_t, Event>> queued_;
  std::map<uint8_t, bool> held_;
};

std::vector<Step> readRoute(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw BotError("cannot read " + file);
  std::vector<Step> steps;
  std::string line, part;
  bool inComment = false;
  for (int n = 1; std::getline(in, line); ++n) {
    const size_t start = line.find_first_not_of(" \t");
    const bool comment = start != std::string::npos && line[start] == '#';
    if (comment && !inComment) {
      const size_t words = line.find_first_not_of(" \t#", start);
      part = words == std::string::npos ? "" : line.substr(words);
    }
    inComment = comment;
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    Step s;
    s.line = n;
    s.part = part;
    if (!(words >> s.verb)) continue;
    if (s.verb == "name") {
      std::getline(words >> std::ws, s.text);
    } else {
      for (std::string a; words >> a;) s.args.push_back(a);
    }
    steps.push_back(s);
  }
  return steps;
}

}  // namespace
}  // namespace isles

int main(int argc, char** argv) {
  using namespace isles;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool ownData = args.size() == 4 && args[0] == "--data";
  if (args.size() != 2 && !ownData) {
    std::cerr << "usage: isles-bot [--data DIR] ROUTE OUT.txt\n";
    return 2;
  }
  const std::string& routeFile = args[args.size() - 2];
  const std::string& outFile = args[args.size() - 1];
  try {
    Bot bot(readRoute(routeFile));
    const DataBlocks data = ownData ? packDataFolder(args[1]) : builtInData();
    Pc pc(bot, std::filesystem::temp_directory_path());
    Game game(pc, data);
    bot.game = &game;
    try {
      mainLoop(game);
    } catch (const RunEnded&) {
    } catch (const ProgramExit&) {
    }
    if (!bot.finished()) throw BotError("the game ended before the route did");
    std::ofstream out(outFile);
    out << "# Made by isles-bot from " << std::filesystem::path(routeFile).filename().string()
        << ": play the route again rather than edit this by hand.\n";
    for (const std::string& l : bot.script) out << l << '\n';
    if (!out.flush()) throw BotError("cannot write " + outFile);
    std::cout << "route done at frame " << *pc.frame() << ", area " << game.s.currentArea << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "isles-bot: " << e.what() << '\n';
    return 1;
  }
}
