#pragma once
// One run of the game on an open frontend: the world with the game scene, the frame loop's pacing, and the app's
// lifecycle (the clock stands still while the app is paused; preferences and the save file are flushed whenever
// the app may be killed). Run (run.h) drives it to the end; tests drive it frame by frame.
#include <chrono>
#include <memory>
#include <string>

#include "app/options.h"
#include "level/summary.h"

namespace engine {
class World;
}
namespace platform {
class Frontend;
enum class AppEvent;
}
namespace app {

namespace autoplay {
class Driver;
}

class Session {
 public:
  // Opens the frontend (a window, or nothing with --headless) and loads the game scene. Null with `error` and
  // the exit status when the frontend cannot open (see platform::Frontend::Open). Throws what the scene throws
  // (engine::DataError for malformed data) with the frontend already open.
  static std::unique_ptr<Session> Open(const Options& options, std::string& error, int& exitStatus);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One frame: events, then (unless paused) one step of the world, drawing and the preferences' tick. False once
  // the run is over: the window closed, Escape at the top level, the --seconds limit, a stop request, or the
  // system ending the app. Call nothing but Finish after that.
  bool Frame();
  // The screenshot of the last frame and the summary's figures. False with `error` when the screenshot failed.
  bool Finish(level::Summary& summary, std::string& error);

  engine::World& world() { return *world_; }
  platform::Frontend& frontend() { return *frontend_; }
  // How often the lifecycle flushed the preferences and the save file (pause, low memory, terminating).
  int flushes() const { return flushes_; }

 private:
  explicit Session(const Options& options);
  void OnAppEvent(platform::AppEvent event);
  // Commits the preferences and retries a save file write that failed; failures are logged, never thrown (the
  // app may be on its way out).
  void Flush();

  Options options_;
  std::unique_ptr<platform::Frontend> frontend_;
  std::unique_ptr<engine::World> world_;  // after the frontend, so that it goes first
  std::unique_ptr<autoplay::Driver> bot_;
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
