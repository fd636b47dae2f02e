// Cost of one physics fixed step as the shop floor loads it: 200 trigger zones (static boxes and circles) and 60
// bodies (dynamic characters and driven agents) crossing them.
//  - BM_PhysicsStep200Sensors60Bodies: every body moves and every component answers every trigger call.
//  - BM_PhysicsStepShopListeners: as the shop has it, most agents stand (in a line, at a stand) and only the zones
//    answer, and only Enter and Exit: the steady cost of pairs that nobody listens to every step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/world.h"

namespace {

struct EnterExitCounter : engine::Component {
  long* calls = nullptr;
  void OnTriggerEnter(engine::Collider&) override { ++*calls; }
  void OnTriggerExit(engine::Collider&) override { ++*calls; }
};

struct CallCounter : engine::Component {
  long* calls = nullptr;
  void OnTriggerEnter(engine::Collider&) override { ++*calls; }
  void OnTriggerStay(engine::Collider&) override { ++*calls; }
  void OnTriggerExit(engine::Collider&) override { ++*calls; }
};

// Keeps a body inside the 40 x 30 floor by turning it back at the edges; driven ones move their transform.
struct Roamer : engine::Component {
  glm::vec2 v{0.0f};
  bool driven = false;
  void FixedUpdate() override {
    glm::vec3 p = transform().position();
    if (p.x < -20 || p.x > 20) v.x = (p.x < 0) ? std::abs(v.x) : -std::abs(v.x);
    if (p.z < -15 || p.z > 15) v.y = (p.z < 0) ? std::abs(v.y) : -std::abs(v.y);
    if (driven) {
      transform().SetPosition(p + glm::vec3(v.x, 0, v.y) * 0.02f);
    } else {
      gameObject().GetComponent<engine::Rigidbody>()->SetVelocity({v.x, 0, v.y});
    }
  }
};

void PhysicsStep(benchmark::State& state, bool shop) {
  engine::World world;
  world.MakeCurrent();
  engine::PhysicsWorld physics(world);
  engine::Random::Seed(7);
  long calls = 0;
  for (int i = 0; i < 200; ++i) {
    engine::SceneObject* z = world.CreateObject("zone");
    z->transform().SetPosition({engine::Random::Range(-19.0f, 19.0f), 0, engine::Random::Range(-14.0f, 14.0f)});
    if (i % 2 == 0) {
      auto* b = z->AddComponent<engine::BoxCollider>();
      b->size = {engine::Random::Range(1.0f, 3.0f), 1, engine::Random::Range(1.0f, 3.0f)};
      b->isTrigger = true;
    } else {
      auto* c = z->AddComponent<engine::CircleCollider>();
      c->radius = engine::Random::Range(0.5f, 1.5f);
      c->isTrigger = true;
    }
    if (shop)
      z->AddComponent<EnterExitCounter>()->calls = &calls;
    else
      z->AddComponent<CallCounter>()->calls = &calls;
  }
  for (int i = 0; i < 60; ++i) {
    engine::SceneObject* o = world.CreateObject("walker");
    o->transform().SetPosition({engine::Random::Range(-19.0f, 19.0f), 0, engine::Random::Range(-14.0f, 14.0f)});
    o->AddComponent<engine::CircleCollider>()->radius = 0.3f;
    const bool driven = i % 2 == 1;  // half customers and workers on agents, half free bodies
    o->AddComponent<engine::Rigidbody>(driven ? engine::BodyKind::Driven : engine::BodyKind::Dynamic);
    auto* r = o->AddComponent<Roamer>();
    r->driven = driven;
    r->v = {engine::Random::Range(-3.0f, 3.0f), engine::Random::Range(-3.0f, 3.0f)};
    if (shop && driven && i % 3 != 0) r->v = {0.0f, 0.0f};  // two of three agents stand
    if (!shop) o->AddComponent<CallCounter>()->calls = &calls;
  }
  for (int i = 0; i < 50; ++i) world.Step(0.02f);  // settle into a steady state of overlaps
  calls = 0;
  long steps = 0;
  // A frame of exactly one fixed step: the roamers' FixedUpdate, then the physics step and its calls (the rest of
  // the frame is a few hundred empty component calls).
  for (auto _ : state) {
    world.Step(0.02f);
    ++steps;
  }
  state.counters["overlaps"] = double(physics.overlapCount());
  state.counters["calls/step"] = double(calls) / double(std::max(1L, steps));
}
void BM_PhysicsStep200Sensors60Bodies(benchmark::State& state) { PhysicsStep(state, false); }
void BM_PhysicsStepShopListeners(benchmark::State& state) { PhysicsStep(state, true); }
BENCHMARK(BM_PhysicsStep200Sensors60Bodies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepShopListeners)->Unit(benchmark::kMicrosecond);

}  // namespace
