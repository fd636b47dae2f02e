#pragma once
// The program after its command line: finds the data, opens the log, the saves and the preferences, plays one
// session to its end and prints the summary line. Returns the process exit status (0 done, 1 the game failed,
// 2 bad input: an unusable --screenshot path, SHOPGAME_DATA not a folder, no window to be had).
#include "app/options.h"

namespace app {

int Run(const Options& options);

}  // namespace app
