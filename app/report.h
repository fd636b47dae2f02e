#pragma once
// The run's timeline (--report FILE): what happened when, for a person tuning the game's pacing. It listens to the
// events the game already raises (an unlock zone's purchase, the staff and manager upgrades, a hire, the tutorial's
// start and finish) and samples the shop's figures each game second, and at the end writes
//   FILE        JSON (below), for scripts and tests
//   FILE.html   one self-contained page (no scripts, no fonts or files from elsewhere) with two inline SVG charts:
//               money over game time with the unlocks and upgrades marked, and customers served (and lost to
//               their patience) per game minute.
// The JSON, version 1 (times are game seconds since the run's start):
//   { "version": 1, "seed": N, "gameSeconds": T, "frames": N,
//     "unlocks":  [ {"time": T, "item": "<inventory item id>"} ],
//     "upgrades": [ {"time": T, "upgrade": "worker speed", "shop": N} ],   // shop only for the shop's own staff
//     "hires":    [ {"time": T, "shop": N} ],
//     "tutorial": [ {"time": T, "step": "start" | "finish", "id": "<hint id>"} ],
//     "money":    [ [T, money], ... ],             // each game second and at the end
//     "minutes":  [ {"minute": M, "money": N, "served": N, "lostToPatience": N} ],
//     "firstSale": T | null,        // the sample at which the first customer had been served
//     "floorComplete": T | null }   // the sample from which no unlock zone is left for sale
// A minute row holds the money at its end, the customers served during it and the customers who gave up waiting
// at a stand during it (their patience ran out with no goods); the last row may be a part minute (of a second or
// more). A customer lost counts in the minute of the game time it gave up in; the served count is the counters'
// total as sampled (at most a sample late).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/event.h"

namespace engine {
class World;
}

namespace app {

class RunReport {
 public:
  // Listens from now on; time comes from the world's clock.
  RunReport(engine::World& world, uint64_t seed);
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // After each step of the world: samples the figures when a game second has passed.
  void AfterStep();
  // The last sample, then FILE and FILE.html. False with `error` naming the file that could not be written.
  bool Write(const std::filesystem::path& file, std::string& error);

  std::string Json() const;
  std::string Html() const;

  // How often money is sampled (game seconds, > 0): often enough for the chart to show each collection's step,
  // rarely enough that a long run's file stays small (45 minutes: 2700 points).
  static constexpr double kSampleSeconds = 1.0;

 private:
  struct Mark {
    double time;
    std::string kind;  // "unlock", "upgrade", "hire", "tutorial"
    std::string what;
    int shop = -1;
  };
  struct Minute {
    int minute;
    long long money;
    int served;
  };
  void Sample(bool force);
  // The run went on past its last whole minute by a sample's time or more (a run that ends a frame after a
  // minute has no part minute).
  bool PartMinute() const;
  void AddMark(std::string kind, std::string what, int shop = -1);
  // Customers lost to patience in the run's minute `index` (0 = the first), 0 for a minute with none.
  int LostIn(size_t index) const { return index < lostByMinute_.size() ? lostByMinute_[index] : 0; }

  engine::World& world_;
  uint64_t seed_;
  std::vector<engine::Subscription> subs_;
  std::vector<Mark> marks_;
  std::vector<std::pair<double, long long>> money_;
  std::vector<Minute> minutes_;
  double nextSample_ = 0.0;
  int servedAtMinuteStart_ = 0;
  int lastServed_ = 0;
  std::vector<int> lostByMinute_;  // customers lost to patience per minute of game time, from the first
  double gameSeconds_ = 0.0;
  uint64_t frames_ = 0;
  double firstSale_ = -1.0;      // below 0: none yet
  double floorComplete_ = -1.0;  // below 0: something is still for sale
};

}  // namespace app
