#pragma once
// One run of the game on an open frontend: the world with the game scene, the frame loop's pacing, and the app's
// lifecycle (the clock stands still while the app is paused; preferences and the save file are flushed whenever
// the app may be killed). While a session is open the storage thread runs: the frames hand commits and saves over
// and never wait on the disk; the lifecycle flushes, and the session's end, wait for them (at most
// engine::kStorageFlushLimit each). Run (run.h) drives it to the end; tests drive it frame by frame.
#include <chrono>
#include <memory>
#include <string>

#include "app/options.h"
#include "level/summary.h"

namespace engine {
class World;
class Subsystem;
}
namespace platform {
class Frontend;
enum class AppEvent;
}
namespace app {

namespace autoplay {
class Driver;
}
class Recorder;
class Replayer;
class RunReport;

class Session {
 public:
  // Opens the frontend (a window, or nothing with --headless) and loads the game scene. Null with `error` and
  // the exit status when the frontend cannot open (see platform::Frontend::Open), and with status 2 when the
  // --replay record is unreadable or was made with other game data. With --replay the record's seed reseeds
  // engine::Random and its screen size is the window's. Throws what the scene throws
  // (engine::DataError for malformed data) with the frontend already open.
  static std::unique_ptr<Session> Open(const Options& options, std::string& error, int& exitStatus);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One frame: events, then (unless paused) one step of the world, drawing and the preferences' tick. False once
  // the run is over: the window closed, Escape at the top level, the --seconds limit, a stop request, or the
  // system ending the app. Call nothing but Finish after that.
  bool Frame();
  // The screenshot of the last frame, the summary's figures, the --record file and the --report files. False
  // with `error` when one of them could not be written.
  bool Finish(level::Summary& summary, std::string& error);

  engine::World& world() { return *world_; }
  platform::Frontend& frontend() { return *frontend_; }
  // How often the lifecycle flushed the preferences and the save file (pause, low memory, terminating).
  int flushes() const { return flushes_; }

 private:
  explicit Session(const Options& options);
  void OnAppEvent(platform::AppEvent event);
  // One frame of a --replay: the record's dt and input instead of the clock's and the player's.
  bool ReplayFrame();
  // Commits the preferences, waits for what the storage thread holds and retries a save file write that failed;
  // failures are logged, never thrown (the app may be on its way out).
  void Flush();

  Options options_;
  std::unique_ptr<platform::Frontend> frontend_;
  std::unique_ptr<engine::World> world_;  // after the frontend, so that it goes first
  std::unique_ptr<autoplay::Driver> bot_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Replayer> replayer_;  // its place in the world's input phase is the bot's
  std::unique_ptr<RunReport> report_;
  std::unique_ptr<engine::Subsystem> replayFeed_;
  std::chrono::steady_clock::time_point start_, last_;
  bool over_ = false;
  int flushes_ = 0;
};

// Ends the current run at its next frame like a window close: the summary line, the screenshot and the flushed
// saves all still come. Safe to call from a signal handler.
void RequestStop();
bool StopRequested();
// SIGINT and SIGTERM call RequestStop; a second one ends the program at once, as the signal normally would.
void InstallStopSignals();

}  // namespace app
