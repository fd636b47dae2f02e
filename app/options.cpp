#include "app/options.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace app {

namespace {
bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  size_t used = 0;
  try {
    out = std::stod(s, &used);
  } catch (...) {
    return false;
  }
  return used == s.size() && std::isfinite(out);
}
bool ParseU64(const std::string& s, uint64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

std::string HelpText() {
  return
      "Usage: shopgame [options]\n"
      "  --data-dir DIR     where saves, preferences, logs and analytics live\n"
      "                     (default: $XDG_DATA_HOME/shopgame or ~/.local/share/shopgame)\n"
      "  --headless         no window and no audio\n"
      "  --seconds S        quit after S seconds of game time\n"
      "  --fixed-dt DT      advance the clock by exactly DT seconds per frame (repeatable runs)\n"
      "  --autoplay         the built-in player bot drives the joystick\n"
      "  --seed N           random seed (default 1)\n"
      "  --screenshot FILE  write the last frame as a PNG\n"
      "  --window WxH       window size in pixels (default 540x960)\n"
      "  --help             this text\n";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  auto need = [&](size_t& i, const std::string& flag) -> const std::string* {
    if (i + 1 >= args.size()) {
      r.error = fmt::format("{} needs a value", flag);
      return nullptr;
    }
    return &args[++i];
  };
  for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--data-dir") {
      if (auto* v = need(i, a)) {
        if (v->empty()) r.error = "--data-dir needs a directory";
        o.dataDir = *v;
      }
    } else if (a == "--seconds") {
      if (auto* v = need(i, a)) {
        double d;
        if (!ParseDouble(*v, d) || d <= 0) r.error = fmt::format("--seconds: '{}' is not a positive number", *v);
        else o.seconds = d;
      }
    } else if (a == "--fixed-dt") {
      if (auto* v = need(i, a)) {
        double d;
        if (!ParseDouble(*v, d) || d <= 0 || d > 1)
          r.error = fmt::format("--fixed-dt: '{}' is not a number of seconds in (0, 1]", *v);
        else o.fixedDt = d;
      }
    } else if (a == "--seed") {
      if (auto* v = need(i, a)) {
        uint64_t n;
        if (!ParseU64(*v, n)) r.error = fmt::format("--seed: '{}' is not a whole number", *v);
        else o.seed = n;
      }
    } else if (a == "--screenshot") {
      if (auto* v = need(i, a)) {
        if (v->empty()) r.error = "--screenshot needs a file name";
        o.screenshot = *v;
      }
    } else if (a == "--window") {
      if (auto* v = need(i, a)) {
        auto x = v->find('x');
        uint64_t w = 0, h = 0;
        if (x == std::string::npos || !ParseU64(v->substr(0, x), w) || !ParseU64(v->substr(x + 1), h) || w < 64 ||
            h < 64 || w > 8192 || h > 8192)
          r.error = fmt::format("--window: '{}' is not WIDTHxHEIGHT (64..8192 pixels each)", *v);
        else {
          o.windowWidth = int(w);
          o.windowHeight = int(h);
        }
      }
    } else {
      r.error = fmt::format("unknown option '{}' (see --help)", a);
    }
  }
  return r;
}

}  // namespace app
