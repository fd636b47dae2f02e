#include "game/core/routine_host.h"

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace Tovaro::Core {

namespace {
engine::Ref<RoutineHostComponent>& Host() {
  static engine::Ref<RoutineHostComponent> host;
  return host;
}
}  // namespace

RoutineHostComponent* RoutineHost::Existing() {
  RoutineHostComponent* c = Host().Get();
  engine::World* current = engine::World::CurrentOrNull();
  // A host left in another world (tests make several) is not ours to use.
  if (c && current && &c->world() == current && !c->gameObject().destroyRequested()) return c;
  return nullptr;
}

RoutineHostComponent& RoutineHost::Instance() {
  if (RoutineHostComponent* c = Existing()) return *c;
  engine::World& world = engine::World::Current();
  engine::SceneObject* object = world.CreateObject("RoutineHost");
  object->SetHidden(true);
  world.DontDestroyOnLoad(object);
  auto* c = object->AddComponent<RoutineHostComponent>();
  Host() = engine::Ref<RoutineHostComponent>(c);
  return *c;
}

engine::RoutineHandle RoutineHost::StartRoutine(engine::Routine routine) {
  return Instance().StartRoutine(std::move(routine));
}

void RoutineHost::StopRoutine(engine::RoutineHandle& handle) {
  if (!handle) return;
  if (RoutineHostComponent* c = Existing()) c->StopRoutine(handle);
  handle = {};
}

}  // namespace Tovaro::Core
