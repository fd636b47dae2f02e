#include "app/session.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "app/autoplay/autoplay.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "game/core/data_manager.h"
#include "game/ui/pause_panel.h"
#include "game/ui/window_controller.h"
#include "level/game_scene.h"
#include "level/loading_scene.h"
#include "platform/frontend.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// A real-time frame never advances the clock by more than this (seconds): after a stall (a debugger, a slow
// disk) the game catches up in one ordinary frame rather than jumping.
constexpr double kMaxRealDt = 0.1;

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int sig) {
  g_stop = 1;
  signal(sig, SIG_DFL);  // the next one ends the program, for a run that does not stop by itself
}

}  // namespace

void RequestStop() { g_stop = 1; }
bool StopRequested() { return g_stop != 0; }

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a sleeping frame wakes at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

Session::Session(const Options& options) : options_(options) {}

Session::~Session() {
  bot_.reset();
  world_.reset();
  frontend_.reset();
}

std::unique_ptr<Session> Session::Open(const Options& o, std::string& error, int& exitStatus) {
  std::unique_ptr<Session> s(new Session(o));
  platform::FrontendConfig config;
  config.width = o.windowWidth;
  config.height = o.windowHeight;
  config.headless = o.headless;
  config.screenshot = o.screenshot;
  Session* self = s.get();
  config.onAppEvent = [self](platform::AppEvent e) { self->OnAppEvent(e); };
  // Escape (Android's back key) closes the top dialog first; only at the top level does it quit.
  platform::SetEscapeHandler([] { return Nubra::UI::WindowController::HandlesBackKey(); });
  s->frontend_ = platform::Frontend::Open(config, error, exitStatus);
  if (!s->frontend_) return nullptr;
  s->world_ = std::make_unique<engine::World>();
  s->world_->MakeCurrent();
  // Runs on a fixed clock or driven by the bot are scripted (tests, benchmarks): they start in the game itself.
  if (o.headless || o.autoplay || o.fixedDt || o.skipLoading)
    level::StartGame(*s->world_);
  else
    level::StartWithLoadingScene(*s->world_);
  if (o.autoplay) s->bot_ = std::make_unique<autoplay::Driver>(*s->world_);
  s->start_ = s->last_ = Clock::now();
  return s;
}

bool Session::Frame() {
  if (over_) return false;
  engine::World& world = *world_;
  if (StopRequested() || (options_.seconds && world.clock().time + 1e-6 >= *options_.seconds) ||
      !frontend_->BeginFrame(world) || StopRequested()) {
    over_ = true;
    return false;
  }
  if (frontend_->paused()) {
    // The clock stands still; real time spent here is not game time when the app comes back.
    frontend_->EndFrame(world);
    last_ = Clock::now();
    return true;
  }
  double dt;
  if (options_.fixedDt) {
    dt = *options_.fixedDt;
  } else {
    // Real time, paced to the target frame rate (60 when the game asks for nothing else).
    const int fps = world.clock().targetFrameRate > 0 ? world.clock().targetFrameRate : 60;
    std::this_thread::sleep_until(last_ + std::chrono::duration<double>(1.0 / fps));
    const auto now = Clock::now();
    dt = std::min(std::chrono::duration<double>(now - last_).count(), kMaxRealDt);
    last_ = now;
  }
  world.Step(float(dt));
  frontend_->EndFrame(world);
  engine::Preferences::Instance().Tick(std::chrono::duration<double>(Clock::now() - start_).count());
  return true;
}

bool Session::Finish(level::Summary& summary, std::string& error) {
  over_ = true;
  const bool shot = frontend_->Finish(*world_, error);
  summary = level::Summarize(*world_);
  return shot;
}

void Session::OnAppEvent(platform::AppEvent e) {
  engine::Log::Info("app {}", platform::AppEventName(e));
  switch (e) {
    case platform::AppEvent::Paused:
      if (world_) Tovaro::UI::PausePanel::OnAppPaused(*world_, true);  // the paused card, and the clock held
      Flush();
      break;
    case platform::AppEvent::LowMemory:
    case platform::AppEvent::Terminating:
      Flush();
      break;
    case platform::AppEvent::Resumed:
      if (world_) Tovaro::UI::PausePanel::OnAppPaused(*world_, false);
      last_ = Clock::now();
      break;
  }
}

void Session::Flush() {
  ++flushes_;
  try {
    if (engine::Preferences::IsOpen()) engine::Preferences::Instance().Flush();
  } catch (const std::exception& e) {
    engine::Log::Error("the preferences could not be saved: {}", e.what());
  }
  try {
    DataManager::Flush();
  } catch (const std::exception& e) {
    engine::Log::Error("the game could not be saved: {}", e.what());
  }
}

}  // namespace app
