#include "game/core/routine_host.h"

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace Tovaro::Core {

namespace {
// Each world keeps its own host, so a routine started in one world is owned, stepped and ended by that world alone.
struct HostOfWorld {
  engine::Ref<RoutineHostComponent> host;
};
}  // namespace

RoutineHostComponent* RoutineHost::Existing() {
  engine::World* current = engine::World::CurrentOrNull();
  if (!current) return nullptr;
  RoutineHostComponent* c = current->Local<HostOfWorld>().host.Get();
  // A host already asked to go ends its routines with it; it must not take new ones.
  if (c && !c->gameObject().destroyRequested()) return c;
  return nullptr;
}

RoutineHostComponent& RoutineHost::Instance() {
  if (RoutineHostComponent* c = Existing()) return *c;
  engine::World& world = engine::World::Current();
  engine::SceneObject* object = world.CreateObject("RoutineHost");
  object->SetHidden(true);
  world.DontDestroyOnLoad(object);
  auto* c = object->AddComponent<RoutineHostComponent>();
  world.Local<HostOfWorld>().host = engine::Ref<RoutineHostComponent>(c);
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
