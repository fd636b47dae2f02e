// Lifecycle order, activation, lookups, destroy timing and Ref<T> emptying.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"

using engine::Component;
using engine::Ref;
using engine::SceneObject;

namespace {

// Records every lifecycle call as "<name>.<Call>" into a shared log.
struct Recorder : Component {
  std::vector<std::string>* log = nullptr;
  std::string tag;
  std::function<void(Recorder&)> onStart, onUpdate, onAwake, onEnable, onDisable;
  void Rec(const char* what) {
    if (log) log->push_back(tag + "." + what);
  }
  void Awake() override {
    Rec("Awake");
    if (onAwake) onAwake(*this);
  }
  void OnEnable() override {
    Rec("OnEnable");
    if (onEnable) onEnable(*this);
  }
  void Start() override {
    Rec("Start");
    if (onStart) onStart(*this);
  }
  void FixedUpdate() override { Rec("FixedUpdate"); }
  void Update() override {
    Rec("Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Rec("LateUpdate"); }
  void OnDisable() override {
    Rec("OnDisable");
    if (onDisable) onDisable(*this);
  }
  void OnDestroy() override { Rec("OnDestroy"); }
};

struct SceneRig : testing_support::WorldRig {
  std::vector<std::string> log;
  std::vector<Ref<Recorder>> made;
  ~SceneRig() override {
    // The world outlives this rig's log: stop recording before its teardown calls.
    for (auto& r : made)
      if (r) r->log = nullptr;
  }
  Recorder* Make(const std::string& tag, SceneObject* parent = nullptr, bool active = true) {
    engine::BuildScope b(world);
    SceneObject* o = world.CreateObject(tag, parent ? &parent->transform() : nullptr);
    o->SetActive(active);
    auto* r = o->AddComponent<Recorder>();
    r->log = &log;
    r->tag = tag;
    made.emplace_back(r);
    return r;
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  // Only the calls in `keep` (drops the per-frame noise a case does not look at).
  std::vector<std::string> Only(std::initializer_list<const char*> keep) {
    std::vector<std::string> out;
    for (auto& l : Take())
      for (const char* k : keep)
        if (l.size() > strlen(k) && l.compare(l.size() - strlen(k), strlen(k), k) == 0) out.push_back(l);
    return out;
  }
};

struct SceneTest : ::testing::Test, SceneRig {};
using Calls = std::vector<std::string>;

TEST_F(SceneTest, ActiveObjectWakesAtOnceAndStartsBeforeFirstUpdate) {
  Make("a");
  EXPECT_EQ(Take(), (Calls{"a.Awake", "a.OnEnable"}));
  Frame(0.02f);
  EXPECT_EQ(Take(), (Calls{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  Frame(0.01f);  // no fixed step due yet
  EXPECT_EQ(Take(), (Calls{"a.Update", "a.LateUpdate"}));
}

// Components that override only some of the per-frame calls (directly, or through a base class of their own that
// has none) get exactly those, every frame, however long the others have been found empty; switching them off and
// on, or a component with none on the same object, changes nothing.
struct OnlyLate : Component {
  std::vector<std::string>* log = nullptr;
  void LateUpdate() override { log->push_back("late.LateUpdate"); }
};
struct GameBase : Component {};  // a base of the game's own that overrides nothing
struct OnlyFixedViaBase : GameBase {
  std::vector<std::string>* log = nullptr;
  void FixedUpdate() override { log->push_back("fixed.FixedUpdate"); }
};
struct Silent : Component {};

TEST_F(SceneTest, PartialOverridesOfThePerFrameCallsAreCalledEveryFrame) {
  SceneObject* o = world.CreateObject("o");
  o->AddComponent<Silent>();
  auto* late = o->AddComponent<OnlyLate>();
  late->log = &log;
  auto* fixed = o->AddComponent<OnlyFixedViaBase>();
  fixed->log = &log;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i) Frame(0.02f);  // one fixed step a frame
    EXPECT_EQ(Take(), (Calls{"fixed.FixedUpdate", "late.LateUpdate", "fixed.FixedUpdate", "late.LateUpdate",
                             "fixed.FixedUpdate", "late.LateUpdate", "fixed.FixedUpdate", "late.LateUpdate"}))
        << "round " << round;
    late->SetEnabled(false);
    Frame(0.02f);
    EXPECT_EQ(Take(), (Calls{"fixed.FixedUpdate"}));
    late->SetEnabled(true);
    o->SetActive(false);
    Frame(0.02f);
    EXPECT_EQ(Take(), (Calls{}));
    o->SetActive(true);
  }
}

TEST(SceneLifecycle, Scenarios) {
  using SceneTest = SceneRig;
  struct Case {
    const char* name;
    std::function<void(SceneTest&)> act;
    Calls expected;
  };
  const std::vector<Case> cases = {
      {"inactive object wakes when first activated",
       [](SceneTest& t) {
         Recorder* r = t.Make("a", nullptr, false);
         t.Frame();
         r->gameObject().SetActive(true);
         t.Frame();
       },
       {"a.Awake", "a.OnEnable", "a.Start"}},
      {"disabling a parent disables the child, enabling wakes it again",
       [](SceneTest& t) {
         Recorder* p = t.Make("p");
         t.Make("c", &p->gameObject());
         t.Frame();
         p->gameObject().SetActive(false);
         t.Frame();
         p->gameObject().SetActive(true);
       },
       {"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable", "p.Start", "c.Start", "p.OnDisable", "c.OnDisable",
        "p.OnEnable", "c.OnEnable"}},
      {"child made under an inactive parent waits for the parent",
       [](SceneTest& t) {
         Recorder* p = t.Make("p", nullptr, false);
         t.Make("c", &p->gameObject());
         t.Frame();
         p->gameObject().SetActive(true);
       },
       {"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable"}},
      {"destroy during Update takes effect at the end of the frame",
       [](SceneTest& t) {
         Recorder* a = t.Make("a");
         Recorder* b = t.Make("b");
         a->onUpdate = [b](Recorder& self) {
           self.world().Destroy(&b->gameObject());
           self.onUpdate = nullptr;
         };
         t.Frame();
       },
       {"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.Start", "b.Start", "b.OnDisable", "b.OnDestroy"}},
      {"instantiate during Start: woken at once, started in the same frame, before any Update",
       [](SceneTest& t) {
         Recorder* a = t.Make("a");
         a->onStart = [&t](Recorder&) { t.Make("n"); };
         t.Frame();
       },
       {"a.Awake", "a.OnEnable", "a.Start", "n.Awake", "n.OnEnable", "n.Start"}},
      {"disabling the component alone",
       [](SceneTest& t) {
         Recorder* a = t.Make("a");
         t.Frame();
         a->SetEnabled(false);
         a->SetEnabled(false);
         a->SetEnabled(true);
       },
       {"a.Awake", "a.OnEnable", "a.Start", "a.OnDisable", "a.OnEnable"}},
      {"a disabled component is not woken for Start until enabled",
       [](SceneTest& t) {
         Recorder* a = t.Make("a");
         a->SetEnabled(false);
         t.Frame();
         a->SetEnabled(true);
         t.Frame();
       },
       {"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnEnable", "a.Start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SceneTest t;
    c.act(t);
    EXPECT_EQ(t.Only({".Awake", ".OnEnable", ".Start", ".OnDisable", ".OnDestroy"}), c.expected);
  }
}

// The frame's start pass runs only after something that can make a component ready (added, woken, enabled, its
// object switched on): each such change, however many quiet frames came before, still starts the component on the
// next frame; one made ready by a Start call starts in the same pass if it comes later in creation order, else on
// the next frame.
TEST_F(SceneTest, AComponentStartsOnTheFrameAfterItBecomesReadyHoweverLongItWaited) {
  Recorder* off = Make("off", nullptr, false);
  Make("child", &off->gameObject());
  Recorder* disabled = Make("disabled");
  disabled->SetEnabled(false);
  Recorder* unawoken = Make("unawoken", nullptr, false);
  unawoken->SetEnabled(false);
  Frames(5);
  EXPECT_EQ(Only({".Start"}), Calls{});

  off->gameObject().SetActive(true);  // the object and its child
  Frame();
  EXPECT_EQ(Only({".Start"}), (Calls{"off.Start", "child.Start"}));
  Frames(3);
  EXPECT_EQ(Only({".Start"}), Calls{});

  unawoken->gameObject().SetActive(true);  // woken, still disabled: nothing to start
  Frames(3);
  EXPECT_EQ(Only({".Awake", ".Start"}), (Calls{"unawoken.Awake"}));
  unawoken->SetEnabled(true);
  Frame();
  EXPECT_EQ(Only({".Start"}), (Calls{"unawoken.Start"}));

  // Woken, switched off before its first frame, switched on again later: only the object's switch tells.
  Recorder* flicked = Make("flicked");
  flicked->gameObject().SetActive(false);
  Frames(3);
  EXPECT_EQ(Only({".Start"}), Calls{});
  flicked->gameObject().SetActive(true);
  Frame();
  EXPECT_EQ(Only({".Start"}), (Calls{"flicked.Start"}));

  // Enabled from a Start call: `disabled` comes before the caller (next frame), `later` after it (same pass).
  Recorder* caller = Make("caller");
  Recorder* later = Make("later");
  later->SetEnabled(false);
  caller->onStart = [disabled, later](Recorder&) {
    disabled->SetEnabled(true);
    later->SetEnabled(true);
  };
  Take();
  Frame();
  EXPECT_EQ(Only({".Start"}), (Calls{"caller.Start", "later.Start"}));
  Frame();
  EXPECT_EQ(Only({".Start"}), (Calls{"disabled.Start"}));
  Frames(2);
  EXPECT_EQ(Only({".Start"}), Calls{});
}

TEST_F(SceneTest, BuildScopeDelaysWakingUntilFieldsAreSet) {
  int seenInAwake = -1;
  struct Configured : Component {
    int value = 0;
    int* seen = nullptr;
    void Awake() override { *seen = value; }
  };
  {
    engine::BuildScope b(world);
    auto* c = world.CreateObject("x")->AddComponent<Configured>();
    c->seen = &seenInAwake;
    c->value = 7;
    EXPECT_EQ(seenInAwake, -1);
  }
  EXPECT_EQ(seenInAwake, 7);
}

TEST_F(SceneTest, TemplatesCopyByRunningTheirBuilder) {
  engine::Templates::Register("crate", [](engine::World& w) {
    SceneObject* root = w.CreateObject("crate");
    w.CreateObject("lid", &root->transform())->transform().SetLocalPosition({0, 1, 0});
    root->AddComponent<Recorder>()->tag = "crate";
    return root;
  });
  SceneObject* a = world.Instantiate("crate", {5, 0, 0}, glm::quat(1, 0, 0, 0));
  SceneObject* b = world.Instantiate("crate");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_NEAR(a->transform().Find("lid")->position().x, 5.0f, 1e-5);
  EXPECT_TRUE(a->GetComponent<Recorder>()->isActiveAndEnabled());
  engine::LogCapture cap;
  EXPECT_EQ(world.Instantiate("nothing"), nullptr);
  EXPECT_TRUE(cap.Contains("No template named \"nothing\"", engine::LogLevel::Error));
}

TEST_F(SceneTest, RefEmptiesOnlyWhenTheObjectIsGone) {
  Recorder* r = Make("a");
  Ref<SceneObject> obj(&r->gameObject());
  Ref<Recorder> comp(r);
  Ref<Component> base(comp);
  world.Destroy(&r->gameObject());
  EXPECT_TRUE(obj);  // still answers until the frame ends
  EXPECT_TRUE(obj->destroyRequested());
  Frame();
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);
  EXPECT_FALSE(base);
  EXPECT_EQ(comp.Get(), nullptr);
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(SceneTest, DelayedDestroyWaitsForItsTime) {
  Recorder* r = Make("a");
  Ref<SceneObject> obj(&r->gameObject());
  world.Destroy(&r->gameObject(), 0.5f);
  RunFor(0.45f);
  EXPECT_TRUE(obj);
  RunFor(0.1f);
  EXPECT_FALSE(obj);
}

TEST_F(SceneTest, DestroyingAParentTakesChildrenAndLeavesSiblings) {
  Recorder* p = Make("p");
  Recorder* c = Make("c", &p->gameObject());
  Recorder* s = Make("s");
  Ref<Recorder> cr(c), sr(s);
  world.Destroy(&p->gameObject());
  Frame();
  EXPECT_FALSE(cr);
  EXPECT_TRUE(sr);
}

// The end of a frame sweeps only what died: components destroyed on objects that live on leave their lists, whole
// objects go, and those untouched keep every component, whether the deaths came alone or mixed in one frame.
TEST_F(SceneTest, TheFramesDeathsLeaveEveryListAndTheRestStay) {
  struct Extra : Component {};
  std::vector<SceneObject*> os;
  for (int i = 0; i < 6; ++i) {
    os.push_back(&Make("o" + std::to_string(i))->gameObject());
    os.back()->AddComponent<Extra>();
  }
  Frame();
  const size_t components = world.componentCount(), objects = world.objectCount();
  // Two components of one object, one of another, in the same frame.
  world.Destroy(os[0]->GetComponent<Extra>());
  world.Destroy(os[0]->GetComponent<Recorder>());
  world.Destroy(os[1]->GetComponent<Extra>());
  Frame();
  EXPECT_EQ(world.componentCount(), components - 3);
  EXPECT_EQ(world.objectCount(), objects);
  EXPECT_EQ(os[0]->GetComponent<Extra>(), nullptr);
  EXPECT_EQ(os[0]->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(os[1]->GetComponent<Extra>(), nullptr);
  EXPECT_NE(os[1]->GetComponent<Recorder>(), nullptr);
  EXPECT_TRUE(os[0]->components().empty()) << "freed, not only hidden";
  EXPECT_EQ(os[1]->components().size(), 1u);
  // A component of an object that dies in the same frame, a whole object, and one more component elsewhere.
  Ref<SceneObject> second(os[2]), third(os[3]), fourth(os[4]);
  world.Destroy(os[2]->GetComponent<Extra>());
  world.Destroy(os[2]);
  world.Destroy(os[3]);
  world.Destroy(os[4]->GetComponent<Extra>());
  Frame();
  EXPECT_FALSE(second);
  EXPECT_FALSE(third);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(os[4]->GetComponent<Extra>(), nullptr);
  EXPECT_NE(os[4]->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(os[4]->components().size(), 1u);
  EXPECT_EQ(world.objectCount(), objects - 2);
  EXPECT_EQ(world.componentCount(), components - 3 - 2 - 2 - 1);
  EXPECT_EQ(os[5]->components().size(), 2u) << "the untouched keep theirs";
  Frame();
  EXPECT_EQ(world.componentCount(), components - 8) << "and stay so";
}

struct IThing {
  virtual ~IThing() = default;
  virtual int Id() const = 0;
};
struct Thing : Component, IThing {
  int id = 0;
  int Id() const override { return id; }
};

TEST_F(SceneTest, LookupsBySelfChildrenParentsAndInterface) {
  SceneObject* root = world.CreateObject("root");
  SceneObject* mid = world.CreateObject("mid", &root->transform());
  SceneObject* leaf = world.CreateObject("leaf", &mid->transform());
  leaf->AddComponent<Thing>()->id = 3;
  mid->AddComponent<Thing>()->id = 2;
  EXPECT_EQ(root->GetComponent<IThing>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<IThing>()->Id(), 2);
  EXPECT_EQ(root->GetComponentsInChildren<IThing>().size(), 2u);
  EXPECT_EQ(leaf->GetComponentInParent<IThing>()->Id(), 3);
  EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), nullptr);
  mid->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<IThing>(), nullptr);
  EXPECT_EQ(root->GetComponentsInChildren<IThing>(true).size(), 2u);
  Ref<IThing> iref(leaf->GetComponent<IThing>());
  EXPECT_EQ(iref->Id(), 3);
}

// Classes for the cast below: some reach an interface at an offset (a second base with fields before it), some
// derive from others, some answer none of the lookups; enough of them to crowd each lookup's table of answers.
struct ISized {
  virtual ~ISized() = default;
  virtual int Size() const = 0;
};
template <int N>
struct Kind : Component {
  char pad[N % 5 * 8 + 1] = {};
};
template <int N>
struct SizedKind : Kind<N>, ISized {
  int Size() const override { return N; }
};
template <int N>
struct DerivedKind : SizedKind<N> {
  double extra = 0;
};

template <int... N>
void AddKinds(SceneObject& o, std::integer_sequence<int, N...>) {
  (o.AddComponent<Kind<N>>(), ...);
  (o.AddComponent<SizedKind<N + 100>>(), ...);
  (o.AddComponent<DerivedKind<N + 200>>(), ...);
}

// What every lookup by class stands on: the cast gives dynamic_cast's answer for every component and target, cold
// or warm, whatever classes were cast before it and in whatever order.
TEST_F(SceneTest, TheComponentCastAnswersAsDynamicCastForEveryClass) {
  SceneObject* o = world.CreateObject("kinds");
  AddKinds(*o, std::make_integer_sequence<int, 24>{});
  o->AddComponent<Thing>()->id = 7;
  std::vector<Component*> all;
  for (auto& c : o->components()) all.push_back(c.get());
  std::mt19937 rng(5);
  for (int round = 0; round < 4; ++round) {
    for (Component* c : all) {
      ASSERT_EQ(engine::ComponentCast<ISized>(c), dynamic_cast<ISized*>(c));
      ASSERT_EQ(engine::ComponentCast<IThing>(c), dynamic_cast<IThing*>(c));
      ASSERT_EQ(engine::ComponentCast<Thing>(c), dynamic_cast<Thing*>(c));
      ASSERT_EQ(engine::ComponentCast<SizedKind<103>>(c), dynamic_cast<SizedKind<103>*>(c));
      ASSERT_EQ(engine::ComponentCast<Kind<103>>(c), dynamic_cast<Kind<103>*>(c));
      ASSERT_EQ(engine::ComponentCast<const ISized>(static_cast<const Component*>(c)), dynamic_cast<const ISized*>(c));
      ASSERT_EQ(engine::ComponentCast<Component>(c), c);
    }
    std::shuffle(all.begin(), all.end(), rng);
  }
  // The lookups built on it: first match in the order added, the skipped ones skipped.
  EXPECT_EQ(o->GetComponent<ISized>()->Size(), 100);
  EXPECT_EQ(o->GetComponent<IThing>()->Id(), 7);
  EXPECT_EQ(o->GetComponents<ISized>().size(), 48u);
  EXPECT_EQ(o->GetComponent<DerivedKind<205>>()->Size(), 205);
  world.Destroy(o->GetComponent<SizedKind<100>>());
  EXPECT_EQ(o->GetComponent<ISized>()->Size(), 101);
}

TEST_F(SceneTest, SceneSwitchKeepsOnlySurvivors) {
  engine::Scenes::Register("one", [](engine::World& w) { w.CreateObject("from-one"); });
  world.LoadScene("one");
  SceneObject* keeper = world.CreateObject("keeper");
  world.DontDestroyOnLoad(keeper);
  engine::Scenes::Register("two", [](engine::World& w) { w.CreateObject("from-two"); });
  Ref<SceneObject> k(keeper);
  world.LoadScene("two");
  EXPECT_TRUE(k);
  EXPECT_EQ(world.Find("from-one"), nullptr);
  EXPECT_NE(world.Find("from-two"), nullptr);
  EXPECT_EQ(world.sceneName(), "two");
}

TEST_F(SceneTest, TransformPlacement) {
  SceneObject* p = world.CreateObject("p");
  p->transform().SetPosition({1, 2, 3});
  p->transform().SetEulerAngles({0, 90, 0});
  SceneObject* c = world.CreateObject("c");
  c->transform().SetPosition({1, 2, 4});  // one unit in front of p (p faces +x after the turn: that is its right)
  c->transform().SetParent(&p->transform(), true);
  EXPECT_NEAR(c->transform().position().z, 4.0f, 1e-5);
  glm::vec3 lp = c->transform().localPosition();
  EXPECT_NEAR(lp.x, -1.0f, 1e-5);  // world +z is p's left after a 90 degree turn about y
  EXPECT_NEAR(p->transform().forward().x, 1.0f, 1e-5);
  EXPECT_NEAR(p->transform().right().z, -1.0f, 1e-5);
  c->transform().SetParent(nullptr, false);
  EXPECT_NEAR(c->transform().position().x, -1.0f, 1e-5);  // kept the local values

  // Euler angles: applied about Z, then X, then Y, and read back the same.
  glm::vec3 e{30, 45, 60};
  p->transform().SetEulerAngles(e);
  glm::vec3 back = p->transform().eulerAngles();
  EXPECT_NEAR(back.x, 30, 1e-3);
  EXPECT_NEAR(back.y, 45, 1e-3);
  EXPECT_NEAR(back.z, 60, 1e-3);
  glm::quat manual = glm::angleAxis(glm::radians(45.f), glm::vec3(0, 1, 0)) *
                     glm::angleAxis(glm::radians(30.f), glm::vec3(1, 0, 0)) *
                     glm::angleAxis(glm::radians(60.f), glm::vec3(0, 0, 1));
  EXPECT_NEAR(glm::abs(glm::dot(manual, p->transform().rotation())), 1.0f, 1e-5);

  p->transform().SetPosition({0, 0, 0});
  p->transform().LookAt({0, 0, -5});
  EXPECT_NEAR(p->transform().forward().z, -1.0f, 1e-5);
  EXPECT_NEAR(p->transform().up().y, 1.0f, 1e-5);
}

}  // namespace

#include "engine/render/camera.h"

namespace {
// The world matrix, cached per transform, is bit for bit the product of the chain's local matrices made afresh
// (translate * rotate * scale, as glm makes them) after every kind of change: a placement with signed zeros and
// mirroring scales, a parent moved or turned, a child re-parented, a transform turned in place to the same value.
TEST_F(SceneTest, TheCachedWorldMatrixAndRotationAreFreshProductsOfTheChainBitForBit) {
  const auto local = [](const engine::Transform& t) {
    return glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
           glm::scale(glm::mat4(1.0f), t.localScale());
  };
  const auto fresh = [&local](const engine::Transform& t) {  // root first: parent's world times the local
    std::vector<const engine::Transform*> up;
    for (const engine::Transform* p = &t; p; p = p->parent()) up.push_back(p);
    glm::mat4 m = local(*up.back());
    for (size_t i = up.size() - 1; i-- > 0;) m = m * local(*up[i]);
    return m;
  };
  const auto same = [](const glm::mat4& a, const glm::mat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const auto freshRotation = [](const engine::Transform& t) {  // own turn first, then each parent's
    glm::quat q = t.localRotation();
    for (const engine::Transform* p = t.parent(); p; p = p->parent()) q = p->localRotation() * q;
    return glm::normalize(q);
  };
  // The rotation, forward and position as read (kept between changes), against fresh ones.
  const auto sameRotation = [&freshRotation, &fresh](const engine::Transform& t) {
    const glm::quat a = t.rotation(), b = freshRotation(t);
    const glm::vec3 f = t.forward(), g = b * glm::vec3(0, 0, 1);
    const glm::vec3 at = t.position(), column(fresh(t)[3]);
    return std::memcmp(&a, &b, sizeof a) == 0 && std::memcmp(&f, &g, sizeof f) == 0 &&
           std::memcmp(&at, &column, sizeof at) == 0;
  };
  SceneObject* g = world.CreateObject("g");
  SceneObject* p = world.CreateObject("p", &g->transform());
  SceneObject* c = world.CreateObject("c", &p->transform());
  SceneObject* other = world.CreateObject("other");
  const glm::vec3 up(0, 1, 0);
  struct Placement {
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
  };
  const Placement placements[] = {
      {{0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1}},
      {{-0.0f, 0, -0.0f}, {1, -0.0f, 0, -0.0f}, {1, 1, 1}},
      {{1.5f, -0.0f, -2}, glm::angleAxis(glm::radians(90.0f), up), {-1, 1, 1}},
      {{-3, 0.25f, 0}, glm::angleAxis(glm::radians(180.0f), up), {2, -0.0f, -0.5f}},
      {{0, 0, 7}, glm::angleAxis(glm::radians(-37.0f), glm::normalize(glm::vec3(1, 2, -3))), {0.3f, 0.3f, 0.3f}},
      {{1e-30f, -1e-30f, 4}, glm::angleAxis(glm::radians(270.0f), glm::vec3(1, 0, 0)), {1, -1, -1}},
      {{5, 5, 5}, glm::quat(0, 0, -0.0f, -1), {1e-20f, 1, 1}},
  };
  const size_t n = std::size(placements);
  engine::Transform* chain[] = {&g->transform(), &p->transform(), &c->transform()};
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE("placement " + std::to_string(i));
    for (size_t k = 0; k < 3; ++k) {
      const Placement& pl = placements[(i + k * 3) % n];
      chain[k]->SetLocalPosition(pl.position);
      chain[k]->SetLocalRotation(pl.rotation);
      chain[k]->SetLocalScale(pl.scale);
    }
    for (engine::Transform* t : chain) EXPECT_TRUE(same(t->localToWorldMatrix(), fresh(*t)));
    for (engine::Transform* t : chain) EXPECT_TRUE(sameRotation(*t));
    // A root's position, read without the matrix, is the matrix's, bit for bit (signed zeros, any turn and scale).
    const glm::vec3 rootAt = g->transform().position();
    const glm::vec3 column(fresh(g->transform())[3]);
    EXPECT_EQ(std::memcmp(&rootAt, &column, sizeof rootAt), 0);
    // The grandparent moves and turns: the read child follows.
    g->transform().SetLocalPosition(g->transform().localPosition() + glm::vec3(0.5f, 0, -0.25f));
    EXPECT_TRUE(same(c->transform().localToWorldMatrix(), fresh(c->transform())));
    g->transform().SetLocalRotation(glm::angleAxis(glm::radians(33.0f), up) * g->transform().localRotation());
    EXPECT_EQ(c->transform().position(), glm::vec3(fresh(c->transform())[3]));
    EXPECT_TRUE(sameRotation(c->transform()));
    // Turned in place to the rotation it has, then re-parented keeping its local values, and back.
    p->transform().SetRotation(p->transform().rotation());
    EXPECT_TRUE(same(c->transform().localToWorldMatrix(), fresh(c->transform())));
    EXPECT_TRUE(sameRotation(c->transform()));
    c->transform().SetParent(&other->transform(), false);
    EXPECT_TRUE(same(c->transform().localToWorldMatrix(), fresh(c->transform())));
    EXPECT_TRUE(sameRotation(c->transform()));
    other->transform().SetLocalPosition(placements[i].position + glm::vec3(1, 0, 0));
    EXPECT_TRUE(same(c->transform().localToWorldMatrix(), fresh(c->transform())));
    c->transform().SetParent(&p->transform(), false);
    EXPECT_TRUE(same(c->transform().localToWorldMatrix(), fresh(c->transform())));
    // The rotation follows a turn of the parent it is under, and its moves to other parents.
    EXPECT_TRUE(sameRotation(c->transform()));
    c->transform().SetParent(&other->transform(), true);  // keeping its world placement: new locals
    other->transform().SetLocalRotation(placements[(i + 1) % n].rotation);
    EXPECT_TRUE(same(c->transform().localToWorldMatrix(), fresh(c->transform())));
    EXPECT_TRUE(sameRotation(c->transform()));
    c->transform().SetParent(nullptr, false);  // a root again, then back under p
    EXPECT_TRUE(sameRotation(c->transform()));
    c->transform().SetParent(&p->transform(), false);
    EXPECT_TRUE(sameRotation(c->transform()));
    for (engine::Transform* t : chain) EXPECT_TRUE(sameRotation(*t));
  }
}

// What the readers of version() (physics poses, label and indicator turns, the bot's boxes, the dialog fit) rely
// on: every change of a transform or of one of its ancestors moves its version to a number it never had before,
// and nothing else moves it (not a change of a sibling, a child or another tree, not reading the placement).
TEST_F(SceneTest, AVersionMovesWithEveryChangeOfItsChainAndWithNothingElse) {
  SceneObject* g = world.CreateObject("g");
  SceneObject* p = world.CreateObject("p", &g->transform());
  SceneObject* c = world.CreateObject("c", &p->transform());
  SceneObject* s = world.CreateObject("s", &g->transform());
  SceneObject* o = world.CreateObject("o");
  engine::Transform* all[] = {&g->transform(), &p->transform(), &c->transform(), &s->transform(), &o->transform()};
  using Change = std::function<void(engine::Transform&)>;
  const glm::quat turn = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
  const std::pair<const char*, Change> changes[] = {
      {"SetLocalPosition", [](engine::Transform& t) { t.SetLocalPosition(t.localPosition() + glm::vec3(1, 0, 0)); }},
      {"SetLocalRotation", [&](engine::Transform& t) { t.SetLocalRotation(turn * t.localRotation()); }},
      {"SetLocalScale", [](engine::Transform& t) { t.SetLocalScale(t.localScale() * 2.0f); }},
      {"SetLocalEulerAngles", [](engine::Transform& t) { t.SetLocalEulerAngles({0, 10, 0}); }},
      {"SetPosition", [](engine::Transform& t) { t.SetPosition(t.position() + glm::vec3(0, 0, 1)); }},
      {"SetRotation", [&](engine::Transform& t) { t.SetRotation(turn * t.rotation()); }},
      {"SetEulerAngles", [](engine::Transform& t) { t.SetEulerAngles({0, 20, 0}); }},
      {"SetPositionAndRotation", [&](engine::Transform& t) { t.SetPositionAndRotation({2, 0, 2}, turn); }},
      {"SetPosition to where it is", [](engine::Transform& t) { t.SetPosition(t.position()); }},
      {"Translate", [](engine::Transform& t) { t.Translate({0, 1, 0}); }},
      {"LookAt", [](engine::Transform& t) { t.LookAt(t.position() + glm::vec3(1, 0, 3)); }},
  };
  std::vector<std::set<uint64_t>> seen(std::size(all));
  std::vector<uint64_t> last(std::size(all));
  const auto note = [&] {
    for (size_t i = 0; i < std::size(all); ++i) {
      last[i] = all[i]->version();
      seen[i].insert(last[i]);
    }
  };
  // After `changed` changed (null: nothing did): those at or below it, and only those, have a version they never had.
  const auto expectMoved = [&](const engine::Transform* changed, const std::string& what) {
    for (size_t i = 0; i < std::size(all); ++i) {
      const engine::Transform& t = *all[i];
      const uint64_t v = t.version();
      EXPECT_EQ(v, t.version()) << what << ": read twice";
      if (changed && t.IsChildOf(changed)) {
        EXPECT_EQ(seen[i].count(v), 0u) << what << ": " << t.gameObject().name() << " must move to a new number";
      } else {
        EXPECT_EQ(v, last[i]) << what << ": " << t.gameObject().name() << " must stay";
      }
    }
    note();
  };
  note();
  for (const auto& [name, change] : changes) {
    for (engine::Transform* t : all) {
      change(*t);
      expectMoved(t, std::string(name) + " on " + t->gameObject().name());
      // Reading every placement moves nothing.
      for (engine::Transform* r : all) {
        (void)r->position();
        (void)r->rotation();
        (void)r->localToWorldMatrix();
      }
      expectMoved(nullptr, "reads");
    }
  }
  // Parents: the moved one and its subtree move, to a parent with older stamps too, and back; the old parent stays.
  c->transform().SetParent(&o->transform());
  expectMoved(&c->transform(), "c under o");
  for (int i = 0; i < 3; ++i) {
    p->transform().SetLocalPosition({float(i), 0, 0});  // p's stamps grow newer than o's
    expectMoved(&p->transform(), "p moved");
  }
  c->transform().SetParent(&p->transform(), false);
  expectMoved(&c->transform(), "c back under p");
  c->transform().SetParent(nullptr, false);
  expectMoved(&c->transform(), "c a root");
  p->transform().SetParent(&s->transform());
  expectMoved(&p->transform(), "p under s");
}

// A position is read without the world matrix where that gives the same bits; off finite places (an infinity
// spreads NaN over the matrix's column) it is the matrix's column all the same.
TEST_F(SceneTest, APositionIsTheWorldMatrixColumnOffFinitePlacesToo) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    glm::vec3 parentAt, childAt;
    glm::quat childTurn;
  };
  const glm::quat none(1, 0, 0, 0);
  const Case cases[] = {
      {"finite", {1, -0.0f, 2}, {-0.0f, 3, 0}, glm::angleAxis(0.5f, glm::vec3(0, 1, 0))},
      {"an infinite child", {1, 0, 2}, {inf, 0, 0}, none},
      {"a child at NaN", {1, 0, 2}, {0, nan, 0}, none},
      {"a turn of NaN", {1, 0, 2}, {1, 1, 1}, glm::quat(nan, 0, 0, 0)},
      {"an infinite parent", {0, 0, -inf}, {1, 1, 1}, none},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SceneObject* parent = world.CreateObject("parent");
    SceneObject* child = world.CreateObject("child", &parent->transform());
    parent->transform().SetLocalPosition(k.parentAt);
    parent->transform().SetLocalRotation(glm::angleAxis(1.0f, glm::vec3(0, 1, 0)));
    child->transform().SetLocalPosition(k.childAt);
    child->transform().SetLocalRotation(k.childTurn);
    for (engine::Transform* t : {&parent->transform(), &child->transform()}) {
      const glm::vec3 at = t->position();
      const glm::vec3 column(t->localToWorldMatrix()[3]);
      EXPECT_EQ(std::memcmp(&at, &column, sizeof at), 0) << t->gameObject().name();
    }
  }
}

TEST_F(SceneTest, CameraProjectsWorldPointsToPixelsAndBack) {
  engine::Camera::SetScreenSize(540, 960);
  auto* cam = world.CreateObject("cam")->AddComponent<engine::Camera>();
  cam->transform().SetPosition({0, 10, 10});
  cam->transform().LookAt({0, 0, 0});
  ASSERT_EQ(engine::Camera::Main(), cam);
  glm::vec3 centre = cam->WorldToScreenPoint({0, 0, 0});
  EXPECT_NEAR(centre.x, 270, 0.5);
  EXPECT_NEAR(centre.y, 480, 0.5);
  EXPECT_NEAR(centre.z, std::sqrt(200.0f), 1e-3);
  // +x is to the right on screen for a camera looking toward -z from +z... the world is left-handed: looking
  // along -z, +x is on the left.
  EXPECT_LT(cam->WorldToScreenPoint({1, 0, 0}).x, centre.x);
  glm::vec3 p = cam->WorldToScreenPoint({2, 0, -3});
  glm::vec3 back = cam->ScreenToWorldPoint(p);
  EXPECT_NEAR(back.x, 2, 1e-3);
  EXPECT_NEAR(back.z, -3, 1e-3);
  cam->SetEnabled(false);
  EXPECT_EQ(engine::Camera::Main(), nullptr);
}
}  // namespace

namespace {
TEST_F(SceneTest, AThrowingCallIsLoggedAndTheFrameGoesOn) {
  struct Faulty : Component {
    void Awake() override { throw std::runtime_error("bad wiring"); }
    void Update() override { throw std::runtime_error("bad update"); }
  };
  engine::LogCapture cap;
  Recorder* after = nullptr;
  {
    engine::BuildScope b(world);  // the throw happens in the scope's end, where it must not terminate
    world.CreateObject("faulty")->AddComponent<Faulty>();
    after = Make("after");
  }
  Frame();
  EXPECT_TRUE(cap.Contains("Awake in 'faulty': bad wiring", engine::LogLevel::Error));
  EXPECT_TRUE(cap.Contains("Update in 'faulty': bad update", engine::LogLevel::Error));
  EXPECT_EQ(Only({".Awake", ".Start", ".Update"}), (Calls{"after.Awake", "after.Start", "after.Update"}));
  (void)after;
}
}  // namespace

namespace {
TEST_F(SceneTest, DestroyImmediateDuringUpdateSkipsNoOneAndRunsNoOneTwice) {
  // b is made before a; a's Update tears b down at once. Everyone after a in the frame still updates exactly once
  // (the frame's loops walk the component list by index, so it must not shrink under them).
  Recorder* b = Make("b");
  Recorder* a = Make("a");
  Make("c");
  Make("d");
  Frame();
  Take();
  a->onUpdate = [this, b](Recorder&) { world.DestroyImmediate(&b->gameObject()); };
  Frame();
  EXPECT_EQ(Only({".Update"}), (Calls{"b.Update", "a.Update", "c.Update", "d.Update"}));
  a->onUpdate = nullptr;
  Frame();
  EXPECT_EQ(Only({".Update"}), (Calls{"a.Update", "c.Update", "d.Update"}));
  EXPECT_EQ(world.Find("b"), nullptr);
}
}  // namespace

namespace {
TEST_F(SceneTest, ASubsystemMadeOrRemovedDuringTheFrameIsSafe) {
  // A system step that sets up more systems (a level part making its physics from a trigger call) must not break
  // the loop it runs in; a new one takes part from its next phase on.
  struct Counting : engine::Subsystem {
    int late = 0;
    void OnLateStep(engine::World&, float) override { ++late; }
  };
  struct Spawner : engine::Subsystem {
    std::vector<std::unique_ptr<Counting>>* made = nullptr;
    Counting* remove = nullptr;
    void OnFixedStep(engine::World& w, float) override {
      w.RemoveSubsystem(remove);
      for (int i = 0; i < 8; ++i) {
        made->push_back(std::make_unique<Counting>());
        w.AddSubsystem(made->back().get());
      }
    }
  };
  std::vector<std::unique_ptr<Counting>> made;
  made.reserve(64);
  Spawner spawner;
  spawner.made = &made;
  Counting gone;    // removed by the spawner: not stepped, and its removal skips no one
  Counting before;  // already there, after the spawner: still stepped once
  spawner.remove = &gone;
  world.AddSubsystem(&spawner);
  world.AddSubsystem(&gone);
  world.AddSubsystem(&before);
  Frame(0.02f);
  world.RemoveSubsystem(&spawner);
  world.RemoveSubsystem(&before);
  EXPECT_EQ(before.late, 1);
  EXPECT_EQ(gone.late, 0);
  ASSERT_EQ(made.size(), 8u);
  for (auto& c : made) EXPECT_EQ(c->late, 1);
  for (auto& c : made) world.RemoveSubsystem(c.get());
}
}  // namespace

namespace {
TEST_F(SceneTest, SwitchingAParentWhileAChildTearsDownASiblingAtOnce) {
  // Outside a frame DestroyImmediate frees the memory at once. The parent's walk over its children must not touch
  // a sibling that an earlier child's OnDisable (or OnEnable) has freed, nor a child (or the parent) that tore
  // itself down.
  struct Case {
    const char* name;
    bool on;        // switched back on (the hook is OnEnable) rather than off (OnDisable)
    int destroyer;  // which child's hook destroys
    int victim;     // what it destroys: a child index, or -1 for the parent
    Calls expected;
  };
  const std::vector<Case> cases = {
      {"off: first child destroys the next one", false, 0, 1,
       {"p.OnDisable", "a.OnDisable", "b.OnDisable", "b.OnDestroy", "c.OnDisable"}},
      {"off: first child destroys the last one", false, 0, 2,
       {"p.OnDisable", "a.OnDisable", "c.OnDisable", "c.OnDestroy", "b.OnDisable"}},
      {"off: middle child destroys itself", false, 1, 1,
       {"p.OnDisable", "a.OnDisable", "b.OnDisable", "b.OnDestroy", "c.OnDisable"}},
      {"off: first child destroys the parent", false, 0, -1,
       {"p.OnDisable", "a.OnDisable", "b.OnDisable", "c.OnDisable", "p.OnDestroy", "a.OnDestroy", "b.OnDestroy",
        "c.OnDestroy"}},
      {"on: first child destroys the next one", true, 0, 1,
       {"p.OnEnable", "a.OnEnable", "b.OnDestroy", "c.OnEnable"}},
      {"on: first child destroys the parent", true, 0, -1,
       {"p.OnEnable", "a.OnEnable", "p.OnDisable", "a.OnDisable", "p.OnDestroy", "a.OnDestroy", "b.OnDestroy",
        "c.OnDestroy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneRig t;
    Recorder* p = t.Make("p");
    std::vector<Recorder*> kids{t.Make("a", &p->gameObject()), t.Make("b", &p->gameObject()),
                                t.Make("c", &p->gameObject())};
    t.Frame();
    if (c.on) p->gameObject().SetActive(false);
    t.Take();
    SceneObject* victim = c.victim < 0 ? &p->gameObject() : &kids[size_t(c.victim)]->gameObject();
    Recorder* destroyer = kids[size_t(c.destroyer)];
    std::function<void(Recorder&)>* hook = c.on ? &destroyer->onEnable : &destroyer->onDisable;
    *hook = [victim, hook](Recorder& self) {
      // Clearing the hook ends this closure: take what it needs first.
      SceneObject* target = victim;
      engine::World& world = self.world();
      *hook = nullptr;
      world.DestroyImmediate(target);
    };
    ASSERT_FALSE(t.world.inFrame());
    p->gameObject().SetActive(c.on);
    EXPECT_EQ(t.Only({".OnEnable", ".OnDisable", ".OnDestroy"}), c.expected);
    t.Frame();
  }
}
}  // namespace

namespace {
// The frame's per-call lists follow every change of the scene: over many frames of making components of every
// mix of calls, destroying components and objects (deferred and at once) and switching objects off and on, each
// frame calls exactly the components a plain reading of the rules gives, once each, in the order they were made.
struct ChurnLog {
  std::vector<std::string> calls;
};
struct ChurnAll : Component {
  ChurnLog* log = nullptr;
  std::string tag;
  void FixedUpdate() override { log->calls.push_back(tag + ".F"); }
  void Update() override { log->calls.push_back(tag + ".U"); }
  void LateUpdate() override { log->calls.push_back(tag + ".L"); }
};
struct ChurnUpdate : Component {
  ChurnLog* log = nullptr;
  std::string tag;
  void Update() override { log->calls.push_back(tag + ".U"); }
};
struct ChurnLateAndFixed : Component {
  ChurnLog* log = nullptr;
  std::string tag;
  void FixedUpdate() override { log->calls.push_back(tag + ".F"); }
  void LateUpdate() override { log->calls.push_back(tag + ".L"); }
};
struct ChurnNone : Component {};

TEST(SceneChurn, EveryFrameCallsTheLiveComponentsInTheOrderTheyWereMade) {
  testing_support::WorldRig rig;
  engine::World& world = rig.world;
  ChurnLog log;
  struct Entry {
    Ref<Component> c;
    std::string tag;
    bool fixed, update, late;
    size_t object;
    bool destroyed = false;
  };
  struct Obj {
    Ref<SceneObject> o;
    bool active = true;
    bool dying = false;  // Destroy asked for: still called this frame, gone after it
    bool gone = false;
  };
  std::vector<Entry> entries;
  std::vector<Obj> objects;
  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  auto live = [&](size_t i) { return !objects[i].gone && !objects[i].dying; };
  auto add = [&](size_t oi) {
    SceneObject* o = objects[oi].o.Get();
    const std::string tag = "c" + std::to_string(entries.size());
    // A logging component with the calls it answers (fixed, update, late).
    auto logging = [&]<class C>(bool fixed, bool update, bool late) {
      auto* c = o->AddComponent<C>();
      c->log = &log;
      c->tag = tag;
      entries.push_back({Ref<Component>(c), tag, fixed, update, late, oi});
    };
    switch (rnd(4)) {
      case 0: logging.operator()<ChurnAll>(true, true, true); break;
      case 1: logging.operator()<ChurnUpdate>(false, true, false); break;
      case 2: logging.operator()<ChurnLateAndFixed>(true, false, true); break;
      default:
        entries.push_back({Ref<Component>(o->AddComponent<ChurnNone>()), tag, false, false, false, oi});
    }
  };
  for (int frame = 0; frame < 300; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    for (int op = 0, ops = int(rnd(6)); op < ops; ++op) {
      const uint32_t what = rnd(10);
      if (what < 4 || objects.empty()) {  // a component on a new object or on one still here
        size_t oi = objects.empty() ? 0 : rnd(uint32_t(objects.size()));
        if (what < 2 || objects.empty() || !live(oi)) {
          oi = objects.size();
          objects.push_back({Ref<SceneObject>(world.CreateObject("o"))});
        }
        add(oi);
        continue;
      }
      if (entries.empty()) continue;
      const size_t oi = rnd(uint32_t(objects.size()));
      if (!live(oi)) continue;
      Obj& obj = objects[oi];
      switch (what) {
        case 4:
        case 5:
          for (Entry& e : entries)  // the oldest component still there on that object
            if (e.object == oi && !e.destroyed) {
              world.Destroy(e.c.Get());
              e.destroyed = true;
              break;
            }
          break;
        case 6:
          world.Destroy(obj.o.Get());
          obj.dying = true;
          break;
        case 7:
          world.DestroyImmediate(obj.o.Get());
          obj.gone = true;
          break;
        default:
          obj.active = !obj.active;
          obj.o->SetActive(obj.active);
      }
    }
    // One fixed step a frame at this dt; Start of new ones comes first, so they are called in this frame.
    std::vector<std::string> expected;
    for (const char phase : {'F', 'U', 'L'})
      for (const Entry& e : entries) {
        const Obj& obj = objects[e.object];
        const bool has = phase == 'F' ? e.fixed : phase == 'U' ? e.update : e.late;
        if (has && !e.destroyed && !obj.gone && obj.active) expected.push_back(e.tag + "." + phase);
      }
    log.calls.clear();
    rig.Frame(0.02f);
    ASSERT_EQ(log.calls, expected);
    for (Obj& obj : objects)
      if (obj.dying) {
        obj.dying = false;
        obj.gone = true;
      }
    size_t count = 0;
    for (const Entry& e : entries) {
      const bool there = !e.destroyed && !objects[e.object].gone;
      ASSERT_EQ(bool(e.c), there) << e.tag;
      count += there;
    }
    EXPECT_EQ(world.componentCount(), count);
  }
}
}  // namespace

namespace {
// Changes made by the calls of a phase, to the components that phase still has to reach: over many frames of
// components that, from inside their FixedUpdate, Update and LateUpdate, switch objects and components on and off,
// add components and objects, destroy (deferred and at once) and reparent, every phase calls exactly what the plain
// rule gives, checked at each call: the components added before the phase began, in the order they were added,
// each called if at its turn it is started, not marked for destroying, enabled and on an object active in the
// hierarchy. So one switched on ahead of the walk is called in that phase, one switched off ahead is not, one whose
// turn has passed waits for the next frame, and one added during the phase is not called in it. The Start pass
// likewise, where the Start calls make the changes: in the order added, each that can start at its turn (awake,
// enabled, active, not marked for destroying) starts, those made during the pass too.
struct TurnRig;
struct TurnProbe : Component {
  TurnRig* rig = nullptr;
  size_t id = 0;
  void Start() override;
};
// Answers every per-frame call.
struct TurnAll : TurnProbe {
  void FixedUpdate() override;
  void Update() override;
  void LateUpdate() override;
};
// Answers Update only: the world finds its other two empty and drops it from those lists.
struct TurnUpdateOnly : TurnProbe {
  void Update() override;
};

struct TurnRig : engine::Subsystem {
  enum Phase { kFixed, kUpdate, kLate, kNone };
  struct Entry {
    Ref<Component> c;
    bool answers[3];
    bool started = false;
    bool destroyAsked = false;
  };
  engine::World& world;
  std::mt19937 rng;
  std::vector<Entry> entries;  // in the order added: the order of every phase's calls
  std::vector<Ref<SceneObject>> objects;
  Phase phase = kNone;
  size_t limit = 0;  // entries there when the running phase began
  size_t next = 0;   // the first entry whose turn is still to come
  std::vector<bool> callableAtBegin;
  bool sawUpdate = false;
  bool inStartPass = false;
  size_t nextStart = 0;  // the first entry whose turn in the Start pass is still to come
  std::vector<bool> readyAtPassBegin;
  // What the run went through, so that a change of the scene's mix cannot leave the cases above unexercised.
  int calls = 0, calledAfterSwitchOnInPhase = 0, skippedAfterSwitchOffInPhase = 0, addedInPhase = 0;
  int starts = 0, startedAfterReadiedInPass = 0, startedMadeInPass = 0;
  bool failed = false;

  TurnRig(engine::World& w, uint32_t seed) : world(w), rng(seed) { world.AddSubsystem(this); }
  ~TurnRig() override { world.RemoveSubsystem(this); }

  uint32_t Roll(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

  bool Callable(size_t j) const {
    const Entry& e = entries[j];
    const Component* c = e.c.Get();
    return c && e.started && !e.destroyAsked && c->isActiveAndEnabled();
  }
  bool Ready(size_t j) const {
    const Entry& e = entries[j];
    const Component* c = e.c.Get();
    return c && !e.started && !e.destroyAsked && c->isActiveAndEnabled();
  }
  void OnStart(size_t id) {
    if (!inStartPass) Fail("Start of entry " + std::to_string(id) + " outside the Start pass");
    if (id < nextStart) Fail("Start of entry " + std::to_string(id) + " out of order");
    for (size_t j = nextStart; j < id; ++j)
      if (Ready(j)) Fail("entry " + std::to_string(j) + " could start at its turn and did not");
    if (!Ready(id)) Fail("Start of entry " + std::to_string(id) + ", which could not start");
    entries[id].started = true;
    ++starts;
    if (id >= readyAtPassBegin.size()) ++startedMadeInPass;
    else if (!readyAtPassBegin[id]) ++startedAfterReadiedInPass;
    nextStart = id + 1;
    Act(3);
  }
  void EndStartPass() {
    if (!inStartPass) return;
    inStartPass = false;
    for (size_t j = nextStart; j < entries.size(); ++j)
      if (Ready(j)) Fail("entry " + std::to_string(j) + " could start at its turn in the pass and did not");
  }
  void Fail(const std::string& what) {
    if (failed) return;  // the first fault tells; the rest follow from it
    failed = true;
    ADD_FAILURE() << what << " (frame " << world.clock().frameCount << ", phase " << int(phase) << ")";
  }
  void Begin(Phase p) {
    phase = p;
    limit = entries.size();
    next = 0;
    callableAtBegin.assign(limit, false);
    for (size_t j = 0; j < limit; ++j) callableAtBegin[j] = Callable(j);
    if (p == kUpdate) sawUpdate = true;
  }
  // Every entry between the last call and `to` had its turn and must not have been callable.
  void Passed(size_t to) {
    for (size_t j = next; j < to && j < limit; ++j) {
      if (!entries[j].answers[phase]) continue;
      if (Callable(j)) Fail("entry " + std::to_string(j) + " was callable at its turn and not called");
      if (callableAtBegin[j]) ++skippedAfterSwitchOffInPhase;
    }
  }
  void End() {
    Passed(limit);
    phase = kNone;
  }
  void OnCall(Phase p, size_t id) {
    EndStartPass();
    if (p == kLate && phase == kUpdate) End();
    if (p == kLate && phase == kNone && !sawUpdate) {
      Begin(kUpdate);
      End();
    }
    if (phase != p) Begin(p);
    ++calls;
    if (id >= limit) Fail("entry " + std::to_string(id) + ", added during the phase, was called in it");
    if (id < next) Fail("entry " + std::to_string(id) + " called out of order or twice");
    Passed(id);
    if (!Callable(id)) Fail("entry " + std::to_string(id) + " called while it could not be");
    if (id < limit && !callableAtBegin[id]) ++calledAfterSwitchOnInPhase;
    next = id + 1;
    Act(2);
  }
  // Subsystem hooks: the ends of the phases.
  void OnInput(engine::World&) override {
    sawUpdate = false;
    inStartPass = true;
    nextStart = 0;
    readyAtPassBegin.assign(entries.size(), false);
    for (size_t j = 0; j < entries.size(); ++j) readyAtPassBegin[j] = Ready(j);
  }
  void OnFixedStep(engine::World&, float) override {
    EndStartPass();
    if (phase != kFixed) Begin(kFixed);
    End();
  }
  void OnLateStep(engine::World&, float) override {
    EndStartPass();
    if (phase == kUpdate) End();
    if (!sawUpdate) {
      Begin(kUpdate);
      End();
    }
    if (phase != kLate) Begin(kLate);
    End();
  }

  SceneObject* AnyObject() {
    for (int tries = 0; tries < 4 && !objects.empty(); ++tries)
      if (SceneObject* o = objects[Roll(uint32_t(objects.size()))].Get())
        if (!o->destroyRequested()) return o;
    return nullptr;
  }
  size_t LiveObjects() const {
    size_t n = 0;
    for (const auto& o : objects) n += o && !o->destroyRequested();
    return n;
  }
  void AddTo(SceneObject* o) {
    const uint32_t kind = Roll(5);
    TurnProbe* c;
    if (kind < 3) {
      c = o->AddComponent<TurnAll>();
      entries.push_back({Ref<Component>(c), {true, true, true}});
    } else if (kind == 3) {
      c = o->AddComponent<TurnUpdateOnly>();
      entries.push_back({Ref<Component>(c), {false, true, false}});
    } else {
      c = o->AddComponent<TurnProbe>();  // answers none (each empty call is unseen)
      entries.push_back({Ref<Component>(c), {false, false, false}});
    }
    c->rig = this;
    c->id = entries.size() - 1;
    if (phase != kNone) ++addedInPhase;
  }
  SceneObject* Make() {
    SceneObject* parent = Roll(2) ? AnyObject() : nullptr;
    SceneObject* o = world.CreateObject("o", parent ? &parent->transform() : nullptr);
    objects.emplace_back(o);
    if (Roll(3) == 0) o->SetActive(false);
    return o;
  }
  void Act(int most) {
    for (int k = 0, n = int(Roll(uint32_t(most) + 1)); k < n; ++k) {
      const uint32_t what = Roll(16);
      if (what < 4) {  // switch an object
        if (SceneObject* o = AnyObject()) o->SetActive(!o->activeSelf());
      } else if (what < 8) {  // switch a component
        if (entries.empty()) continue;
        if (Component* c = entries[Roll(uint32_t(entries.size()))].c.Get()) c->SetEnabled(!c->enabled());
      } else if (what < 10) {  // a component, on a new object when the scene is small
        SceneObject* o = LiveObjects() < 30 || Roll(4) == 0 ? nullptr : AnyObject();
        if (!o && LiveObjects() < 45) o = Make();
        if (o) AddTo(o);
      } else if (what == 10) {
        if (entries.empty()) continue;
        Entry& e = entries[Roll(uint32_t(entries.size()))];
        if (Component* c = e.c.Get()) {
          world.Destroy(c);
          e.destroyAsked = true;
        }
      } else if (what == 11) {
        if (LiveObjects() > 20)
          if (SceneObject* o = AnyObject()) world.Destroy(o);
      } else if (what == 12) {
        if (LiveObjects() > 20)
          if (SceneObject* o = AnyObject()) world.DestroyImmediate(o);
      } else {  // reparent (a cycle is refused by SetParent)
        SceneObject* o = AnyObject();
        SceneObject* to = Roll(4) == 0 ? nullptr : AnyObject();
        if (o) o->transform().SetParent(to ? &to->transform() : nullptr, Roll(2) == 0);
      }
    }
  }
};

void TurnProbe::Start() { rig->OnStart(id); }
void TurnAll::FixedUpdate() { rig->OnCall(TurnRig::kFixed, id); }
void TurnAll::Update() { rig->OnCall(TurnRig::kUpdate, id); }
void TurnAll::LateUpdate() { rig->OnCall(TurnRig::kLate, id); }
void TurnUpdateOnly::Update() { rig->OnCall(TurnRig::kUpdate, id); }

TEST(ScenePhases, ChangesDuringAWalkReachTheComponentsWhoseTurnIsStillToCome) {
  int calls = 0, switchedOn = 0, switchedOff = 0, added = 0, starts = 0, startedReadied = 0, startedMade = 0;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing_support::WorldRig w;
    TurnRig rig(w.world, seed);
    for (int i = 0; i < 40; ++i) rig.AddTo(rig.Make());
    // 0, 1 or 2 fixed steps a frame.
    const float dts[] = {0.0f, 0.01f, 0.02f, 0.045f};
    for (int frame = 0; frame < 400 && !rig.failed; ++frame) {
      rig.Act(3);  // between frames too
      w.Frame(dts[rig.Roll(4)]);
    }
    EXPECT_FALSE(rig.failed);
    calls += rig.calls;
    switchedOn += rig.calledAfterSwitchOnInPhase;
    switchedOff += rig.skippedAfterSwitchOffInPhase;
    added += rig.addedInPhase;
    starts += rig.starts;
    startedReadied += rig.startedAfterReadiedInPass;
    startedMade += rig.startedMadeInPass;
  }
  EXPECT_GT(calls, 10000);
  EXPECT_GT(switchedOn, 100);
  EXPECT_GT(switchedOff, 100);
  EXPECT_GT(added, 100);
  EXPECT_GT(starts, 1000);
  EXPECT_GT(startedReadied, 20);
  EXPECT_GT(startedMade, 50);
}
}  // namespace
