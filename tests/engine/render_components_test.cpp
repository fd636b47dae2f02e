// The engine's render components, without GL: the mesh library's geometry, renderer bounds and their
// measurement over a subtree, the follow camera's damping, and the confetti simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/random.h"
#include "engine/render/camera_follow.h"
#include "engine/render/mesh_library.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_burst.h"
#include "engine/scene/scene_object.h"
#include "fixtures/world_fixture.h"

using engine::Bounds;
using engine::MeshId;

namespace {

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

}  // namespace

// Every mesh is well formed: indices in range, unit normals, and every triangle wound with cross(b - a, c - a)
// along its vertices' normals, which is the side the renderer keeps when it culls.
TEST(MeshLibrary, EveryMeshIsWellFormedAndWoundOutward) {
  for (int i = 0; i < int(MeshId::Count); ++i) {
    const MeshId id = MeshId(i);
    const std::string name(engine::MeshName(id));
    const engine::MeshData& m = engine::GetMesh(id);
    ASSERT_FALSE(m.vertices.empty()) << name;
    ASSERT_EQ(m.indices.size() % 3, 0u) << name;
    ASSERT_GE(m.indices.size(), 6u) << name;
    size_t against = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      for (int k = 0; k < 3; ++k) ASSERT_LT(m.indices[t + k], m.vertices.size()) << name;
      const auto& a = m.vertices[m.indices[t]];
      const auto& b = m.vertices[m.indices[t + 1]];
      const auto& c = m.vertices[m.indices[t + 2]];
      const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
      if (glm::dot(face, a.normal + b.normal + c.normal) <= 0.0f) ++against;
    }
    EXPECT_EQ(against, 0u) << name << ": triangles wound against their normals";
    for (const auto& v : m.vertices) {
      ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f) << name;
      ASSERT_TRUE(m.bounds.Contains(v.position)) << name;
      ASSERT_GE(v.color.a, 0.0f) << name;
      ASSERT_LE(v.color.a, 1.0f) << name;
    }
    EXPECT_EQ(engine::MeshFromName(name), id);
  }
  EXPECT_EQ(engine::MeshFromName("teapot"), std::nullopt);
}

// Closed primitives face outward from their centre (a check of the normals themselves, independent of the above).
TEST(MeshLibrary, ClosedPrimitivesFaceAwayFromTheirCentre) {
  for (MeshId id : {MeshId::Box, MeshId::RoundedBox, MeshId::Cylinder, MeshId::Cone, MeshId::Sphere, MeshId::Capsule}) {
    const engine::MeshData& m = engine::GetMesh(id);
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const auto& a = m.vertices[m.indices[t]].position;
      const auto& b = m.vertices[m.indices[t + 1]].position;
      const auto& c = m.vertices[m.indices[t + 2]].position;
      ASSERT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f), 0.0f) << engine::MeshName(id);
    }
  }
}

TEST(MeshLibrary, SizesAreAsDocumented) {
  struct Case {
    MeshId id;
    glm::vec3 min, max;
    float eps;
  };
  const Case cases[] = {
      {MeshId::Box, glm::vec3(-0.5f), glm::vec3(0.5f), 1e-5f},
      {MeshId::RoundedBox, glm::vec3(-0.5f), glm::vec3(0.5f), 1e-5f},
      {MeshId::Cylinder, glm::vec3(-0.5f), glm::vec3(0.5f), 1e-5f},
      {MeshId::Sphere, glm::vec3(-0.5f), glm::vec3(0.5f), 1e-5f},
      {MeshId::Capsule, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, 1e-5f},
      {MeshId::Plane, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, 1e-6f},
      {MeshId::Ring, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, 1e-5f},
      {MeshId::Torus, {-0.5f, -0.1f, -0.5f}, {0.5f, 0.1f, 0.5f}, 1e-5f},
      {MeshId::CardboardBox, {-0.26f, 0, -0.26f}, {0.26f, 0.41f, 0.26f}, 0.01f},
  };
  for (const Case& c : cases) {
    const Bounds& b = engine::GetMesh(c.id).bounds;
    ExpectNear(b.min, c.min, c.eps, std::string(engine::MeshName(c.id)) + " min");
    ExpectNear(b.max, c.max, c.eps, std::string(engine::MeshName(c.id)) + " max");
  }
  // Composites stand on y 0; the character is 1.6 tall and faces +z (its eyes are in front).
  for (MeshId id : {MeshId::Character, MeshId::CardboardBox, MeshId::Toy, MeshId::Shoe, MeshId::Bag, MeshId::Money,
                    MeshId::Coin})
    EXPECT_NEAR(engine::GetMesh(id).bounds.min.y, 0.0f, 0.01f) << engine::MeshName(id);
  const engine::MeshData& person = engine::GetMesh(MeshId::Character);
  EXPECT_NEAR(person.bounds.max.y, 1.6f, 0.03f);
  int eyes = 0;
  for (const auto& v : person.vertices)
    if (v.position.y > 1.3f && v.color.r < 0.2f) {  // the dark eyes on the head
      ++eyes;
      ASSERT_GT(v.position.z, 0.1f) << "the face looks along +z";
    }
  EXPECT_GT(eyes, 0);
}

TEST(Bounds, TransformedMatchesTheBoxOfTheMovedCorners) {
  const Bounds local({-0.5f, 0.0f, -0.2f}, {0.7f, 1.6f, 0.3f});
  glm::mat4 m = glm::translate(glm::mat4(1.0f), {3, -1, 2});
  m = glm::rotate(m, glm::radians(37.0f), glm::normalize(glm::vec3(0.3f, 1, 0.2f)));
  m = glm::scale(m, {2.0f, 0.5f, 1.5f});
  Bounds expect;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 c{i & 1 ? local.max.x : local.min.x, i & 2 ? local.max.y : local.min.y,
                      i & 4 ? local.max.z : local.min.z};
    expect.Encapsulate(glm::vec3(m * glm::vec4(c, 1.0f)));
  }
  const Bounds got = local.Transformed(m);
  ExpectNear(got.min, expect.min, 1e-4f, "min");
  ExpectNear(got.max, expect.max, 1e-4f, "max");
  EXPECT_TRUE(Bounds().Transformed(m).empty());
  EXPECT_EQ(Bounds().size(), glm::vec3(0.0f));
}

class RendererBoundsTest : public testing_support::WorldTest {
 protected:
  engine::SceneObject* Add(MeshId mesh, glm::vec3 pos, engine::Transform* parent = nullptr) {
    engine::SceneObject* o = world.CreateObject("o", parent);
    o->transform().SetLocalPosition(pos);
    o->AddComponent<engine::MeshRenderer>(mesh);
    return o;
  }
};

TEST_F(RendererBoundsTest, WorldBoxFollowsTheTransform) {
  engine::SceneObject* o = Add(MeshId::Box, {1, 2, 3});
  o->transform().SetLocalScale({2, 1, 4});
  o->transform().SetEulerAngles({0, 90, 0});
  const Bounds b = o->GetComponent<engine::MeshRenderer>()->bounds();
  ExpectNear(b.center(), {1, 2, 3}, 1e-5f, "centre");
  ExpectNear(b.size(), {4, 1, 2}, 1e-5f, "size (turned a quarter)");
}

// The game measures template sizes for stacking: the union over the subtree, without what is switched off.
TEST_F(RendererBoundsTest, MeasureMergesTheSubtreeAndSkipsWhatIsSwitchedOff) {
  engine::SceneObject* root = Add(MeshId::Box, {0, 0.5f, 0});
  Add(MeshId::Sphere, {2, 0, 0}, &root->transform());  // world centre (2, 0.5, 0)
  engine::SceneObject* hidden = Add(MeshId::Box, {0, 5, 0}, &root->transform());
  hidden->SetActive(false);
  engine::SceneObject* off = Add(MeshId::Box, {-5, 0, 0}, &root->transform());
  off->GetComponent<engine::MeshRenderer>()->SetEnabled(false);
  engine::SceneObject* bare = world.CreateObject("empty", &root->transform());  // no renderer: adds nothing
  bare->transform().SetLocalPosition({0, 0, 9});

  const Bounds b = engine::MeasureRendererBounds(*root);
  ExpectNear(b.min, {-0.5f, 0.0f, -0.5f}, 1e-5f, "min");
  ExpectNear(b.max, {2.5f, 1.0f, 0.5f}, 1e-5f, "max");
  const Bounds all = engine::MeasureRendererBounds(*root, true);
  EXPECT_NEAR(all.max.y, 6.0f, 1e-5f);
  EXPECT_NEAR(all.min.x, -5.5f, 1e-5f);
  EXPECT_TRUE(engine::MeasureRendererBounds(*bare).empty());
  EXPECT_TRUE(off->GetComponent<engine::MeshRenderer>()->bounds().empty());
}

TEST_F(RendererBoundsTest, MeasuresInsideABuildBeforeAwake) {
  engine::Bounds b;
  {
    engine::BuildScope build(world);
    engine::SceneObject* o = Add(MeshId::CardboardBox, {0, 1, 0});
    b = engine::MeasureRendererBounds(*o);
  }
  EXPECT_NEAR(b.min.y, 1.0f, 0.01f);
  EXPECT_NEAR(b.size().x, 0.5f, 0.02f);
}

// Only enabled renderers of the world asked for are listed, and a destroyed one leaves the list.
TEST_F(RendererBoundsTest, CollectListsEnabledRenderersOfTheWorld) {
  engine::SceneObject* a = Add(MeshId::Box, {});
  engine::SceneObject* b = Add(MeshId::Box, {});
  b->SetActive(false);
  testing_support::WorldRig other;
  other.world.CreateObject("x")->AddComponent<engine::MeshRenderer>();
  world.MakeCurrent();
  std::vector<engine::MeshRenderer*> got;
  engine::MeshRenderer::Collect(world, got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], a->GetComponent<engine::MeshRenderer>());
  world.DestroyImmediate(a);
  got.clear();
  engine::MeshRenderer::Collect(world, got);
  EXPECT_TRUE(got.empty());
  b->SetActive(true);
  engine::MeshRenderer::Collect(world, got);
  EXPECT_EQ(got.size(), 1u);
}

class CameraFollowTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    target = world.CreateObject("player");
    target->transform().SetPosition({1, 0, 2});
    cam = world.CreateObject("camera");
    follow = cam->AddComponent<engine::CameraFollow>();
    follow->target = target;
    follow->offset = {0, 10, 8};
    follow->lookAtOffset = {0, 1, 0};
    follow->damping = 0.25f;
  }
  engine::SceneObject* target = nullptr;
  engine::SceneObject* cam = nullptr;
  engine::CameraFollow* follow = nullptr;
};

TEST_F(CameraFollowTest, StartsInPlaceLookingAtTheTarget) {
  Frame();
  ExpectNear(cam->transform().position(), {1, 10, 10}, 1e-5f, "position");
  const glm::vec3 toTarget = glm::normalize(glm::vec3(1, 1, 2) - cam->transform().position());
  ExpectNear(cam->transform().forward(), toTarget, 1e-4f, "looks at the target");
}

// After a jump of the target, the gap closes by 1 - exp(-dt / damping) each frame, the same over the same time
// at any frame rate, and the view direction stays as it was.
TEST_F(CameraFollowTest, EasesTowardTheTargetAtTheDampingRate) {
  Frame();
  const glm::vec3 before = cam->transform().forward();
  target->transform().SetPosition({5, 0, 2});
  Frame();
  const float k = 1.0f - std::exp(-testing_support::WorldRig::kDt / 0.25f);
  EXPECT_NEAR(cam->transform().position().x, 1 + 4 * k, 1e-4f);
  ExpectNear(cam->transform().forward(), before, 1e-4f, "steady view angle");
  RunFor(0.25f - testing_support::WorldRig::kDt);
  EXPECT_NEAR(cam->transform().position().x, 1 + 4 * (1 - std::exp(-1.0f)), 0.02f);
  RunFor(3.0f);
  EXPECT_NEAR(cam->transform().position().x, 5.0f, 1e-3f);

  follow->damping = 0.0f;  // no damping: stays exactly with the target
  target->transform().SetPosition({-3, 0, 0});
  Frame();
  ExpectNear(cam->transform().position(), {-3, 10, 8}, 1e-5f, "snapped");
}

TEST_F(CameraFollowTest, StaysPutWhenTheTargetIsGone) {
  Frame();
  const glm::vec3 p = cam->transform().position();
  world.Destroy(target);
  Frames(3);
  ExpectNear(cam->transform().position(), p, 0.0f, "unmoved");
}

class ParticleBurstTest : public testing_support::WorldTest {};

TEST_F(ParticleBurstTest, ThrowsUpFallsAndEnds) {
  engine::SceneObject* o = world.CreateObject("confetti");
  o->transform().SetPosition({0, 2, 0});
  auto* b = o->AddComponent<engine::ParticleBurst>();
  b->count = 40;  // set after AddComponent: the burst is thrown at the first frame, with these settings
  EXPECT_TRUE(b->particles().empty());
  Frame();
  ASSERT_EQ(b->particles().size(), 40u);
  for (const auto& p : b->particles()) {
    EXPECT_GT(p.velocity.y, 0.0f) << "thrown upward within the cone";
    EXPECT_NEAR(glm::length(p.position - glm::vec3(0, 2, 0)), 0.0f, 0.15f) << "from the object, one frame on";
  }
  auto meanY = [&] {
    float y = 0;
    for (const auto& p : b->particles()) y += p.position.y;
    return y / float(b->particles().size());
  };
  RunFor(0.3f);
  const float risen = meanY();
  EXPECT_GT(risen, 2.5f);
  RunFor(0.7f);
  // Gravity has turned every piece downward by now, and air keeps them slow.
  for (const auto& p : b->particles()) {
    EXPECT_LT(p.velocity.y, 0.0f);
    EXPECT_LT(glm::length(p.velocity), b->gravity / b->drag + 0.5f);
  }
  EXPECT_LT(meanY(), risen + 1.5f);
  RunFor(b->lifetimeMax);
  EXPECT_FALSE(b->alive());
  EXPECT_FALSE(o->destroyRequested()) << "kept unless asked to go";
}

// The renderer draws what Collect lists: the bursts of this world on active objects, a switched-off one included
// (its pieces still hang in the air), none of another world's, none destroyed.
TEST_F(ParticleBurstTest, CollectListsTheBurstsThatMayHavePiecesToDraw) {
  auto burst = [&](const char* name) { return world.CreateObject(name)->AddComponent<engine::ParticleBurst>(); };
  engine::ParticleBurst* a = burst("a");
  engine::ParticleBurst* b = burst("b");
  engine::ParticleBurst* hidden = burst("hidden");
  hidden->gameObject().SetActive(false);
  testing_support::WorldRig other;
  other.world.CreateObject("x")->AddComponent<engine::ParticleBurst>();
  world.MakeCurrent();
  Frame();
  b->SetEnabled(false);
  std::vector<const engine::ParticleBurst*> got;
  engine::ParticleBurst::Collect(world, got);
  EXPECT_EQ(got, (std::vector<const engine::ParticleBurst*>{a, b}));
  world.DestroyImmediate(&a->gameObject());
  hidden->gameObject().SetActive(true);
  got.clear();
  engine::ParticleBurst::Collect(world, got);
  EXPECT_EQ(got, (std::vector<const engine::ParticleBurst*>{b, hidden}));
}

// The same scene stepped the same way throws the same confetti (a fixed-clock screenshot repeats), wherever the
// bursts happen to live in memory; a burst thrown elsewhere looks different.
TEST(ParticleBurstRepeat, TheSameThrowGivesTheSamePiecesAndAnotherPlaceOthers) {
  auto throwAt = [](testing_support::WorldRig& rig, glm::vec3 at) {
    engine::SceneObject* o = rig.world.CreateObject("confetti");
    o->transform().SetPosition(at);
    return o->AddComponent<engine::ParticleBurst>();
  };
  testing_support::WorldRig a, b, c;
  engine::ParticleBurst* first = throwAt(a, {1, 2, 3});
  engine::ParticleBurst* again = throwAt(b, {1, 2, 3});  // alive together: at another address
  engine::ParticleBurst* elsewhere = throwAt(c, {-4, 2, 3});
  a.Frame();
  b.Frame();
  c.Frame();
  ASSERT_EQ(first->particles().size(), again->particles().size());
  ASSERT_FALSE(first->particles().empty());
  size_t differentFromElsewhere = 0;
  for (size_t i = 0; i < first->particles().size(); ++i) {
    const auto &p = first->particles()[i], &q = again->particles()[i], &r = elsewhere->particles()[i];
    EXPECT_EQ(p.velocity, q.velocity) << "piece " << i;
    EXPECT_EQ(p.color, q.color) << "piece " << i;
    EXPECT_EQ(p.lifetime, q.lifetime) << "piece " << i;
    differentFromElsewhere += p.velocity != r.velocity;
  }
  EXPECT_GT(differentFromElsewhere, first->particles().size() / 2);
}

TEST_F(ParticleBurstTest, DestroysItsObjectWhenAskedAndLeavesTheGameRandomAlone) {
  engine::Random::Seed(7);
  const uint64_t expected = engine::Random::NextU64();
  engine::Random::Seed(7);
  engine::SceneObject* o = world.CreateObject("confetti");
  auto* b = o->AddComponent<engine::ParticleBurst>();
  b->destroyWhenDone = true;
  Frame();
  b->Play();  // a second burst adds to the first
  EXPECT_EQ(b->particles().size(), size_t(2 * b->count));
  EXPECT_EQ(engine::Random::NextU64(), expected) << "confetti must not shift the game's random numbers";
  engine::Ref<engine::SceneObject> ref(o);
  RunFor(b->lifetimeMax + 0.1f);
  EXPECT_FALSE(ref);
}
