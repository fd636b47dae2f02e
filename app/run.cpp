#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "app/autoplay/autoplay.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "level/demo_scene.h"
#include "game/ui/window_controller.h"
#include "platform/frontend.h"

namespace app {

GameHooks& Hooks() {
  static GameHooks h;
  return h;
}

std::string FormatSummary(const Summary& s) {
  return fmt::format(
      "summary: game time {:.2f} s, frames {}, money {}, unlocked items {}, customers served {}, stands stocked {}/{}, "
      "goods on display {}",
      s.gameSeconds, s.frames, s.money, s.unlockedItems, s.customersServed, s.standsStocked, s.standsTotal,
      s.goodsOnDisplay);
}

int Run(const Options& o) {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<engine::DataDirLock> lock;  // held until the saves are flushed at the end
  try {
    if (!o.dataDir.empty()) engine::DataDir::Set(o.dataDir);
    std::string lockError;
    lock = engine::DataDirLock::Acquire(engine::DataDir::Get(), lockError);
    if (!lock) {
      std::fprintf(stderr, "shopgame: %s\n", lockError.c_str());
      return 2;
    }
    engine::Log::SetFile(engine::DataDir::Get() / "shopgame.log");
    engine::Random::Seed(o.seed);
    engine::Preferences::Instance();  // a broken preference store stops the game before anything is played
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shopgame: %s\n", e.what());
    return 1;
  }
  std::string frontError;
  int frontStatus = 1;
  // Escape (Android's back key) closes the top dialog first; only at the top level does it quit.
  platform::SetEscapeHandler([] { return Nubra::UI::WindowController::HandlesBackKey(); });
  std::unique_ptr<platform::Frontend> frontend = platform::Frontend::Open(
      {o.windowWidth, o.windowHeight, o.headless, o.screenshot}, frontError, frontStatus);
  if (!frontend) {
    std::fprintf(stderr, "shopgame: %s\n", frontError.c_str());
    return frontStatus;
  }

  int status = 0;
  Summary summary;
  {
    engine::World world;
    world.MakeCurrent();
    try {
      if (Hooks().setUp) Hooks().setUp(world, o);
      if (world.sceneName().empty()) {  // no game scene yet: the demo
        level::RegisterDemoScene();
        world.LoadScene(level::kDemoScene);
      }
      std::unique_ptr<autoplay::Driver> bot;  // the player bot steers the joystick (--autoplay)
      if (o.autoplay) bot = std::make_unique<autoplay::Driver>(world);
      const auto start = Clock::now();
      auto last = start;
      const double limit = o.seconds.value_or(-1.0);
      while (limit < 0 || world.clock().time + 1e-6 < limit) {
        if (!frontend->BeginFrame(world)) break;  // the window was closed, or Escape at the top level
        double dt;
        if (o.fixedDt) {
          dt = *o.fixedDt;
        } else {
          // Real time, paced to the target frame rate (60 when the game asks for nothing else).
          const int fps = world.clock().targetFrameRate > 0 ? world.clock().targetFrameRate : 60;
          const auto frameEnd = last + std::chrono::duration<double>(1.0 / fps);
          std::this_thread::sleep_until(frameEnd);
          const auto now = Clock::now();
          dt = std::min(std::chrono::duration<double>(now - last).count(), 0.1);
          last = now;
        }
        world.Step(float(dt));
        frontend->EndFrame(world);
        engine::Preferences::Instance().Tick(std::chrono::duration<double>(Clock::now() - start).count());
      }
      if (std::string err; !frontend->Finish(world, err)) {
        engine::Log::Error("shopgame: {}", err);
        status = 1;
      }
      summary.gameSeconds = world.clock().time;
      summary.frames = world.clock().frameCount;
      if (Hooks().summarize) Hooks().summarize(world, summary);
      if (Hooks().tearDown) Hooks().tearDown(world);
    } catch (const std::exception& e) {
      engine::Log::Error("shopgame: {}", e.what());
      status = 1;
    }
  }
  try {
    engine::Preferences::Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shopgame: %s\n", e.what());
    status = 1;
  }
  std::printf("%s\n", FormatSummary(summary).c_str());
  std::fflush(stdout);
  engine::Log::Flush();
  return status;
}

}  // namespace app
