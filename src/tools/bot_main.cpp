// SPDX-License-Identifier: MIT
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
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "data/data_blocks.h"
#include "data/pack/packer.h"
#include "game/game.h"
#include "game/shell/shell.h"
#include "pc/pc.h"
#include "tools/bot/bot.h"
#include "tools/bot/route.h"

int main(int argc, char** argv) {
  using namespace isles;
  using namespace isles::bot;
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
