#include "engine/scene/scene_object.h"

#include "engine/scene/world.h"

namespace engine {

SceneObject::SceneObject(World& world, std::string name) : world_(world), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() {
  Kill();
  // Components go first (their destructors may still look at the object), then the hierarchy links.
  components_.clear();
  transform_.DetachFromParent();
  for (Transform* c : transform_.children_) {
    c->parent_ = nullptr;
    c->MarkDirty();  // a root now: its version must move with its placement
  }
  transform_.children_.clear();
}

void SceneObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  ++componentsAdded_;
  components_.push_back(std::move(c));
  world_.OnComponentAdded(raw);
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* p = transform_.parent();
  RefreshActive(p ? p->gameObject().activeInHierarchy() : true);
}

void SceneObject::RefreshActive(bool parentActive) {
  const bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now) {
    world_.StartMayBeDue();
    // Before any call below: from here on its components may be called in a phase that is running.
    for (const auto& c : components_) world_.Unpark(c.get());
  }
  world_.StructureChanged(*this);
  // Any call below may tear down this object, a child or a sibling at once (DestroyImmediate outside a frame frees
  // the memory before it returns): after each one, go on only through handles that still read as alive.
  const Ref<SceneObject> self(this);
  // Index loops: a call may add components to this object.
  if (now) {
    for (size_t i = 0; self && i < components_.size(); ++i) {
      Component* c = components_[i].get();
      if (c->destroyed_ || c->pendingAwake()) continue;
      if (!c->awoken_) world_.Awaken(c);
      if (self && activeInHierarchy_ && c->enabled_ && !c->onEnableCalled_) world_.CallEnable(c);
    }
  } else {
    for (size_t i = 0; self && i < components_.size(); ++i) {
      const Ref<Component> c(components_[i].get());
      if (c->onEnableCalled_) world_.CallDisable(c.Get());
      // Switching the object off ends every routine its components host.
      if (c) world_.routines().StopAll(c.Get());
    }
  }
  if (!self) return;
  // The calls above may have flipped this object again; children follow what it is now.
  std::vector<Ref<SceneObject>> kids;
  kids.reserve(transform_.children().size());
  for (Transform* ch : transform_.children()) kids.emplace_back(&ch->gameObject());
  for (const Ref<SceneObject>& ch : kids) {
    if (!self) return;
    if (SceneObject* o = ch.Get()) o->RefreshActive(activeInHierarchy_);
  }
}

}  // namespace engine
