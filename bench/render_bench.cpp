// Frame cost of the GL renderer on whatever GL the machine has (llvmpipe in CI): a scene of 500 objects of 10 mesh
// kinds, half casting blob shadows, plus a UI canvas, at 1080x1920 into an offscreen framebuffer. Each iteration
// ends with glFinish, so the time is the GPU's (or llvmpipe's CPU threads') work, not just command submission.
// Counters: draw calls, mesh instances and triangles of one frame. BM_GameSceneFrame does the same for the game's
// own scene (the level as the game loads it), after a minute of play so that customers walk and buy.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "platform/gl/gl_util.h"
#include "platform/gl/gl_window.h"
#include "platform/gl/renderer.h"

namespace {

using engine::MeshId;

void BuildScene(engine::World& w) {
  const MeshId kinds[10] = {MeshId::Box,  MeshId::RoundedBox, MeshId::Cylinder, MeshId::Sphere, MeshId::Character,
                            MeshId::CardboardBox, MeshId::Toy, MeshId::Shoe, MeshId::Money, MeshId::Coin};
  engine::SceneObject* floor = w.CreateObject("floor");
  floor->transform().SetLocalScale({30, 0.1f, 40});
  floor->AddComponent<engine::MeshRenderer>(MeshId::Box, glm::vec4(0.9f, 0.8f, 0.65f, 1));
  for (int i = 0; i < 500; ++i) {
    engine::SceneObject* o = w.CreateObject("o");
    // A 20 x 25 grid over the floor, in view of the camera.
    o->transform().SetPosition({-9.5f + float(i % 20), 0.05f, -12.0f + float(i / 20)});
    o->transform().SetEulerAngles({0, float(i * 37 % 360), 0});
    auto* r = o->AddComponent<engine::MeshRenderer>(kinds[i % 10], glm::vec4(0.3f + 0.07f * float(i % 10), 0.5f,
                                                                              0.9f - 0.05f * float(i % 10), 1));
    r->castsBlobShadow = (i % 2) == 0;
  }
  engine::SceneObject* cam = w.CreateObject("camera");
  cam->AddComponent<engine::Camera>()->fieldOfView = 60;
  cam->transform().SetPosition({0, 30, 20});
  cam->transform().LookAt({0, 0, 0});

  engine::SceneObject* canvas = w.CreateObject("canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::RectTransform>()->Stretch();
  for (int i = 0; i < 6; ++i) {
    engine::SceneObject* e = w.CreateObject("panel", &canvas->transform());
    auto* rt = e->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
    rt->anchoredPosition = {0, -120.0f - 150.0f * float(i)};
    rt->sizeDelta = {700, 120};
    auto* img = e->AddComponent<engine::Image>();
    img->color = {0, 0, 0, 0.5f};
    img->cornerRadius = 40;
    engine::SceneObject* t = w.CreateObject("label", &e->transform());
    t->AddComponent<engine::RectTransform>()->Stretch();
    t->AddComponent<engine::Label>()->text = "Money 12,345";
  }
}

// Frames of `world` rendered into an offscreen target of `size`: one to warm up (meshes uploaded, glyphs rendered),
// then the timed ones, each finished on the GPU; the counters are the last frame's.
void RenderFrames(benchmark::State& state, engine::World& world, platform::GlApi api, glm::ivec2 size) {
  platform::Renderer renderer(api);
  platform::RenderTarget target;
  target.Resize(size);
  target.Bind();
  renderer.Render(world, size);
  glFinish();
  for (auto _ : state) {
    renderer.Render(world, size);
    glFinish();
  }
  state.counters["draw_calls"] = renderer.stats().drawCalls;
  state.counters["instances"] = renderer.stats().instances;
  state.counters["triangles"] = renderer.stats().triangles;
}

void BM_Frame500Objects(benchmark::State& state) {
  const platform::GlApi api = state.range(0) == 0 ? platform::GlApi::Core33 : platform::GlApi::Gles30;
  const glm::ivec2 size{1080, 1920};
  std::string error;
  std::unique_ptr<platform::GlWindow> window = bench::OffscreenWindow(error, api);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    engine::World world;
    world.MakeCurrent();
    engine::Camera::SetScreenSize(size.x, size.y);
    BuildScene(world);
    world.Step(1.0f / 60);
    RenderFrames(state, world, api, size);
    state.SetLabel(std::string(platform::GlApiName(api)) + ", " + window->Describe());
  }
  window.reset();
}
BENCHMARK(BM_Frame500Objects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// range(0) == 1: the full level, every unlock zone of both shops' layouts bought before the scene loads (both shops
// open, every stand, counter and piece of scenery, with the customers their spawners bring in the minute played).
void BM_GameSceneFrame(benchmark::State& state) {
  constexpr float kDt = 1.0f / 60.0f;      // seconds per frame
  constexpr float kPlaySeconds = 60.0f;    // game time before the frame is measured
  const glm::ivec2 size{1080, 1920};
  bench::GameStores stores("render", state.range(0) != 0 ? bench::WholeFloor() : std::vector<std::string>{});
  std::string error;
  std::unique_ptr<platform::GlWindow> window = bench::OffscreenWindow(error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    bench::GameScene scene(size);
    for (float t = 0; t < kPlaySeconds; t += kDt) scene.world.Step(kDt);
    RenderFrames(state, scene.world, window->api(), size);
  }
  window.reset();
  bench::ResetGame();
}
BENCHMARK(BM_GameSceneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
