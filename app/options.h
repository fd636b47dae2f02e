#pragma once
// The command line of shopgame. Every option that takes a value accepts both "--opt value" and "--opt=value".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The smallest and largest --fixed-dt (seconds). Below the minimum a run of any length would take millions of
// frames per game second, and steps that round to nothing stop the clock for good (1e-300 would hang); above the
// maximum the physics' fixed steps pile up fifty to a frame.
inline constexpr double kMinFixedDt = 0.0001;
inline constexpr double kMaxFixedDt = 1.0;

struct Options {
  std::string dataDir;        // empty: the per-user default
  bool headless = false;      // no window, no audio
  std::optional<double> seconds;   // quit after this much game time (seconds, > 0, finite)
  std::optional<double> fixedDt;   // advance the clock by exactly this per frame (seconds, kMinFixedDt..kMaxFixedDt)
  bool autoplay = false;      // the player bot drives the joystick
  bool autoplayHints = false; // the bot follows the tutorial's hints (--autoplay-hints; sets autoplay too)
  bool skipLoading = false;   // a window run goes straight to the game scene (headless, bot and fixed-clock runs always do)
  uint64_t seed = 1;          // random seed: any 64-bit value (a negative one is taken as its two's complement)
  bool seedGiven = false;     // --seed was on the command line
  std::string screenshot;     // PNG of the last frame
  int windowWidth = 540;      // pixels, 64..8192
  int windowHeight = 960;     // pixels, 64..8192
  bool verbose = false;       // info lines on the terminal too (they always go to shopgame.log)
  std::string record;         // write the run's input record here (app/replay.h)
  std::string replay;         // play this input record back instead of live input or the bot
  std::string report;         // write the run's timeline here as JSON, and a chart beside it as FILE.html
  // How well the bot plays, 0 (a distracted player: slow to react, wandering, idling) to 1 (a quick one); 1 when
  // not given. Only with --autoplay.
  std::optional<double> botSkill;
  bool help = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText();

}  // namespace app
