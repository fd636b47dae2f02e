#pragma once
// A node of the scene: a name, an active flag (its own and in the hierarchy), a physics layer, a transform and
// components. Owned by the World; reach it through Ref<SceneObject> across frames.
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/transform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class World;

class SceneObject : public Object {
 public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;

  World& world() const { return world_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  // Survives scene switches (set through World::DontDestroyOnLoad, inherited by children).
  bool surviveSceneLoad() const { return surviveSceneLoad_; }
  // Tooling objects that no listing should show (the routine host).
  bool hidden() const { return hidden_; }
  void SetHidden(bool h) { hidden_ = h; }
  // Destroy was asked for; the object is removed at the end of the frame.
  bool destroyRequested() const { return destroyRequested_; }

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Counts the components ever added: what a cache of facts about the components (that none answers a call)
  // compares, since only an added component can make such a fact untrue.
  uint64_t componentsAdded() const { return componentsAdded_; }

  // Lookups by class or interface (the answers of dynamic_cast, see ComponentCast), skipping components whose
  // Destroy was asked for.
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = ComponentCast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    GetComponents(out);
    return out;
  }
  // Self first, then children depth-first. Inactive objects are skipped unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* ch : transform_.children())
      if (auto* t = ch->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive);
    return out;
  }
  // Self first, then each parent up to the root.
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
  }

 private:
  friend class World;
  friend class Component;
  friend class Transform;
  void Attach(std::unique_ptr<Component> c);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents(out);
    for (Transform* ch : transform_.children()) ch->gameObject().CollectInChildren(out, includeInactive);
  }
  // Recomputes activeInHierarchy for this subtree and runs the enable/disable calls that the change implies.
  void RefreshActive(bool parentActive);

  World& world_;
  std::string name_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  uint64_t componentsAdded_ = 0;
  uint64_t serial_ = 0;  // its place in the World's creation order (1 for the first object made)
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool surviveSceneLoad_ = false;
  bool hidden_ = false;
  bool destroyRequested_ = false;
  int layer_ = 0;
};

}  // namespace engine
