#include "app/session.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "app/autoplay/autoplay.h"
#include "app/replay.h"
#include "app/report.h"
#include "engine/core/assets.h"
#include "engine/core/random.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage_thread.h"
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

// Feeds the calls a record's frame got during its step, in the world's input phase where the bot made them.
class ReplayFeed final : public engine::Subsystem {
 public:
  explicit ReplayFeed(Replayer& r) : replayer_(r) {}
  void OnInput(engine::World& world) override {
    replayer_.FeedStepCalls();
    autoplay::RouteLateInput(world);  // the bot's taps were routed as it made them
  }

 private:
  Replayer& replayer_;
};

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
  report_.reset();
  if (replayFeed_ && world_) world_->RemoveSubsystem(replayFeed_.get());
  replayFeed_.reset();
  bot_.reset();
  recorder_.reset();
  replayer_.reset();
  world_.reset();
  frontend_.reset();
  // What the run handed over is written before the session goes (bounded): nothing acknowledged is lost, and the
  // store and the save file are left as the next start reads them.
  Flush();
  if (engine::Preferences::IsOpen()) engine::Preferences::Instance().Checkpoint();  // the close syncs nothing then
  engine::StorageThread::Stop(engine::kStorageFlushLimit);
}

std::unique_ptr<Session> Session::Open(const Options& o, std::string& error, int& exitStatus) {
  std::unique_ptr<Session> s(new Session(o));
  // From here on preference commits and save file writes leave the frame: the storage thread writes them.
  engine::StorageThread::Start();
  platform::FrontendConfig config;
  config.width = o.windowWidth;
  config.height = o.windowHeight;
  std::shared_ptr<const HashingSource> hashed;
  if (!o.replay.empty()) {
    std::optional<Record> record = ReadRecord(o.replay, error);
    if (record) error = CheckRecordData(*record, o.replay);
    if (!record || !error.empty()) {
      exitStatus = 2;
      return nullptr;
    }
    engine::Random::Seed(record->seed);
    config.width = record->screenWidth;
    config.height = record->screenHeight;
    s->replayer_ = std::make_unique<Replayer>(std::move(*record));
  } else if (!o.record.empty()) {
    // Every shipped file the run reads from here on goes into the record's data checksum.
    auto source = engine::Assets::Source();
    if (source) {
      hashed = std::make_shared<HashingSource>(source);
      engine::Assets::SetSource(hashed);
    }
    s->recorder_ = std::make_unique<Recorder>(o.record, o.seed, config.width, config.height, hashed);
  }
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
  if (!o.report.empty()) s->report_ = std::make_unique<RunReport>(*s->world_, s->replayer_ ? s->replayer_->record().seed : o.seed);
  // Runs on a fixed clock, driven by the bot, recorded or replayed are scripted (tests, benchmarks, bug reports):
  // they start in the game itself, so that a replay meets the frames its record was made on.
  if (o.headless || o.autoplay || o.fixedDt || o.skipLoading || !o.record.empty() || !o.replay.empty())
    level::StartGame(*s->world_);
  else
    level::StartWithLoadingScene(*s->world_);
  if (o.autoplay) {
    s->bot_ = std::make_unique<autoplay::Driver>(*s->world_);
    if (o.botSkill) s->bot_->brain().skill = float(*o.botSkill);
    s->bot_->brain().followHints = o.autoplayHints;
    s->bot_->brain().Seed(o.seed);
  }
  if (s->replayer_) {
    s->replayFeed_ = std::make_unique<ReplayFeed>(*s->replayer_);
    s->world_->AddSubsystem(s->replayFeed_.get());
  }
  s->start_ = s->last_ = Clock::now();
  return s;
}

bool Session::Frame() {
  if (over_) return false;
  engine::World& world = *world_;
  if (recorder_) recorder_->BeginFrame();
  if (StopRequested() || (options_.seconds && world.clock().time + 1e-6 >= *options_.seconds) ||
      (replayer_ && replayer_->AtEnd()) || !frontend_->BeginFrame(world) || StopRequested()) {
    if (recorder_) recorder_->Discard();
    over_ = true;
    return false;
  }
  if (replayer_ && !frontend_->paused()) return ReplayFrame();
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
#if !defined(__EMSCRIPTEN__)  // in a page the browser's animation frames pace the loop; a wait there would spin
    std::this_thread::sleep_until(last_ + std::chrono::duration<double>(1.0 / fps));
#else
    (void)fps;
#endif
    const auto now = Clock::now();
    dt = std::min(std::chrono::duration<double>(now - last_).count(), kMaxRealDt);
    last_ = now;
  }
  if (recorder_) recorder_->Step(float(dt));
  world.Step(float(dt));
  if (report_) report_->AfterStep();
  frontend_->EndFrame(world);
  engine::Preferences::Instance().Tick(std::chrono::duration<double>(Clock::now() - start_).count());
  return true;
}

bool Session::ReplayFrame() {
  engine::World& world = *world_;
  const RecordedFrame& f = replayer_->Begin([this](platform::AppEvent e) { OnAppEvent(e); });
  if (!f.steps) {
    frontend_->EndFrame(world);
    return true;
  }
  if (!options_.headless) {
    // On screen, at the pace it was played.
    std::this_thread::sleep_until(last_ + std::chrono::duration<double>(f.dt));
    last_ = Clock::now();
  }
  world.Step(f.dt);
  if (report_) report_->AfterStep();
  frontend_->EndFrame(world);
  engine::Preferences::Instance().Tick(std::chrono::duration<double>(Clock::now() - start_).count());
  return true;
}

bool Session::Finish(level::Summary& summary, std::string& error) {
  over_ = true;
  bool ok = frontend_->Finish(*world_, error);
  summary = level::Summarize(*world_);
  std::string why;
  if (recorder_ && !recorder_->Write(why)) {
    error = error.empty() ? why : error + "; " + why;
    ok = false;
  }
  if (report_ && !report_->Write(options_.report, why)) {
    error = error.empty() ? why : error + "; " + why;
    ok = false;
  }
  return ok;
}

void Session::OnAppEvent(platform::AppEvent e) {
  engine::Log::Info("app {}", platform::AppEventName(e));
  if (recorder_) recorder_->AppEvent(e);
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
  // The app may be killed now: the record so far goes to disk with the saves it belongs to.
  if (std::string why; recorder_ && !recorder_->Write(why)) engine::Log::Error("{}", why);
}

}  // namespace app
