#pragma once
// The command line of shopgame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  std::string dataDir;        // empty: the per-user default
  bool headless = false;      // no window, no audio
  std::optional<double> seconds;   // quit after this much game time (seconds, > 0)
  std::optional<double> fixedDt;   // advance the clock by exactly this per frame (seconds, 0 < dt <= 1)
  bool autoplay = false;      // the player bot drives the joystick
  uint64_t seed = 1;          // random seed
  std::string screenshot;     // PNG of the last frame
  int windowWidth = 540;      // pixels
  int windowHeight = 960;
  bool help = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText();

}  // namespace app
