// The frontend of the browser page: the canvas's WebGL 2 context through SDL (the same GL renderer and SDL input
// as the desktop), the page's visibility as the app's lifecycle, and the saves copied into IndexedDB whenever the
// game may be going away. --headless runs draw nothing, as on the desktop.
#include <SDL.h>
#include <emscripten.h>

#include <chrono>

#include <fmt/format.h>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "platform/frontend.h"
#include "platform/frontend_common.h"
#include "platform/gl/gl_util.h"
#include "platform/gl/gl_window.h"
#include "platform/gl/renderer.h"
#include "platform/sdl_input.h"
#include "platform/web/page.h"
#include "platform/web/web_audio.h"

namespace platform {

namespace {

// Taken while the module starts (static initialisation), as close to the page's start as our code gets.
const std::chrono::steady_clock::time_point g_loaded = std::chrono::steady_clock::now();

// How often the saves are copied into IndexedDB while the game plays (seconds of real time, > 0). The copy
// writes only the files that changed; a page can be closed without a visibility change (a crash of the tab),
// and this bounds what such a close loses.
constexpr double kSyncEverySeconds = 5.0;

// Tells the page's script (and a test driving it) what the game did: window.shopgameFrames counts drawn frames,
// window.shopgameFirstFrameMs is the first one's time since the navigation began (performance.now()),
// window.shopgameSaved turns true after each copy of the saves into IndexedDB ends, window.shopgamePaused follows
// the pause.
EM_JS(void, shopgame_web_frame_drawn, (int n), {
  if (n === 1) window.shopgameFirstFrameMs = performance.now();
  window.shopgameFrames = n;
});
EM_JS(void, shopgame_web_saved, (int ok), { window.shopgameSaved = ok !== 0; });
EM_JS(void, shopgame_web_paused, (int paused), { window.shopgamePaused = paused !== 0; });

class PageFrontend final : public Frontend {
 public:
  PageFrontend(const FrontendConfig& c, std::unique_ptr<GlWindow> w, std::unique_ptr<Renderer> r)
      : config_(c), window_(std::move(w)), renderer_(std::move(r)), input_(window_->sdl()) {
    if (config_.audio) {
      std::string why;
      audio_ = web::WebAudio::Open(why);
      if (audio_)
        engine::Audio::SetMixer(&audio_->mixer());
      else
        engine::Log::Warning("no sound: {}", why);
    }
    web::OnVisibilityChange([this](bool hidden) { SetHidden(hidden); });
    lastSync_ = std::chrono::steady_clock::now();
  }
  ~PageFrontend() override {
    web::OnVisibilityChange(nullptr);
    if (audio_) engine::Audio::SetMixer(nullptr);
    audio_.reset();
    renderer_.reset();
    window_.reset();
  }

  bool BeginFrame(engine::World&) override {
    engine::Input::BeginFrame();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_RENDER_DEVICE_RESET) RebuildGl();
      // The page has no quit of its own (closing the tab ends everything): SDL_QUIT is not the player's.
      input_.Feed(e);
    }
    const glm::ivec2 d = window_->drawableSize();
    engine::Camera::SetScreenSize(d.x, d.y);
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - lastSync_).count() >= kSyncEverySeconds) {
      lastSync_ = now;
      Sync();
    }
    return true;
  }

  void EndFrame(engine::World& world) override {
    detail::EscapeTaken();  // a dialog closes; a page is never quit from the keyboard
    if (hidden_ || !renderer_) return;
    const glm::ivec2 d = window_->drawableSize();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer_->Render(world, d);
    window_->Swap();
    shopgame_web_frame_drawn(++frames_);
    if (frames_ == 1) {
      const auto now = std::chrono::steady_clock::now();
      engine::Log::Info("first frame presented {:.1f} ms after load",
                        std::chrono::duration<double, std::milli>(now - g_loaded).count());
    }
  }

  bool Finish(engine::World&, std::string& error) override {
    if (config_.screenshot.empty()) return true;
    error = fmt::format("{}: no screenshot in the page (take it from the browser)", config_.screenshot);
    return false;
  }

  bool paused() const override { return hidden_; }
  int contextRebuilds() const override { return rebuilds_; }

 private:
  void SetHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (audio_) audio_->mixer().Pause(hidden);
    if (hidden) engine::Input::ReleaseAll();
    engine::Log::Info(hidden ? "paused (the page is hidden)" : "resumed");
    shopgame_web_paused(hidden ? 1 : 0);
    // The game writes its saves first (into the in-memory folder); then they go to IndexedDB. A hidden page may
    // be discarded without a further word.
    if (config_.onAppEvent) config_.onAppEvent(hidden ? AppEvent::Paused : AppEvent::Resumed);
    if (hidden) Sync();
  }

  void Sync() {
    web::FlushSaves([](const std::string& why) {
      if (!why.empty()) engine::Log::Error("the saves did not reach the browser's storage: {}", why);
      shopgame_web_saved(why.empty() ? 1 : 0);
    });
  }

  // WebGL contexts are lost too (the browser reclaims them under memory pressure): as on a phone, a new context
  // and a renderer that uploads everything again.
  void RebuildGl() {
    if (renderer_) renderer_->ContextLost();
    renderer_.reset();
    std::string why;
    if (!window_->RecreateContext(why)) {
      engine::Log::Error("the WebGL context was lost and cannot be made again: {}", why);
      return;
    }
    try {
      renderer_ = std::make_unique<Renderer>(window_->api());
      ++rebuilds_;
    } catch (const std::exception& e) {
      engine::Log::Error("the WebGL context was lost and the renderer cannot be made again: {}", e.what());
    }
  }

  FrontendConfig config_;
  std::unique_ptr<GlWindow> window_;
  std::unique_ptr<Renderer> renderer_;
  SdlInput input_;
  std::unique_ptr<web::WebAudio> audio_;
  std::chrono::steady_clock::time_point lastSync_;
  bool hidden_ = false;
  int frames_ = 0;
  int rebuilds_ = 0;
};

}  // namespace

bool RenderScreenshotOffscreen(const engine::World&, int, int, const std::string& file, std::string& error) {
  error = fmt::format("{}: no screenshot in the page (take it from the browser)", file);
  return false;
}

std::unique_ptr<Frontend> Frontend::Open(const FrontendConfig& config, std::string& error, int& exitStatus) {
  engine::Camera::SetScreenSize(config.width, config.height);
  if (config.headless) return detail::MakeHeadlessFrontend(config);
  // A finger is a finger: SDL must not also report it as a mouse (SdlInput takes both).
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  WindowConfig cfg;
  cfg.width = config.width;
  cfg.height = config.height;
  cfg.api = GlApi::Gles30;  // WebGL 2
  cfg.fallbackToOtherApi = false;
  bool noWindow = true;
  std::unique_ptr<GlWindow> window = GlWindow::Create(cfg, error, &noWindow);
  if (!window) {
    exitStatus = noWindow ? 2 : 1;
    error = "no WebGL 2 canvas: " + error;
    return nullptr;
  }
  engine::Log::Info("canvas {}x{}: {}", window->drawableSize().x, window->drawableSize().y, window->Describe());
  try {
    auto renderer = std::make_unique<Renderer>(window->api());
    return std::make_unique<PageFrontend>(config, std::move(window), std::move(renderer));
  } catch (const std::exception& e) {
    error = e.what();
    exitStatus = 1;
    return nullptr;
  }
}

}  // namespace platform
