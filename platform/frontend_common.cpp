/*
 * Keeps the escape handler and supplies the frontend that runs without a window. SetEscapeHandler
 * stores into the same function object that EscapeTaken calls, so a later registration replaces
 * the earlier one and an empty function removes it. The headless frontend only advances input and
 * the camera size per frame, and leaves drawing to Finish.
 */
#include "platform/frontend_common.h"

#include "engine/input/input.h"
#include "engine/render/camera.h"

namespace platform {

namespace detail {

std::function<bool()>& EscapeHandler() {
  static std::function<bool()> h;
  return h;
}

bool EscapePressed() { return engine::Input::GetKeyDown(engine::Key::Escape); }

// Runs the handler on every call while the press lasts, so ask once per frame: a second call could
// close a second dialog.
bool EscapeTaken() {
  if (!EscapePressed()) return false;
  auto& h = EscapeHandler();
  return h && h();
}

namespace {

class HeadlessFrontend final : public Frontend {
 public:
  explicit HeadlessFrontend(const FrontendConfig& c) : config_(c) {}
  bool BeginFrame(engine::World&) override {
    engine::Input::BeginFrame();
    engine::Camera::SetScreenSize(config_.width, config_.height);
    // Never asks to quit, so the loop needs another reason to end.
    return true;
  }
  void EndFrame(engine::World&) override {}
  bool Finish(engine::World& world, std::string& error) override {
    return config_.screenshot.empty() ||
           RenderScreenshotOffscreen(world, config_.width, config_.height, config_.screenshot, error);
  }

 private:
  FrontendConfig config_;
};

}  // namespace

std::unique_ptr<Frontend> MakeHeadlessFrontend(const FrontendConfig& config) {
  return std::make_unique<HeadlessFrontend>(config);
}

}  // namespace detail

void SetEscapeHandler(std::function<bool()> handler) { detail::EscapeHandler() = std::move(handler); }

const char* AppEventName(AppEvent e) {
  switch (e) {
    case AppEvent::Paused: return "paused";
    case AppEvent::Resumed: return "resumed";
    case AppEvent::LowMemory: return "low memory";
    case AppEvent::Terminating: return "terminating";
  }
  return "?";
}

}  // namespace platform
