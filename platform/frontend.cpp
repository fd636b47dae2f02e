#include "platform/frontend.h"

#include <SDL.h>

#include <chrono>

#include <fmt/format.h>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/haptics.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "platform/audio/sdl_mixer.h"
#include "platform/frontend_common.h"
#include "platform/gl/gl_util.h"
#include "platform/gl/gl_window.h"
#include "platform/gl/png.h"
#include "platform/gl/renderer.h"
#include "platform/sdl_haptics.h"
#include "platform/sdl_input.h"

namespace platform {

namespace {

// Taken while the program loads (static initialisation), as close to the process start as our code gets.
const std::chrono::steady_clock::time_point g_loaded = std::chrono::steady_clock::now();

// Escape went down this frame and nothing in the game took it.
bool EscapeQuits() { return detail::EscapePressed() && !detail::EscapeTaken(); }

// How long a paused frame waits for the event that brings the app back (milliseconds, > 0): short enough that a
// signal or a --seconds limit is still seen promptly, long enough that a paused game costs nothing.
constexpr int kPausedWaitMs = 100;

class WindowFrontend final : public Frontend {
 public:
  WindowFrontend(const FrontendConfig& c, std::unique_ptr<GlWindow> w, std::unique_ptr<Renderer> r)
      : config_(c), window_(std::move(w)), renderer_(std::move(r)), input_(window_->sdl()) {
    if (config_.audio) {
      std::string why;
      mixer_ = SdlMixer::Open(why);
      if (mixer_) {
        engine::Audio::SetMixer(mixer_.get());
        engine::Log::Info("audio through SDL2_mixer ({})", mixer_->driver());
      } else {
        engine::Log::Warning("no sound: {}", why);
      }
    }
    std::string noHaptics;
    haptics_ = SdlHaptics::Open(noHaptics);
    if (haptics_)
      engine::Haptics::SetDevice(haptics_.get());
    else
      engine::Log::Info("no vibration: {}", noHaptics);
  }
  ~WindowFrontend() override {
    if (mixer_) engine::Audio::SetMixer(nullptr);
    mixer_.reset();
    if (haptics_) engine::Haptics::SetDevice(nullptr);
    haptics_.reset();
    renderer_.reset();  // GL objects before the context
    window_.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
  }

  bool BeginFrame(engine::World&) override {
    engine::Input::BeginFrame();
    SDL_Event e;
    if (paused_ && !quit_ && SDL_WaitEventTimeout(&e, kPausedWaitMs)) Handle(e);
    while (SDL_PollEvent(&e)) Handle(e);
    const glm::ivec2 d = window_->drawableSize();
    engine::Camera::SetScreenSize(d.x, d.y);
    return !quit_;
  }

  void EndFrame(engine::World& world) override {
    if (EscapeQuits()) quit_ = true;
    // In the background there is no surface to draw on (a phone may have taken it away).
    if (background_ || !renderer_) return;
    const glm::ivec2 d = window_->drawableSize();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer_->Render(world, d);
    window_->Swap();
    if (!presented_) {
      presented_ = true;
      // The start-up benchmark reads this line; the steady-clock stamp lets it add the time before our code ran.
      const auto now = std::chrono::steady_clock::now();
      engine::Log::Info("first frame presented {:.1f} ms after load (steady clock {} ns)",
                        std::chrono::duration<double, std::milli>(now - g_loaded).count(),
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
    }
  }

  bool Finish(engine::World& world, std::string& error) override {
    if (config_.screenshot.empty()) return true;
    if (!renderer_) {
      error = fmt::format("{}: no screenshot: the GL context was lost and could not be made again",
                          config_.screenshot);
      return false;
    }
    const glm::ivec2 d = window_->drawableSize();
    try {
      RenderTarget target;
      target.Resize(d);
      target.Bind();
      renderer_->Render(world, d);
      const std::vector<uint8_t> px = ReadPixelsTopDown(d);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return WritePng(config_.screenshot, d, px, error);
    } catch (const std::exception& e) {
      error = fmt::format("{}: {}", config_.screenshot, e.what());
      return false;
    }
  }

  bool paused() const override { return paused_; }
  int contextRebuilds() const override { return rebuilds_; }

 private:
  void Handle(const SDL_Event& e) {
    // SDL queues the application events of a phone like any other (a watch would see them sooner, but every
    // handler here is quick and runs before the next frame is stepped).
    switch (e.type) {
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERBACKGROUND:
        background_ = true;
        UpdatePause();
        break;
      case SDL_APP_WILLENTERFOREGROUND:
        break;  // not drawable yet: wait for "did enter"
      case SDL_APP_DIDENTERFOREGROUND:
        background_ = false;
        // A phone may have dropped the context while the app was away.
        if (renderer_ && !ContextAlive()) RebuildGl();
        UpdatePause();
        break;
      case SDL_APP_LOWMEMORY:
        engine::Log::Warning("the system is low on memory");
        Notify(AppEvent::LowMemory);
        break;
      case SDL_APP_TERMINATING:
        engine::Log::Warning("the system is ending the app");
        Notify(AppEvent::Terminating);
        quit_ = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        RebuildGl();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          focused_ = false;
          UpdatePause();
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          focused_ = true;
          UpdatePause();
        }
        break;
      default:
        break;
    }
    if (input_.Feed(e)) quit_ = true;
  }

  void UpdatePause() {
    const bool paused = background_ || !focused_;
    if (paused == paused_) return;
    paused_ = paused;
    if (mixer_) mixer_->Pause(paused);
    if (paused) engine::Input::ReleaseAll();
    if (paused) engine::Log::Info("paused ({})", background_ ? "in the background" : "focus lost");
    else engine::Log::Info("resumed");
    Notify(paused ? AppEvent::Paused : AppEvent::Resumed);
  }

  bool ContextAlive() const {
    SDL_GLContext c = SDL_GL_GetCurrentContext();
    return c != nullptr && SDL_GL_MakeCurrent(window_->sdl(), c) == 0;
  }

  void Notify(AppEvent event) {
    if (config_.onAppEvent) config_.onAppEvent(event);
  }

  // The context and everything on it are gone: a new context, and a new renderer that uploads meshes, shaders
  // and glyph atlases again as it draws.
  void RebuildGl() {
    if (renderer_) renderer_->ContextLost();
    renderer_.reset();
    std::string why;
    if (!window_->RecreateContext(why)) {
      engine::Log::Error("the GL context was lost and cannot be made again: {}", why);
      quit_ = true;
      return;
    }
    try {
      renderer_ = std::make_unique<Renderer>(window_->api());
    } catch (const std::exception& e) {
      engine::Log::Error("the GL context was lost and the renderer cannot be made again: {}", e.what());
      quit_ = true;
      return;
    }
    ++rebuilds_;
    engine::Log::Warning("the GL context was lost: made a new one and uploaded everything again");
  }

  FrontendConfig config_;
  std::unique_ptr<GlWindow> window_;
  std::unique_ptr<Renderer> renderer_;
  SdlInput input_;
  std::unique_ptr<SdlMixer> mixer_;
  std::unique_ptr<SdlHaptics> haptics_;
  bool quit_ = false;
  bool presented_ = false;
  bool background_ = false;
  bool focused_ = true;  // a window starts in front; SDL says when it loses focus
  bool paused_ = false;
  int rebuilds_ = 0;
};

// SHOPGAME_GL=gles asks for the GLES 3.0 context first (the API Android runs); anything else, GL 3.3 core.
GlApi PreferredApi() {
  const char* v = std::getenv("SHOPGAME_GL");
  return v && std::string_view(v).starts_with("gles") ? GlApi::Gles30 : GlApi::Core33;
}

}  // namespace

bool RenderScreenshotOffscreen(const engine::World& world, int width, int height, const std::string& file,
                               std::string& error) {
  WindowConfig cfg;
  cfg.width = width;
  cfg.height = height;
  cfg.offscreen = true;
  cfg.api = PreferredApi();
  std::string why;
  std::unique_ptr<GlWindow> window = GlWindow::Create(cfg, why);
  if (!window) {
    error = fmt::format("{}: cannot render the screenshot: {}", file, why);
    return false;
  }
  try {
    const glm::ivec2 size{width, height};
    engine::Camera::SetScreenSize(width, height);
    Renderer renderer(window->api());
    RenderTarget target;
    target.Resize(size);
    target.Bind();
    renderer.Render(world, size);
    const std::vector<uint8_t> px = ReadPixelsTopDown(size);
    return WritePng(file, size, px, error);
  } catch (const std::exception& e) {
    error = fmt::format("{}: cannot render the screenshot: {}", file, e.what());
    return false;
  }
}

std::unique_ptr<Frontend> Frontend::Open(const FrontendConfig& config, std::string& error, int& exitStatus) {
  engine::Camera::SetScreenSize(config.width, config.height);
  if (config.headless) return detail::MakeHeadlessFrontend(config);
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
    engine::Log::Warning("no game controller support: {}", SDL_GetError());
  WindowConfig cfg;
  cfg.width = config.width;
  cfg.height = config.height;
  cfg.api = PreferredApi();
  bool noWindow = true;
  std::unique_ptr<GlWindow> window = GlWindow::Create(cfg, error, &noWindow);
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    exitStatus = noWindow ? 2 : 1;
    if (noWindow) error += "; run with --headless to play without a window";
    return nullptr;
  }
  engine::Log::Info("window {}x{} ({}): {}", config.width, config.height, GlApiName(window->api()),
                    window->Describe());
  try {
    auto renderer = std::make_unique<Renderer>(window->api());
    return std::make_unique<WindowFrontend>(config, std::move(window), std::move(renderer));
  } catch (const std::exception& e) {
    error = e.what();
    exitStatus = 1;
    return nullptr;
  }
}

}  // namespace platform
