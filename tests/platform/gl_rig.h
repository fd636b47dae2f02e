#pragma once
// An offscreen GL context (SDL's offscreen driver, EGL, no display) with a renderer and a framebuffer of a small
// size, for rendering tests. Tests skip, saying why, only when no context can be made at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "platform/gl/gl_util.h"
#include "platform/gl/gl_window.h"
#include "platform/gl/png.h"
#include "platform/gl/renderer.h"

namespace testing_support {

struct GlRig {
  std::unique_ptr<platform::GlWindow> window;
  std::unique_ptr<platform::Renderer> renderer;
  std::unique_ptr<platform::RenderTarget> target;
  glm::ivec2 size{0};

  // Empty `error` on success.
  static std::unique_ptr<GlRig> Make(platform::GlApi api, glm::ivec2 size, std::string& error) {
    auto rig = std::make_unique<GlRig>();
    platform::WindowConfig cfg;
    cfg.width = size.x;
    cfg.height = size.y;
    cfg.api = api;
    cfg.offscreen = true;
    cfg.fallbackToOtherApi = false;
    rig->window = platform::GlWindow::Create(cfg, error);
    if (!rig->window) return nullptr;
    rig->renderer = std::make_unique<platform::Renderer>(api);
    rig->target = std::make_unique<platform::RenderTarget>();
    rig->target->Resize(size);
    rig->size = size;
    return rig;
  }
  ~GlRig() {
    // GL objects go before their context.
    target.reset();
    renderer.reset();
    window.reset();
  }

  std::vector<uint8_t> Render(const engine::World& world) {
    engine::Camera::SetScreenSize(size.x, size.y);
    target->Bind();
    renderer->Render(world, size);
    return platform::ReadPixelsTopDown(size);
  }
};

// With SHOPGAME_KEEP_RENDERS=DIR set, tests keep their pictures there to be looked at.
inline void KeepRender(const std::string& name, glm::ivec2 size, const std::vector<uint8_t>& px) {
  const char* dir = std::getenv("SHOPGAME_KEEP_RENDERS");
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  std::string err;
  platform::WritePng(std::filesystem::path(dir) / (name + ".png"), size, px, err);
}

}  // namespace testing_support
