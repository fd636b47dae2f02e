/*
 * Joins a body to its World's PhysicsWorld while the component is enabled and passes velocities
 * between callers and Box2D. Without a PhysicsWorld, OnEnable does nothing, and a dynamic body's
 * velocity is held in pendingVelocity_.
 */
#include "engine/physics/rigidbody.h"

#include <box2d/box2d.h>

#include "engine/physics/physics_world.h"

namespace engine {

Rigidbody::~Rigidbody() {
  // Normally OnDisable has unregistered it; a component freed without that leaves its colliders bodiless.
  if (physics_) physics_->Unregister(this, false);
}

// Registers again around the change, so that the world handles the removal under the old kind and
// the addition under the new one.
void Rigidbody::SetKind(BodyKind k) {
  if (k == kind_) return;
  PhysicsWorld* p = physics_;
  if (p) p->Unregister(this);
  kind_ = k;
  if (p) p->Register(this);
}

glm::vec3 Rigidbody::velocity() const {
  if (kind_ == BodyKind::Driven) return {drivenVelocity_.x, 0.0f, drivenVelocity_.y};
  if (!body_) return {pendingVelocity_.x, 0.0f, pendingVelocity_.y};
  const b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, 0.0f, v.y};
}

void Rigidbody::SetVelocity(const glm::vec3& v) {
  if (kind_ != BodyKind::Dynamic) return;
  // Kept even when a body exists; (3, 5, 4) becomes (3, 4).
  pendingVelocity_ = {v.x, v.z};
  if (body_) body_->SetLinearVelocity({v.x, v.z});
}

void Rigidbody::MovePosition(const glm::vec3& worldPosition) { moveTarget_ = glm::vec2(worldPosition.x, worldPosition.z); }

void Rigidbody::OnEnable() {
  if (PhysicsWorld* p = PhysicsWorld::Of(world())) p->Register(this);
}

void Rigidbody::OnDisable() {
  if (physics_) physics_->Unregister(this);
}

}  // namespace engine
