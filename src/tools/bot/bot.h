// SPDX-License-Identifier: MIT
// The bot: a host that plays the game along a route, pressing the keys a player would, and
// keeps the input script of what it pressed. Each step must finish within its frame
// budget, or the bot stops and names the step and where the hero is.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "game/movement/movement.h"
#include "host/common/key_codes.h"
#include "pc/pc.h"
#include "tools/bot/route.h"

namespace isles::bot {

struct BotError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A key the bot presses, under the name the input script gives it.
struct Key {
  std::string name;
  KeyCode code;
};

class Bot : public Host {
 public:
  explicit Bot(std::vector<Step> steps) : steps_(std::move(steps)) {}

  Game* game = nullptr;
  std::vector<std::string> script;  // the input script of the run so far, one line each
  bool finished() const { return next_ >= steps_.size() && queued_.empty(); }

  void retrace(Pc& pc, uint64_t frame) override;

 private:
  struct Event {
    Key key;
    bool down;
  };
  using Verb = bool (Bot::*)(Pc& pc, const Step& s);

  static uint64_t budget(const Step& s) { return s.verb == "walk" || s.verb == "sail" ? 20000 : 4000; }
  std::string where() const;
  [[noreturn]] void fail(const Step& s, const std::string& why) const;

  void emit(Pc& pc, const Event& e);
  void flushDue(Pc& pc);
  void tapLater(const Key& k, uint64_t delay);
  void tapsLater(const Key& k, int count, uint64_t& delay);
  void releaseArrows(Pc& pc, uint8_t except = 0);
  bool messageBoxShown() const;

  // The steps; each returns true once it is done, false while it is under way.
  bool runStep(Pc& pc, const Step& s);
  bool name(Pc& pc, const Step& s);
  bool wait(Pc& pc, const Step& s);
  bool key(Pc& pc, const Step& s);
  bool act(Pc& pc, const Step& s);
  bool face(Pc& pc, const Step& s);
  bool menu(Pc& pc, const Step& s);
  bool bye(Pc& pc, const Step& s);
  bool sail(Pc& pc, const Step& s);
  bool moor(Pc& pc, const Step& s);
  bool item(Pc& pc, const Step& s);
  bool expect(Pc& pc, const Step& s);
  bool walk(Pc& pc, const Step& s);

  void turn(const Step& s, const std::string& direction);
  void chooseLine(const Step& s, int line);
  bool passable(uint16_t x, uint16_t y, uint16_t tx, uint16_t ty) const;
  std::optional<TilePos> nextTile(TilePos from, uint16_t tx, uint16_t ty) const;
  bool walkTo(Pc& pc, const Step& s, uint16_t tx, uint16_t ty);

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
  std::map<uint8_t, bool> held_;  // the arrows held, by make code
};

}  // namespace isles::bot
