// SPDX-License-Identifier: MIT
// The signals that ask the program to end: SIGINT (Ctrl+C), SIGTERM (the system or a
// window manager ending it) and SIGHUP (its terminal closed). Caught, they end the run at
// the next retrace as a closed window ends it: the exit text, and every file asked for
// written. A second one of a kind ends the program at once, as an uncaught one does.
#pragma once

namespace isles {

// Catches them, but for one the program was started with ignored (nohup, or Ctrl+C for a
// job in the background): that stays ignored.
void catchStopSignals();
// Whether one has come.
bool stopSignalled();

}  // namespace isles
