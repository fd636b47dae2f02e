#include "platform/frontend.h"

#include <SDL.h>

#include <chrono>

#include <fmt/format.h>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "platform/audio/sdl_mixer.h"
#include "platform/gl/gl_util.h"
#include "platform/gl/gl_window.h"
#include "platform/gl/png.h"
#include "platform/gl/renderer.h"
#include "platform/sdl_input.h"

namespace platform {

namespace {

// Taken while the program loads (static initialisation), as close to the process start as our code gets.
const std::chrono::steady_clock::time_point g_loaded = std::chrono::steady_clock::now();

std::function<bool()>& EscapeHandler() {
  static std::function<bool()> h;
  return h;
}

// Escape went down this frame and nothing in the game took it.
bool EscapeQuits() {
  if (!engine::Input::GetKeyDown(engine::Key::Escape)) return false;
  auto& h = EscapeHandler();
  return !(h && h());
}

// --headless: nothing of SDL is opened; the screenshot, if any, is rendered offscreen at the end.
class HeadlessFrontend final : public Frontend {
 public:
  explicit HeadlessFrontend(const FrontendConfig& c) : config_(c) {}
  bool BeginFrame(engine::World&) override {
    engine::Input::BeginFrame();
    engine::Camera::SetScreenSize(config_.width, config_.height);
    return true;
  }
  void EndFrame(engine::World&) override {}
  bool Finish(engine::World& world, std::string& error) override {
    if (config_.screenshot.empty()) return true;
    return RenderScreenshotOffscreen(world, config_.width, config_.height, config_.screenshot, error);
  }

 private:
  FrontendConfig config_;
};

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
  }
  ~WindowFrontend() override {
    if (mixer_) engine::Audio::SetMixer(nullptr);
    mixer_.reset();
    renderer_.reset();  // GL objects before the context
    window_.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
  }

  bool BeginFrame(engine::World&) override {
    engine::Input::BeginFrame();
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (input_.Feed(e)) quit_ = true;
    const glm::ivec2 d = window_->drawableSize();
    engine::Camera::SetScreenSize(d.x, d.y);
    return !quit_;
  }

  void EndFrame(engine::World& world) override {
    if (EscapeQuits()) quit_ = true;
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

 private:
  FrontendConfig config_;
  std::unique_ptr<GlWindow> window_;
  std::unique_ptr<Renderer> renderer_;
  SdlInput input_;
  std::unique_ptr<SdlMixer> mixer_;
  bool quit_ = false;
  bool presented_ = false;
};

// SHOPGAME_GL=gles asks for the GLES 3.0 context first (the API Android runs); anything else, GL 3.3 core.
GlApi PreferredApi() {
  const char* v = std::getenv("SHOPGAME_GL");
  return v && std::string_view(v).starts_with("gles") ? GlApi::Gles30 : GlApi::Core33;
}

}  // namespace

void SetEscapeHandler(std::function<bool()> handler) { EscapeHandler() = std::move(handler); }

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
  if (config.headless) return std::make_unique<HeadlessFrontend>(config);
  if (!DisplayAvailable()) {
    error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set); run with --headless";
    exitStatus = 2;
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
    engine::Log::Warning("no game controller support: {}", SDL_GetError());
  WindowConfig cfg;
  cfg.width = config.width;
  cfg.height = config.height;
  cfg.api = PreferredApi();
  std::unique_ptr<GlWindow> window = GlWindow::Create(cfg, error);
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    // SDL may still find no display although one is named (a stale DISPLAY): that is the no-display case.
    exitStatus = error.find("video") != std::string::npos ? 2 : 1;
    if (exitStatus == 2) error += "; run with --headless";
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
