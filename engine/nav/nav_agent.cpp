/*
 * Passes agent and obstacle calls on to the world's NavCrowd and turns an obstacle's transform
 * into a ground footprint. Enabling registers a component and sets crowd_; disabling or destroying
 * it unregisters and clears that pointer, so calls without a crowd fall back to the transform or
 * zero. Path flags live on the agent, while planning, seating and movement go through the crowd.
 */
#include "engine/nav/nav_agent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/nav/nav_crowd.h"
#include "engine/scene/scene_object.h"

namespace engine {

// ---- NavAgent ----

NavAgent::~NavAgent() {
  if (crowd_) crowd_->Unregister(this);
}

void NavAgent::OnEnable() {
  if (NavCrowd* c = NavCrowd::Of(world())) c->Register(this);
}

void NavAgent::OnDisable() {
  if (crowd_) crowd_->Unregister(this);
}

bool NavAgent::SetDestination(const glm::vec3& target) {
  if (!crowd_) {
    Log::Warning("'{}' has no navigation to walk on", name());
    return false;
  }
  // Prepare must come first: it seats the agent or takes up an outside move of its transform, so
  // Plan starts from the right spot.
  if (!crowd_->Prepare(this)) {
    hasPath_ = false;
    status_ = NavPathStatus::Invalid;
    return false;
  }
  return crowd_->Plan(this, target);
}

glm::vec3 NavAgent::destination() const {
  if (hasPath_) return target_;
  return crowd_ ? crowd_->AgentPosition(*this) : transform().position();
}

void NavAgent::Stop() {
  stopped_ = true;
  if (crowd_) crowd_->Halt(this);
}

void NavAgent::Resume() {
  if (!stopped_) return;
  stopped_ = false;
  if (crowd_ && hasPath_ && !arrived_ && crowd_->Prepare(this)) crowd_->RequestMove(this);
}

void NavAgent::ResetPath() {
  hasPath_ = false;
  arrived_ = false;
  status_ = NavPathStatus::Invalid;
  if (crowd_) crowd_->Halt(this);
}

bool NavAgent::Warp(const glm::vec3& position) {
  if (!crowd_ || !crowd_->Refresh()) return false;
  // Seat unseats the agent before searching the mesh, so a failure here leaves it off the mesh.
  if (!crowd_->Seat(this, position)) return false;
  // Plans from requested_, not target_, since a partial path's end may differ from the new spot.
  if (hasPath_ && !arrived_) crowd_->Plan(this, requested_);
  return true;
}

float NavAgent::remainingDistance() const { return crowd_ ? crowd_->Remaining(*this) : 0.0f; }

bool NavAgent::remainingWithin(float d) const { return crowd_ ? crowd_->RemainingWithin(*this, d) : 0.0f <= d; }

glm::vec3 NavAgent::velocity() const { return crowd_ ? crowd_->AgentVelocity(*this) : glm::vec3(0.0f); }

// ---- NavObstacle ----

NavObstacle::~NavObstacle() {
  if (crowd_) crowd_->Unregister(this);
}

void NavObstacle::OnEnable() {
  if (NavCrowd* c = NavCrowd::Of(world())) c->Register(this);
}

void NavObstacle::OnDisable() {
  if (crowd_) crowd_->Unregister(this);
}

NavFootprint NavObstacle::WorldFootprint() const {
  const Transform& t = transform();
  const glm::vec3 c = t.TransformPoint(center);
  const glm::vec3 s = glm::abs(t.lossyScale());
  const glm::vec3 f = t.forward();
  // Zero along +z, 90 degrees along +x.
  const float yaw = glm::degrees(std::atan2(f.x, f.z));
  // A radius of 0.5 under scale (2, 1, 3) gives 1.5.
  if (shape == NavFootprint::Shape::Circle) return NavFootprint::Circle({c.x, c.z}, radius * std::max(s.x, s.z));
  return NavFootprint::Box({c.x, c.z}, {size.x * s.x, size.z * s.z}, yaw);
}

}  // namespace engine
