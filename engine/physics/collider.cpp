/*
 * Computes the world boxes of collider shapes from their transforms and ties a collider's
 * enabling, disabling and destruction to the physics world. OnEnable registers with the newest
 * PhysicsWorld of its World, which sets physics_; OnDisable and the destructor act only while that
 * pointer is set. bounds() puts the on/off checks in front of worldBox(), while
 * MeasureColliderBounds calls worldBox() directly and makes its own.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {
std::atomic<uint64_t> g_nextColliderId{1};
}

Collider::Collider(ShapeType shape) : id_(g_nextColliderId++), shape_(shape) {}

Collider::~Collider() {
  // Drops the pairs without sending Exit calls, unlike Unregister; physics_ is already null when
  // OnDisable ran first.
  if (physics_) physics_->Forget(this);
}

Bounds Collider::bounds() const {
  if (!enabled() || !gameObject().activeInHierarchy()) return {};
  return worldBox();
}

Bounds Collider::worldBox() const { return localBounds().Transformed(transform().localToWorldMatrix()); }

// Reattach sets at most one of the two.
Rigidbody* Collider::attachedRigidbody() const { return rigidbody_ ? rigidbody_ : driver_; }

void Collider::OnEnable() {
  if (PhysicsWorld* p = PhysicsWorld::Of(world())) p->Register(this);
}

void Collider::OnDisable() {
  if (physics_) physics_->Unregister(this);
}

Bounds BoxCollider::localBounds() const { return Bounds::FromCenterSize(center, size); }

Bounds CircleCollider::localBounds() const {
  return Bounds::FromCenterSize(center, {2.0f * radius, height, 2.0f * radius});
}

Bounds CircleCollider::worldBox() const {
  // An upright cylinder: the circle keeps its size under rotation about y, so the box is not the rotated square's.
  const glm::vec3 c = transform().TransformPoint(center);
  const glm::vec3 s = glm::abs(transform().lossyScale());
  // Radius 0.5 at scale (2, 1, 3) gives 1.5, the radius BuildFixture hands to Box2D.
  const float r = radius * std::max(s.x, s.z);
  const glm::vec3 e(r, height * 0.5f * s.y, r);
  return {c - e, c + e};
}

Bounds SphereCollider::localBounds() const { return Bounds::FromCenterSize(center, glm::vec3(2.0f * radius)); }

Bounds SphereCollider::worldBox() const {
  const glm::vec3 c = transform().TransformPoint(center);
  const glm::vec3 s = glm::abs(transform().lossyScale());
  // The y scale counts here but not in the footprint: radius 0.5 at scale (1, 3, 1) gives
  // half-size 1.5 against a contact radius of 0.5.
  const glm::vec3 e(radius * std::max({s.x, s.y, s.z}));
  return {c - e, c + e};
}

Bounds MeasureColliderBounds(const SceneObject& root, bool includeInactive) {
  Bounds b;
  if (!includeInactive && !root.activeInHierarchy()) return b;
  std::vector<Collider*> cs;
  root.GetComponents(cs);
  for (Collider* c : cs)
    if (includeInactive || c->enabled()) b.Encapsulate(c->worldBox());
  for (Transform* ch : root.transform().children()) b.Encapsulate(MeasureColliderBounds(ch->gameObject(), includeInactive));
  return b;
}

}  // namespace engine
