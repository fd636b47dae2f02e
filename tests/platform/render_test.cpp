// The GL renderer, headless through SDL's offscreen driver: a fixed scene drawn through OpenGL 3.3 core and
// OpenGL ES 3.0 must show something, and the two pictures must agree; labels must put their glyphs on screen.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/anim/pose.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_burst.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui.h"
#include "fixtures/display.h"
#include "fixtures/world_fixture.h"
#include "gl_rig.h"
#include "level/demo_scene.h"
#include "platform/gl/text.h"

using engine::MeshId;
using platform::GlApi;
using testing_support::GlRig;

namespace {

constexpr glm::ivec2 kSize{180, 320};
const glm::vec4 kClear{0.2f, 0.3f, 0.5f, 1.0f};

engine::SceneObject* Put(engine::World& w, MeshId mesh, glm::vec3 pos, glm::vec3 scale, glm::vec4 color,
                         bool shadow = false) {
  engine::SceneObject* o = w.CreateObject(std::string(engine::MeshName(mesh)));
  o->transform().SetPosition(pos);
  o->transform().SetLocalScale(scale);
  o->AddComponent<engine::MeshRenderer>(mesh, color)->castsBlobShadow = shadow;
  return o;
}

// A floor, some boxes of each kind, a character with its shadow, a transparent plane, a camera above and behind.
void BuildFixedScene(engine::World& w) {
  Put(w, MeshId::Box, {0, -0.05f, 0}, {12, 0.1f, 12}, {0.9f, 0.85f, 0.75f, 1});
  Put(w, MeshId::Character, {0, 0, 0}, glm::vec3(1), {0.2f, 0.5f, 1, 1}, true);
  for (int i = 0; i < 5; ++i) Put(w, MeshId::CardboardBox, {-2.0f + float(i), 0, -2}, glm::vec3(1), {1, 0.3f, 0.3f, 1});
  Put(w, MeshId::Sphere, {2, 0.5f, 1}, glm::vec3(1), {0.3f, 0.9f, 0.4f, 1}, true);
  Put(w, MeshId::Cylinder, {-2, 0.5f, 1}, glm::vec3(1), {1, 0.8f, 0.2f, 1}, true);
  Put(w, MeshId::Plane, {0, 0.02f, 2}, {2, 1, 2}, {1, 1, 1, 0.5f})
      ->GetComponent<engine::MeshRenderer>()->material.transparent = true;
  engine::SceneObject* cam = w.CreateObject("Main Camera");
  auto* c = cam->AddComponent<engine::Camera>();
  c->clearColor = kClear;
  cam->transform().SetPosition({0, 7, 6});
  cam->transform().LookAt({0, 0.5f, 0});
}

// Adds a screen canvas with a dark panel and a white label over it, in the lower part of the screen.
engine::Label* AddLabel(engine::World& w, const std::string& text) {
  engine::SceneObject* canvasObj = w.CreateObject("Canvas");
  canvasObj->AddComponent<engine::Canvas>();
  canvasObj->AddComponent<engine::RectTransform>()->Stretch();
  engine::SceneObject* panel = w.CreateObject("Panel", &canvasObj->transform());
  auto* rt = panel->AddComponent<engine::RectTransform>();
  rt->anchorMin = rt->anchorMax = {0.5f, 0.0f};
  rt->pivot = {0.5f, 0.0f};
  rt->sizeDelta = {900, 300};
  rt->anchoredPosition = {0, 100};
  panel->AddComponent<engine::Image>()->color = {0, 0, 0, 1};
  engine::SceneObject* lo = w.CreateObject("Label", &panel->transform());
  lo->AddComponent<engine::RectTransform>()->Stretch();
  auto* l = lo->AddComponent<engine::Label>();
  l->text = text;
  l->fontSize = 200;
  l->color = {1, 1, 1, 1};
  return l;
}

struct Stats {
  double mean[3] = {0, 0, 0};
  size_t distinctColours = 0;
  double nonClearShare = 0;
};

Stats Measure(const std::vector<uint8_t>& px) {
  Stats s;
  std::map<uint32_t, int> colours;
  size_t nonClear = 0;
  const size_t n = px.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) s.mean[c] += px[i * 4 + c];
    colours[uint32_t(px[i * 4]) << 16 | uint32_t(px[i * 4 + 1]) << 8 | px[i * 4 + 2]]++;
    if (std::abs(px[i * 4] - kClear.r * 255) > 3 || std::abs(px[i * 4 + 1] - kClear.g * 255) > 3 ||
        std::abs(px[i * 4 + 2] - kClear.b * 255) > 3)
      ++nonClear;
  }
  for (double& m : s.mean) m /= double(n);
  s.distinctColours = colours.size();
  s.nonClearShare = double(nonClear) / double(n);
  return s;
}

// Mean absolute difference per channel (0..255) and the share of pixels off by more than `tolerance`.
std::pair<double, double> Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
  double sum = 0;
  size_t off = 0;
  const size_t n = a.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c]));
      sum += d;
      worst = std::max(worst, d);
    }
    if (worst > tolerance) ++off;
  }
  return {sum / double(n * 3), double(off) / double(n)};
}

std::vector<uint8_t> RenderWith(GlApi api, const std::function<void(engine::World&)>& build, const char* name) {
  std::string error;
  std::unique_ptr<GlRig> rig = GlRig::Make(api, kSize, error);
  if (!rig) return {};
  testing_support::WorldRig world;
  engine::Camera::SetScreenSize(kSize.x, kSize.y);
  build(world.world);
  world.Frame();
  std::vector<uint8_t> px = rig->Render(world.world);
  testing_support::KeepRender(std::string(name) + "_" + (api == GlApi::Core33 ? "gl33" : "gles30"), kSize, px);
  return px;
}

#define REQUIRE_GL(px)                                                                              \
  if ((px).empty()) {                                                                               \
    std::string why;                                                                                \
    GlRig::Make(GlApi::Core33, {8, 8}, why);                                                        \
    NO_DISPLAY_SKIP("no GL context can be created through SDL's offscreen driver: " << why);        \
  }

}  // namespace

TEST(Renderer, FixedSceneIsDrawnAndBothApisAgree) {
  const auto gl = RenderWith(GlApi::Core33, BuildFixedScene, "fixed");
  REQUIRE_GL(gl);
  const auto es = RenderWith(GlApi::Gles30, BuildFixedScene, "fixed");
  ASSERT_FALSE(es.empty()) << "a GL 3.3 context but no GLES 3.0 one";
  ASSERT_EQ(gl.size(), size_t(kSize.x) * kSize.y * 4);

  for (const auto* px : {&gl, &es}) {
    const Stats s = Measure(*px);
    EXPECT_GT(s.nonClearShare, 0.5) << "the floor should fill most of the view";
    EXPECT_GT(s.distinctColours, 200u) << "lit meshes give many shades";
  }
  const auto [mean, offShare] = Compare(gl, es, 24);
  EXPECT_LT(mean, 1.5);
  EXPECT_LT(offShare, 0.01);
}

TEST(Renderer, DemoSceneAgreesAcrossApis) {
  auto build = [](engine::World& w) { level::BuildDemoScene(w); };
  const auto gl = RenderWith(GlApi::Core33, build, "demo");
  REQUIRE_GL(gl);
  const auto es = RenderWith(GlApi::Gles30, build, "demo");
  ASSERT_FALSE(es.empty());
  EXPECT_GT(Measure(gl).distinctColours, 300u);
  const auto [mean, offShare] = Compare(gl, es, 24);
  EXPECT_LT(mean, 1.5);
  EXPECT_LT(offShare, 0.01);
}

namespace {
struct Ink {
  int count = 0;
  double meanX = 0, meanY = 0;  // pixels, from the top-left
};
// Pixels inside [x0, x1) x [y0, y1) (rows from the top) for which `is` holds.
template <class Pred>
Ink InkIn(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, Pred is) {
  Ink ink;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &px[(size_t(y) * kSize.x + x) * 4];
      if (is(p[0], p[1], p[2])) {
        ++ink.count;
        ink.meanX += x;
        ink.meanY += y;
      }
    }
  if (ink.count) ink.meanX /= ink.count, ink.meanY /= ink.count;
  return ink;
}
bool White(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
bool Red(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
}  // namespace

// A white label on a black panel: the panel (150 x 50 pixels at the bottom of the 180 x 320 picture) gets the
// glyphs' ink, centred, and none at all when the text is empty.
TEST(Renderer, LabelGlyphsAreDrawn) {
  auto withText = [](engine::World& w) {
    BuildFixedScene(w);
    AddLabel(w, "SHOP 42");
  };
  auto noText = [](engine::World& w) {
    BuildFixedScene(w);
    AddLabel(w, "");
  };
  const auto shown = RenderWith(GlApi::Core33, withText, "label");
  REQUIRE_GL(shown);
  const auto empty = RenderWith(GlApi::Core33, noText, "label_empty");
  // The panel spans x 15..165 and rows 253..303 (canvas scale 1/6 of the 1080 x 1920 reference).
  const Ink ink = InkIn(shown, 15, 254, 165, 303, White);
  EXPECT_GT(ink.count, 150) << "the glyphs of \"SHOP 42\" should cover a few hundred pixels";
  EXPECT_NEAR(ink.meanX, 90.0, 8.0) << "centred";
  EXPECT_NEAR(ink.meanY, 278.0, 8.0) << "centred";
  EXPECT_EQ(InkIn(empty, 15, 254, 165, 303, White).count, 0);
  // Different text, different ink: glyphs come from the atlas, not a stock quad.
  const auto other = RenderWith(GlApi::Gles30, [](engine::World& w) {
    BuildFixedScene(w);
    AddLabel(w, "1");
  }, "label_one");
  const Ink one = InkIn(other, 15, 254, 165, 303, White);
  EXPECT_GT(one.count, 10);
  EXPECT_LT(one.count, ink.count / 3);
}

// A world label over the character is drawn where the camera projects its position.
TEST(Renderer, WorldLabelIsDrawnAtItsProjection) {
  glm::vec3 screen{0.0f};
  const auto px = RenderWith(GlApi::Core33, [&](engine::World& w) {
    BuildFixedScene(w);
    engine::SceneObject* o = w.CreateObject("Price");
    o->transform().SetPosition({0, 2.2f, 0});
    auto* l = o->AddComponent<engine::WorldLabel>();
    l->text = "88";
    l->fontSize = 0.8f;
    l->color = {1, 0, 0, 1};
    screen = engine::Camera::Main()->WorldToScreenPoint({0, 2.2f, 0});
  }, "world_label");
  REQUIRE_GL(px);
  const int cx = int(screen.x), cy = kSize.y - int(screen.y);
  const Ink ink = InkIn(px, std::max(cx - 40, 0), std::max(cy - 30, 0), std::min(cx + 40, kSize.x),
                        std::min(cy + 30, kSize.y), Red);
  EXPECT_GT(ink.count, 40);
  EXPECT_NEAR(ink.meanX, cx, 4.0);
  EXPECT_NEAR(ink.meanY, cy, 4.0);
  EXPECT_EQ(InkIn(px, 0, 0, kSize.x, kSize.y, Red).count, ink.count) << "no red anywhere else";
}

namespace {
struct FakePose : engine::Component, engine::IPoseSource {
  engine::PoseInfo info;
  engine::PoseInfo Pose() const override { return info; }
};
}  // namespace

// A character's animator state shows: mid-stride the figure is lifted off the floor, and a state the renderer
// does not know leaves it as it stands.
TEST(Renderer, WalkingPoseLiftsTheCharacter) {
  auto build = [](const char* state, float t) {
    return [=](engine::World& w) {
      BuildFixedScene(w);
      engine::SceneObject* person = w.Find("character");
      auto* pose = person->AddComponent<FakePose>();
      pose->info.state = state;
      pose->info.timeInState = t;
    };
  };
  const auto standing = RenderWith(GlApi::Core33, build("Jump", 0.0f), "pose_none");
  REQUIRE_GL(standing);
  const auto unknown = RenderWith(GlApi::Core33, build("Celebrate", 0.1745f), "pose_unknown");
  const auto walking = RenderWith(GlApi::Core33, build("Walk", 0.1745f), "pose_walk");  // sin(9 t) = 1
  EXPECT_EQ(Compare(standing, unknown, 0).second, 0.0);
  EXPECT_GT(Compare(standing, walking, 24).second, 0.003) << "the lifted figure moves on screen";
}

// SDL2_ttf counts its start-ups. An atlas that goes while another one lives (a second renderer, a screenshot
// renderer next to the window's) must not shut the font library down under the one that stays: that one's fonts
// would then render glyphs from freed FreeType state.
TEST(TextAtlas, OneGoingLeavesTheFontLibraryToTheOneThatStays) {
  std::string error;
  std::unique_ptr<GlRig> rig = GlRig::Make(GlApi::Core33, {8, 8}, error);
  if (!rig) NO_DISPLAY_SKIP("no GL context can be created through SDL's offscreen driver: " << error);
  platform::TextAtlas& stays = rig->renderer->text();
  const size_t before = stays.glyphCount();
  { platform::TextAtlas goes; }
  EXPECT_GT(TTF_WasInit(), 0) << "the remaining atlas's fonts need SDL2_ttf";
  // Glyphs not cached yet are rendered by the atlas that stayed.
  const platform::TextLayout l = stays.Layout("Wq&7", 40.0f, false, {0, 0}, {200, 60}, platform::TextAlignH::Left,
                                              platform::TextAlignV::Top);
  EXPECT_EQ(l.quads.size(), 4u);
  EXPECT_GT(stays.glyphCount(), before);
}

// A lost context takes every GL object with it. The renderer forgets its names (deleting nothing that the new
// context might reuse) and a new renderer on a new context uploads meshes, shaders and glyphs again: the picture
// comes out the same, text included.
TEST(Renderer, RebuiltAfterContextLossDrawsTheSamePicture) {
  std::string error;
  std::unique_ptr<GlRig> rig = GlRig::Make(GlApi::Core33, kSize, error);
  if (!rig) NO_DISPLAY_SKIP("no GL context can be created through SDL's offscreen driver: " << error);
  testing_support::WorldRig world;
  engine::Camera::SetScreenSize(kSize.x, kSize.y);
  level::BuildDemoScene(world.world);
  AddLabel(world.world, "SHOP 42");
  world.Frame();
  const std::vector<uint8_t> before = rig->Render(world.world);
  ASSERT_GT(rig->renderer->text().glyphCount(), 0u);

  rig->target.reset();
  rig->renderer->ContextLost();
  rig->renderer.reset();
  ASSERT_TRUE(rig->window->RecreateContext(error)) << error;
  rig->renderer = std::make_unique<platform::Renderer>(rig->window->api());
  EXPECT_EQ(rig->renderer->text().glyphCount(), 0u) << "the new atlas starts empty and fills as it draws";
  rig->target = std::make_unique<platform::RenderTarget>();
  rig->target->Resize(kSize);
  const std::vector<uint8_t> after = rig->Render(world.world);
  EXPECT_GT(rig->renderer->text().glyphCount(), 0u);
  EXPECT_GT(rig->renderer->stats().instances, 0);
  EXPECT_TRUE(after == before) << "the rebuilt renderer draws a different picture";
  EXPECT_GT(Measure(after).distinctColours, 300u);
}
