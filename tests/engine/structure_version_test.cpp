// World::structureVersion: readers keep what the scene lookups found while the number stays put, so every change
// that can alter a lookup's answer must move it, and the changes a frame makes all the time to what the found
// objects show (positions, switches of components, fields) must not, or the cache is rebuilt every frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"

namespace {

struct Probe : engine::Component {
  int value = 0;
};
struct Other : engine::Component {};

// A small scene: a root with a Probe, a child with an Other, and a second root to reparent onto.
struct Scene : testing_support::WorldRig {
  engine::SceneObject* root = nullptr;
  engine::SceneObject* child = nullptr;
  engine::SceneObject* elsewhere = nullptr;
  Probe* probe = nullptr;
  Other* other = nullptr;
  Scene() {
    root = world.CreateObject("root");
    probe = root->AddComponent<Probe>();
    child = world.CreateObject("child", &root->transform());
    other = child->AddComponent<Other>();
    elsewhere = world.CreateObject("elsewhere");
    Frame();
  }
};

// Hears of every move of the number, with the object concerned (what a reader patches its cache by).
struct Recorder : engine::StructureObserver {
  std::vector<std::string> told;
  void OnStructureChanged(const engine::SceneObject& object) override { told.push_back(object.name()); }
};

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// Each case also names the objects the observers hear of, one per move of the number: a reader that only looks
// again when one of its own objects is named must hear of every object whose answer to a lookup changed (a parent
// switched off names its children too).
TEST(StructureVersion, MovesOnEveryChangeALookupCanSeeAndOnNothingElse) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> change;
    bool moves;
    const char* told;  // the objects named, in order
  };
  const std::vector<Case> cases = {
      {"an object is made", [](Scene& s) { s.world.CreateObject("new"); }, true, "new"},
      {"a child is made", [](Scene& s) { s.world.CreateObject("new", &s.child->transform()); }, true, "new"},
      {"a component is added", [](Scene& s) { s.elsewhere->AddComponent<Probe>(); }, true, "elsewhere"},
      {"an object is switched off", [](Scene& s) { s.child->SetActive(false); }, true, "child"},
      {"a parent is switched off", [](Scene& s) { s.root->SetActive(false); }, true, "root child"},
      {"an object is reparented", [](Scene& s) { s.child->transform().SetParent(&s.elsewhere->transform()); }, true,
       "child"},
      {"an object is marked for destroying", [](Scene& s) { s.world.Destroy(s.child); }, true, "child"},
      {"a component is marked for destroying", [](Scene& s) { s.world.Destroy(s.other); }, true, "child"},
      {"an object is destroyed at once", [](Scene& s) { s.world.DestroyImmediate(s.child); }, true, "child child"},
      {"a parent is destroyed at once", [](Scene& s) { s.world.DestroyImmediate(s.root); }, true,
       "root child root child"},
      {"an object moves", [](Scene& s) { s.child->transform().SetPosition({1, 2, 3}); }, false, ""},
      {"a component is switched off", [](Scene& s) { s.other->SetEnabled(false); }, false, ""},
      {"a field changes", [](Scene& s) { s.probe->value = 5; }, false, ""},
      {"switching on what is on", [](Scene& s) { s.child->SetActive(true); }, false, ""},
      {"reparenting to the same parent", [](Scene& s) { s.child->transform().SetParent(&s.root->transform()); },
       false, ""},
      {"a frame with nothing to do", [](Scene& s) { s.Frame(); }, false, ""},
  };
  for (const Case& c : cases) {
    Scene s;
    Recorder heard;
    s.world.AddStructureObserver(&heard);
    const uint64_t before = s.world.structureVersion();
    c.change(s);
    if (c.moves)
      EXPECT_NE(s.world.structureVersion(), before) << c.name;
    else
      EXPECT_EQ(s.world.structureVersion(), before) << c.name;
    EXPECT_EQ(Joined(heard.told), c.told) << c.name;
    EXPECT_EQ(heard.told.size(), s.world.structureVersion() - before) << c.name << ": one word per move";
    s.world.RemoveStructureObserver(&heard);
  }
}

// An observer that left hears nothing more; one added twice hears each change once.
TEST(StructureVersion, ObserversHearOnceAndNotAfterLeaving) {
  Scene s;
  Recorder heard;
  s.world.AddStructureObserver(&heard);
  s.world.AddStructureObserver(&heard);
  s.world.CreateObject("a");
  s.world.RemoveStructureObserver(&heard);
  s.world.CreateObject("b");
  EXPECT_EQ(Joined(heard.told), "a");
}

// A destroy asked for in one frame is carried out at its end: the lookups change twice (marked, then gone) and
// the number is not back where it was.
TEST(StructureVersion, ADeferredDestroyNeverReturnsToAnEarlierNumber) {
  Scene s;
  const uint64_t start = s.world.structureVersion();
  s.world.Destroy(s.root);
  const uint64_t marked = s.world.structureVersion();
  s.Frame();
  EXPECT_GT(marked, start);
  EXPECT_GT(s.world.structureVersion(), marked);
  EXPECT_TRUE(s.world.FindObjectsOfType<Probe>().empty());
}

}  // namespace
