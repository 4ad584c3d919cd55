// SPDX-License-Identifier: MIT
// The files and folders a run is given, checked before anything runs (before a window
// opens): a settings file or a save folder that is not there, and an output that could not
// be written (a folder, a FIFO, in a folder that is missing or not writable), are refused
// at once, with the path, rather than noticed at the end of a long run or silently passed
// over.
#pragma once

#include <optional>
#include <string>

#include "host/native/run.h"

namespace isles {

// The one line refusing the first path of `options` that cannot be used, or nullopt.
std::optional<std::string> refusedPath(const RunOptions& options);

}  // namespace isles
