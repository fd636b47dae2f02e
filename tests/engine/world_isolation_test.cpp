// Two worlds in one process: each sees only its own trigger calls, navigation agents, cameras, renderers, canvases,
// world labels and joysticks: while both are stepped, while one is stepped alone, after one is torn down, and in a
// world made afterwards in the same storage (a later world at a reused address inherits nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_crowd.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// What one world's components heard, kept outside them.
struct Heard {
  int enters = 0;
  int stays = 0;
  int fixedSteps = 0;
};

struct ZoneEar : Component {
  Heard* heard = nullptr;
  void OnTriggerEnter(Collider&) override { ++heard->enters; }
  void OnTriggerStay(Collider&) override { ++heard->stays; }
};

struct StepEar : Component {
  Heard* heard = nullptr;
  void FixedUpdate() override { ++heard->fixedSteps; }
};

// One world with every per-world service and `n` of each thing: n walkers standing in one trigger zone, n nav
// agents, n renderers (besides the walkers), n world labels, one camera, one canvas with a full-screen joystick.
struct Side {
  World world;
  PhysicsWorld physics{world};
  NavCrowd crowd{world};
  InputSystem input;
  Heard heard;
  std::string tag;
  Camera* camera = nullptr;
  Canvas* canvas = nullptr;
  Joystick* stick = nullptr;
  std::vector<MeshRenderer*> renderers;
  std::vector<NavAgent*> agents;

  Side(const std::string& tagName, int n) : tag(tagName) {
    world.AddSubsystem(&input);
    crowd.mesh().AddFloor({{-10, -5}, {10, 5}, 0.0f});
    crowd.Refresh();
    world.CreateObject("steps")->AddComponent<StepEar>()->heard = &heard;

    SceneObject* zone = world.CreateObject("zone");
    auto* box = zone->AddComponent<BoxCollider>();
    box->size = {4, 1, 4};
    box->isTrigger = true;
    zone->AddComponent<ZoneEar>()->heard = &heard;
    for (int i = 0; i < n; ++i) {
      SceneObject* w = world.CreateObject(tag + " walker");
      w->transform().SetPosition({-1.0f + 0.6f * float(i), 0, 0});
      w->AddComponent<CircleCollider>()->radius = 0.25f;
      w->AddComponent<Rigidbody>();
    }

    for (int i = 0; i < n; ++i) {
      SceneObject* a = world.CreateObject(tag + " agent");
      a->transform().SetPosition({-6, 0, -3.0f + 1.5f * float(i)});
      agents.push_back(a->AddComponent<NavAgent>());
      renderers.push_back(world.CreateObject(tag + " box")->AddComponent<MeshRenderer>(MeshId::Box));
      auto* label = world.CreateObject(tag + " label")->AddComponent<WorldLabel>();
      label->text = tag;
    }

    SceneObject* camObj = world.CreateObject(tag + " camera");
    camObj->transform().SetPosition({0, 10, -10});
    camObj->transform().LookAt({0, 0, 0});
    camera = camObj->AddComponent<Camera>();

    canvas = world.CreateObject(tag + " hud")->AddComponent<Canvas>();
    BuildScope build(world);
    SceneObject* o = world.CreateObject(tag + " joystick", &canvas->transform());
    o->AddComponent<RectTransform>()->Stretch();
    stick = o->AddComponent<Joystick>();
  }
  ~Side() { world.RemoveSubsystem(&input); }

  void Frame() { world.Step(kDt); }

  std::vector<MeshRenderer*> Collected() const {
    std::vector<MeshRenderer*> out;
    MeshRenderer::Collect(world, out);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<MeshRenderer*> Own() const {
    std::vector<MeshRenderer*> own = renderers;
    std::sort(own.begin(), own.end());
    return own;
  }
  std::vector<std::string> LabelTexts() const {
    UIDrawList list;
    UI::BuildDrawList(world, list);
    std::vector<std::string> out;
    for (const UIWorldLabelItem& l : list.worldLabels) out.emplace_back(l.text);
    return out;
  }
};

struct TwoWorldsTest : ::testing::Test {
  TwoWorldsTest() {
    Input::Reset();
    Camera::SetScreenSize(540, 960);
    Canvas::SetSafeAreaInsets(0, 0, 0, 0);
  }
  ~TwoWorldsTest() override { Input::Reset(); }
};

TEST_F(TwoWorldsTest, EachWorldSeesOnlyItsOwnObjectsWhileBothRunAndAfterOneIsGone) {
  auto a = std::make_unique<Side>("A", 1);
  std::optional<Side> b;
  b.emplace("B", 3);
  a->world.MakeCurrent();

  // The registries hold each world's own, whichever was made last or is current.
  EXPECT_EQ(PhysicsWorld::Of(a->world), &a->physics);
  EXPECT_EQ(PhysicsWorld::Of(b->world), &b->physics);
  EXPECT_EQ(NavCrowd::Of(a->world), &a->crowd);
  EXPECT_EQ(NavCrowd::Of(b->world), &b->crowd);
  EXPECT_EQ(a->physics.colliderCount(), 2u);  // the zone and one walker
  EXPECT_EQ(b->physics.colliderCount(), 4u);
  EXPECT_EQ(a->crowd.agentCount(), 1u);
  EXPECT_EQ(b->crowd.agentCount(), 3u);
  EXPECT_EQ(Camera::Main(a->world), a->camera);
  EXPECT_EQ(Camera::Main(b->world), b->camera);
  EXPECT_EQ(Camera::Main(), a->camera) << "the one-argument form asks the current world";
  EXPECT_EQ(a->Collected(), a->Own());
  EXPECT_EQ(b->Collected(), b->Own());
  EXPECT_EQ(UI::CanvasesInOrder(a->world), std::vector<Canvas*>{a->canvas});
  EXPECT_EQ(UI::CanvasesInOrder(b->world), std::vector<Canvas*>{b->canvas});
  EXPECT_EQ(Joystick::Active(a->world), std::vector<Joystick*>{a->stick});
  EXPECT_EQ(Joystick::Active(b->world), std::vector<Joystick*>{b->stick});

  // Both run, interleaved frame by frame, for one second; their agents walk east.
  for (NavAgent* ag : a->agents) ASSERT_TRUE(ag->SetDestination({6, 0, ag->transform().position().z}));
  for (NavAgent* ag : b->agents) ASSERT_TRUE(ag->SetDestination({6, 0, ag->transform().position().z}));
  for (int i = 0; i < 60; ++i) {
    a->Frame();
    b->Frame();
  }
  // Each zone heard its own walkers only: one enter per walker, one stay per walker per fixed step of its world.
  EXPECT_EQ(a->heard.enters, 1);
  EXPECT_EQ(b->heard.enters, 3);
  EXPECT_EQ(a->physics.overlapCount(), 1u);
  EXPECT_EQ(b->physics.overlapCount(), 3u);
  ASSERT_GT(a->heard.fixedSteps, 40);
  EXPECT_EQ(a->heard.fixedSteps, b->heard.fixedSteps);
  EXPECT_EQ(a->heard.stays, 1 * a->heard.fixedSteps);
  EXPECT_EQ(b->heard.stays, 3 * b->heard.fixedSteps);
  for (NavAgent* ag : b->agents) EXPECT_GT(ag->transform().position().x, -5.0f) << "B's crowd moved B's agents";
  // Labels face and project through their own world's camera.
  EXPECT_EQ(a->LabelTexts(), std::vector<std::string>{"A"});
  EXPECT_EQ(b->LabelTexts(), (std::vector<std::string>{"B", "B", "B"}));

  // Only A runs: B's agents stand, B's zone hears nothing, B's fixed steps stop.
  std::vector<glm::vec3> bWhere;
  for (NavAgent* ag : b->agents) bWhere.push_back(ag->transform().position());
  const Heard bBefore = b->heard;
  const float aX = a->agents[0]->transform().position().x;
  for (int i = 0; i < 30; ++i) a->Frame();
  EXPECT_GT(a->agents[0]->transform().position().x, aX);
  for (size_t i = 0; i < b->agents.size(); ++i) EXPECT_EQ(b->agents[i]->transform().position(), bWhere[i]);
  EXPECT_EQ(b->heard.stays, bBefore.stays);
  EXPECT_EQ(b->heard.fixedSteps, bBefore.fixedSteps);
  EXPECT_EQ(a->heard.stays, a->heard.fixedSteps);

  // A press routed by A's input takes A's joystick; B's, whose world did not route it, stays free.
  Input::BeginFrame();
  Input::OnPointerDown(1, {270, 300});
  a->Frame();
  EXPECT_TRUE(a->stick->isPressed());
  EXPECT_FALSE(b->stick->isPressed());
  Input::BeginFrame();
  Input::OnPointerUp(1, {270, 300});
  a->Frame();
  EXPECT_FALSE(a->stick->isPressed());

  // Switching A's camera off leaves B's main camera alone.
  a->camera->SetEnabled(false);
  EXPECT_EQ(Camera::Main(a->world), nullptr);
  EXPECT_EQ(Camera::Main(b->world), b->camera);
  EXPECT_TRUE(a->LabelTexts().empty()) << "no camera, no world labels";
  a->camera->SetEnabled(true);

  // B goes; A keeps everything and goes on.
  b.reset();
  EXPECT_EQ(a->Collected(), a->Own());
  EXPECT_EQ(Camera::Main(a->world), a->camera);
  EXPECT_EQ(Joystick::Active(a->world), std::vector<Joystick*>{a->stick});
  EXPECT_EQ(a->crowd.agentCount(), 1u);
  const int aStays = a->heard.stays;
  for (int i = 0; i < 6; ++i) a->Frame();
  EXPECT_EQ(a->heard.stays, aStays + 5) << "five fixed steps in 0.1 s, the walker still inside";

  // A bare world has none of theirs; a world made again in B's storage (at B's old address) has only its own.
  {
    std::optional<World> fresh;
    fresh.emplace();
    EXPECT_EQ(PhysicsWorld::Of(*fresh), nullptr);
    EXPECT_EQ(NavCrowd::Of(*fresh), nullptr);
    EXPECT_EQ(Camera::Main(*fresh), nullptr);
    std::vector<MeshRenderer*> none;
    MeshRenderer::Collect(*fresh, none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(UI::CanvasesInOrder(*fresh).empty());
    EXPECT_TRUE(Joystick::Active(*fresh).empty());
    fresh->Step(kDt);
  }
  b.emplace("B2", 2);
  EXPECT_EQ(b->crowd.agentCount(), 2u);
  EXPECT_EQ(b->physics.colliderCount(), 3u);
  EXPECT_EQ(b->Collected(), b->Own());
  EXPECT_EQ(UI::CanvasesInOrder(b->world), std::vector<Canvas*>{b->canvas});
  EXPECT_EQ(a->Collected(), a->Own());
}

}  // namespace
