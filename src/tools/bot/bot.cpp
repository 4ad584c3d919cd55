// SPDX-License-Identifier: MIT
#include "tools/bot/bot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace isles::bot {

namespace {

// A key by its input script name; the route names only keys that exist.
Key keyNamed(const std::string& name) {
  const std::optional<KeyCode> code = keyByName(name);
  if (!code) throw BotError("no key is named '" + name + "'");
  return {name, *code};
}

// The arrows, in the order they are let go of.
const std::array<const char*, 4> Arrows{"Up", "Down", "Left", "Right"};

}  // namespace

// Called once per retrace: sends the keys that are due, then runs route steps until one needs more
// time. A step that queues no later key and sets no wait, such as a passed `expect`, lets the next
// one start in the same retrace.
void Bot::retrace(Pc& pc, uint64_t frame) {
  frame_ = frame;
  if (finished()) {
    if (++tail_ > 70) throw RunEnded{};
    return;
  }
  flushDue(pc);
  // While keys are still queued or a wait runs, no step function is called, so each stage of a
  // step sees the game only after its own keys have gone out.
  if (!queued_.empty() || frame < waitUntil_) return;
  while (next_ < steps_.size()) {
    // Runs once per step. The multi-stage steps count on `phase_` starting at 0, and walkTo
    // compares `stepArea_` with the current area to notice that an exit was taken.
    if (!stepStarted_) {
      stepStarted_ = true;
      stepStart_ = frame;
      stepArea_ = game->s.currentArea;
      phase_ = 0;
      script.push_back("# " + describe(steps_[next_]));
    }
    if (!runStep(pc, steps_[next_])) {
      // Without this, a tap queued for now would wait for the next retrace, where its release
      // falls due too, and the press would last no time at all.
      flushDue(pc);  // a stage of the step may have queued a key for now
      // The budget counts from the step's first retrace, waits included, but is tested only when
      // the step has run and is still unfinished.
      if (frame - stepStart_ > budget(steps_[next_])) {
        throw BotError(lineOf(steps_[next_]) + ": '" + describe(steps_[next_]) + "' did not finish in time" + where());
      }
      return;
    }
    ++next_;
    stepStarted_ = false;
    flushDue(pc);
    if (!queued_.empty() || frame < waitUntil_) return;
  }
}

// Where the hero is, in the terms of the data folder: the map file and the tile.
std::string Bot::where() const {
  const TilePos p = playerTile(*game);
  const uint16_t area = game->s.currentArea;
  // The area number is padded to two digits, so area 7 gives maps/area07.tmx.
  return "; the hero is in area " + std::to_string(area) + " (maps/area" + (area < 10 ? "0" : "") +
         std::to_string(area) + ".tmx) on tile " + std::to_string(p.x) + "," + std::to_string(p.y) +
         (game->s.fineX != 0 || game->s.fineY != 0 ? " (between tiles)" : "");
}

void Bot::fail(const Step& s, const std::string& why) const {
  // Always throws, so callers go on as if the tested condition holds; walkTo, for one,
  // dereferences its route right after this check.
  throw BotError(lineOf(s) + ": '" + describe(s) + "': " + why + where());
}

// Sends the key at once and writes the matching script line, such as "120 down Up", so the script
// follows what was really sent.
void Bot::emit(Pc& pc, const Event& e) {
  for (const uint8_t byte : keyBytes(e.key.code, !e.down)) pc.pushKeyByte(byte);
  script.push_back(std::to_string(frame_) + (e.down ? " down " : " up ") + e.key.name);
  // Only extended keys are tracked: the table is indexed by the make code alone, which an arrow
  // shares with a key of the numeric pad.
  if (e.key.code.extended) held_[e.key.code.make] = e.down;
}

// The key events of the running step that fall due now.
void Bot::flushDue(Pc& pc) {
  // Only the front is looked at, so events must be queued in rising time order. Events of the same
  // frame go out in the order they were queued.
  while (!queued_.empty() && queued_.front().first <= frame_) {
    emit(pc, queued_.front().second);
    queued_.pop_front();
  }
}

void Bot::tapLater(const Key& k, uint64_t delay) {
  queued_.push_back({frame_ + delay, {k, true}});
  queued_.push_back({frame_ + delay + 1, {k, false}});
}

// `count` taps of `k`, three frames apart, from `delay` on; `delay` ends after them.
void Bot::tapsLater(const Key& k, int count, uint64_t& delay) {
  // Two taps from delay 6 press at 6 and 9, release at 7 and 10, and leave `delay` at 12.
  for (int i = 0; i < count; ++i, delay += 3) tapLater(k, delay);
}

void Bot::releaseArrows(Pc& pc, uint8_t except) {
  // Releases go out at once, not through the queue, and only for arrows recorded as held, so
  // repeated calls send nothing more. `except` is the make code of the arrow to keep down.
  for (const char* name : Arrows) {
    const Key k = keyNamed(name);
    if (k.code.make != except && held_[k.code.make]) emit(pc, {k, false});
  }
}

// The frame about to be shown has the message box of messages, answers, questions and
// the inventory: its white outline all round.
bool Bot::messageBoxShown() const {
  const Frame& f = game->backBuffer;
  const auto white = [&](int x, int y) { return f[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] == 255; };
  // The top and bottom edges, corners included; the loop after it checks the sides between them.
  // One pixel that is not 255 is enough to say no box is shown.
  for (int x = 4; x <= 317; ++x) {
    if (!white(x, 134) || !white(x, 183)) return false;
  }
  for (int y = 135; y <= 182; ++y) {
    if (!white(4, y) || !white(317, y)) return false;
  }
  return true;
}

bool Bot::runStep(Pc& pc, const Step& s) {
  // Each function returns true when its step is done and false to be called again on a later
  // retrace. `key` and `space` share one function, which tells them apart by the verb.
  static const std::map<std::string, Verb> Verbs{
      {"name", &Bot::name}, {"wait", &Bot::wait},     {"key", &Bot::key},  {"space", &Bot::key}, {"act", &Bot::act},
      {"face", &Bot::face}, {"menu", &Bot::menu},     {"bye", &Bot::bye},  {"sail", &Bot::sail}, {"moor", &Bot::moor},
      {"item", &Bot::item}, {"expect", &Bot::expect}, {"walk", &Bot::walk}};
  const auto verb = Verbs.find(s.verb);
  if (verb == Verbs.end()) throw BotError(lineOf(s) + ": unknown step '" + s.verb + "'");
  return (this->*verb->second)(pc, s);
}

bool Bot::name(Pc&, const Step& s) {
  // `d` is the delay of the next key, two frames per character. "AB" presses A at 0, B at 2 and
  // Enter at 4, and the next step may start at 10.
  uint64_t d = 0;
  for (const char c : s.text) {
    const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    if (c != ' ' && !letter) throw BotError(lineOf(s) + ": cannot type '" + std::string(1, c) + "'");
    tapLater(keyNamed(c == ' ' ? "Space" : std::string(1, static_cast<char>(std::toupper(c)))), d);
    d += 2;
  }
  tapLater(keyNamed("Enter"), d);
  waitUntil_ = frame_ + d + 6;
  return true;
}

bool Bot::wait(Pc&, const Step& s) {
  waitUntil_ = frame_ + std::stoull(s.args.at(0));
  return true;
}

// `key NAME` taps a key; `space` taps Space to close what is shown.
bool Bot::key(Pc&, const Step& s) {
  if (s.verb == "space" && !messageBoxShown()) fail(s, "no message or answer to close");
  const std::string name = s.verb == "space" ? "Space" : s.args.at(0);
  // Tested here first so that the error names the route line, which keyNamed does not know.
  if (!keyByName(name)) throw BotError(lineOf(s) + ": unknown key '" + name + "'");
  tapLater(keyNamed(name), 0);
  waitUntil_ = frame_ + 6;
  return true;
}

bool Bot::act(Pc&, const Step&) {
  // No key is pressed during a fade; the step is tried again on the next retrace, within its
  // budget.
  if (game->s.fadeActive == 1) return false;
  tapLater(keyNamed("Space"), 0);
  waitUntil_ = frame_ + 8;
  return true;
}

bool Bot::face(Pc&, const Step& s) {
  turn(s, s.args.at(0));
  return true;
}

bool Bot::menu(Pc&, const Step& s) {
  chooseLine(s, std::stoi(s.args.at(0)));
  return true;
}

bool Bot::item(Pc&, const Step& s) {
  const int item = std::stoi(s.args.at(0));
  if (!game->owns(static_cast<uint8_t>(item))) throw BotError(lineOf(s) + ": item not owned");
  int index = 0;
  for (int k = 1; k < item; ++k) index += game->owns(static_cast<uint8_t>(k)) ? 1 : 0;
  tapLater(keyNamed("I"), 0);
  uint64_t d = 6;
  tapsLater(keyNamed("Down"), index, d);
  tapLater(keyNamed("Space"), d + 1);
  waitUntil_ = frame_ + d + 10;
  return true;
}

bool Bot::walk(Pc& pc, const Step& s) {
  return walkTo(pc, s, static_cast<uint16_t>(std::stoi(s.args.at(0))), static_cast<uint16_t>(std::stoi(s.args.at(1))));
}

void Bot::turn(const Step& s, const std::string& direction) {
  static const std::map<std::string, std::string> arrows = {
      {"up", "Up"}, {"down", "Down"}, {"left", "Left"}, {"right", "Right"}};
  const auto arrow = arrows.find(direction);
  if (arrow == arrows.end()) fail(s, "no such direction");
  const Key k = keyNamed(arrow->second);
  // Pressed and released within one retrace: the facing turns, the hero stays.
  queued_.push_back({frame_, {k, true}});
  // Both events carry the same frame, so the queue's order alone keeps the press before the
  // release.
  queued_.push_back({frame_, {k, false}});
  waitUntil_ = frame_ + 2;
}

// Moves the conversation's highlight to `line` and confirms it.
void Bot::chooseLine(const Step& s, int line) {
  const GameState& st = game->s;
  if (line < 0 || line > 3) fail(s, "the questions are lines 0 to 3");
  if (st.menuShown != 1 || !messageBoxShown()) fail(s, "no conversation's questions are shown");
  const int now = st.menuLine;
  uint64_t d = 0;
  tapsLater(keyNamed(line > now ? "Down" : "Up"), std::abs(line - now), d);
  tapLater(keyNamed("Space"), d + 1);
  waitUntil_ = frame_ + d + 10;
}

bool Bot::bye(Pc&, const Step& s) {
  // Each call runs one stage, and the wait set by a stage holds off the next call until the game
  // has had time to react.
  switch (phase_++) {
    case 0: chooseLine(s, 3); return false;
    case 1:
      // On the world map without the engine, the Space that opened the conversation
      // goes on to the ship, which asks for its engine once the conversation is over.
      if (game->s.currentArea == 0 && !game->owns(EngineItem) && messageBoxShown()) {
        tapLater(keyNamed("Space"), 0);
        waitUntil_ = frame_ + 6;
      }
      return false;
    default:
      if (messageBoxShown()) fail(s, "the conversation did not end");
      return true;
  }
}

bool Bot::sail(Pc& pc, const Step& s) {
  const GameState& st = game->s;
  if (st.currentArea != 0) fail(s, "the ship is on the world map");
  if (phase_ == 0) {
    // Already aboard, the walk to the ship and the boarding key are skipped.
    if (st.onShip == 1) {
      phase_ = 2;
    } else {
      if (!walkTo(pc, s, st.shipX, st.shipY)) return false;
      phase_ = 1;
    }
  }
  // Reached in the same call that ends the walk, or again later if a fade is running. Space is
  // sent once, and `onShip` is checked only after the wait.
  if (phase_ == 1) {
    if (st.fadeActive == 1) return false;
    tapLater(keyNamed("Space"), 0);
    waitUntil_ = frame_ + 8;
    phase_ = 2;
    return false;
  }
  // Checked on every call of the sailing part, not just after boarding.
  if (st.onShip != 1) fail(s, game->owns(EngineItem) ? "could not board the ship" : "the ship has no engine");
  return walkTo(pc, s, static_cast<uint16_t>(std::stoi(s.args.at(0))), static_cast<uint16_t>(std::stoi(s.args.at(1))));
}

bool Bot::moor(Pc&, const Step& s) {
  const GameState& st = game->s;
  // Turn to the pier, press Space, then check that the hero has left the ship; the waits set by
  // the first two stages separate them.
  switch (phase_++) {
    case 0:
      if (st.onShip != 1) fail(s, "not aboard the ship");
      if (s.args.at(0) != "left" && s.args.at(0) != "right") fail(s, "the pier is on the left or the right");
      turn(s, s.args.at(0));
      return false;
    case 1:
      tapLater(keyNamed("Space"), 0);
      waitUntil_ = frame_ + 8;
      return false;
    default:
      if (st.onShip != 0) fail(s, "no pier on that side");
      return true;
  }
}

bool Bot::expect(Pc&, const Step& s) {
  const std::string& field = s.args.at(0);
  const GameState& st = game->s;
  const TilePos p = playerTile(*game);
  // `item` takes the item number before the wanted value, as in "item 5 1" for owned; the other
  // fields have the value second, as in "area 3".
  const long wanted = std::stol(s.args.at(field == "item" ? 2 : 1));
  const std::map<std::string, long> fields{
      {"area", st.currentArea},   {"x", p.x}, {"y", p.y}, {"onShip", st.onShip}, {"health", st.health},
      {"maxHealth", st.maxHealth}};
  long actual = 0;
  if (field == "item") {
    actual = game->owns(static_cast<uint8_t>(std::stoi(s.args.at(1)))) ? 1 : 0;
  } else if (const auto it = fields.find(field); it != fields.end()) {
    actual = it->second;
  } else {
    throw BotError(lineOf(s) + ": unknown field '" + field + "'");
  }
  if (actual != wanted) {
    throw BotError(lineOf(s) + ": '" + describe(s) + "' does not hold: " + field +
                   (field == "item" ? " " + s.args.at(1) : "") + " is " + std::to_string(actual) + where());
  }
  return true;
}

bool Bot::passable(uint16_t x, uint16_t y, uint16_t tx, uint16_t ty) const {
  const GameState& st = game->s;
  const uint8_t tile = game->map(x, y);
  if (tileBlocks(*game, tile)) return false;
  // The target is exempt from the exit test below, so a walk may end on an exit, but a blocking
  // tile is refused even as the target.
  if (x == tx && y == ty) return true;
  // Never step onto an exit on the way.
  for (size_t i = 0; i < st.exitCount; ++i) {
    if (st.exitList[i].x == x && st.exitList[i].y == y) return false;
  }
  return true;
}

// The next tile towards (tx, ty), by breadth-first search around the wrap seams.
std::optional<TilePos> Bot::nextTile(TilePos from, uint16_t tx, uint16_t ty) const {
  const uint16_t w = game->s.mapWidth, h = game->s.mapHeight;
  // For each tile, the index (y * width + x) of the tile it was reached from, or -1 while
  // unreached. The start points to itself so that it counts as reached.
  std::vector<int32_t> cameFrom(static_cast<size_t>(w) * h, -1);
  std::deque<uint32_t> queue{static_cast<uint32_t>(from.y) * w + from.x};
  cameFrom[queue.front()] = static_cast<int32_t>(queue.front());
  const uint32_t target = static_cast<uint32_t>(ty) * w + tx;
  while (!queue.empty() && cameFrom[target] < 0) {
    const uint32_t c = queue.front();
    queue.pop_front();
    const uint16_t x = static_cast<uint16_t>(c % w), y = static_cast<uint16_t>(c / w);
    // Adding the width before subtracting 1 keeps the left neighbour in range: at x = 0 on a map
    // 64 wide it is 63. The order right, left, down, up decides between equally short ways.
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
  // Follows the path back from the target and stops at the tile reached directly from the start,
  // which is the first one to walk to.
  while (static_cast<uint32_t>(cameFrom[c]) != static_cast<uint32_t>(from.y) * w + from.x)
    c = static_cast<uint32_t>(cameFrom[c]);
  return TilePos{static_cast<uint16_t>(c % w), static_cast<uint16_t>(c / w)};
}

bool Bot::walkTo(Pc& pc, const Step& s, uint16_t tx, uint16_t ty) {
  const GameState& st = game->s;
  // With the arrows released, the hero does not walk on by a held key when the fade ends.
  if (st.fadeActive == 1) {
    releaseArrows(pc);
    return false;
  }
  // The target was an exit: the walk ends in the area it led to.
  if (st.currentArea != stepArea_) {
    releaseArrows(pc);
    return true;
  }
  // Tested only after the area check, because once an exit has been taken the target's coordinates
  // belong to the map left behind.
  if (tx >= st.mapWidth || ty >= st.mapHeight) fail(s, "the tile lies outside the map");
  const TilePos p = playerTile(*game);
  const bool aligned = st.fineX == 0 && st.fineY == 0;
  if (aligned && p.x == tx && p.y == ty) {
    releaseArrows(pc);
    return true;
  }
  if (!aligned) return false;  // the held arrow carries the hero onto the next tile
  // The route is searched anew on each aligned tile, so nothing has to be remembered between
  // calls.
  const auto next = nextTile(p, tx, ty);
  if (!next) fail(s, "no way to tile " + std::to_string(tx) + "," + std::to_string(ty));
  const uint16_t w = st.mapWidth;
  // Compared with the wrap in mind: from x = 63 on a map 64 wide, a next tile at x = 0 is one step
  // to the right.
  const char* arrow = next->x == (p.x + 1) % w                         ? "Right"
                      : next->x == (p.x + w - 1) % w && next->x != p.x ? "Left"
                      : next->y == (p.y + 1) % st.mapHeight            ? "Down"
                                                                       : "Up";
  const Key k = keyNamed(arrow);
  // The other arrows are let go before the new one is pressed, so one direction is held at a time.
  // On a straight stretch the arrow stays down and no further event is sent.
  releaseArrows(pc, k.code.make);
  if (!held_[k.code.make]) emit(pc, {k, true});
  return false;
}

}  // namespace isles::bot
