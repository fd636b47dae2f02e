#include "engine/physics/physics_world.h"

#include <box2d/b2_timer.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/diagnostics.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/shape_overlap.h"
#include "engine/scene/scene_object.h"

// Box2D times every step, every island's solve and every time-of-impact pass for its b2Profile, reading the clock
// several times per island: with the full shop's few hundred bodies that was about a twentieth of a frame. Nothing
// reads the profile (PhysicsWorld never asks for it), so the program defines the library's timer, which the library
// calls through its exported symbols, as one that reads no clock: every profile time is 0.
// (Not on the web: there Box2D is linked statically with its own timer, which has no members on that platform.)
#if !defined(__EMSCRIPTEN__)
b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }
#endif

namespace engine {

namespace {

// Tunables of the glue (scene units, Box2D's metres).
constexpr float kMinHalfSize = 0.005f;      // smallest half-size or radius given to Box2D (degenerate shapes assert)
constexpr float kTeleportDistance = 1.0f;   // a body sent further than this in one step jumps instead of sweeping
                                            // (a spawn or a warp), so it cannot shove bodies on the way
constexpr float kMovedEpsilon = 1e-4f;      // a transform further than this from where physics left it was moved
constexpr float kYawEpsilon = 1e-5f;        // radians
constexpr float kDrivenDensity = 1000.0f;   // driven bodies weigh this much per unit area: dynamic ones give way
constexpr float kBoxMargin = 1e-3f;         // scene units a shape's box is widened by for the overlap broad phase
constexpr float kBoxCell = 2.0f;            // scene units: the broad phase's cell (a few characters wide)
constexpr int kMaxCells = 128;              // cells along each side of the broad phase's grid, at most (<= 255)
constexpr int kMaxBinned = 16;              // a box touching more cells than this is tried by every look
constexpr uint32_t kWide = ~uint32_t(0);    // the packed cells of a collider too wide to bin
constexpr float kNearMargin = 0.5f;         // scene units a mover's list of near still colliders reaches past its
                                            // box (0..a few cells): it is listed again once the box moves out
constexpr size_t kMinLate = 64;             // colliders binned late before the grid is made again, at least (it is
                                            // made again once they also outnumber the grid's own entries)

// The physics worlds made for one World (its per-world state), newest last: the newest serves the World. Only a
// mistake makes more than one, and that is logged.
struct PhysicsWorldsOfWorld {
  std::vector<PhysicsWorld*> made;
};

glm::vec2 FloorXZ(const glm::vec3& p) { return {p.x, p.z}; }

// Rotation about world y (radians, left-handed: +yaw turns forward +z toward right +x).
float YawOf(const glm::quat& q) {
  const glm::vec3 f = q * glm::vec3(0, 0, 1);
  if (std::abs(f.x) + std::abs(f.z) > 1e-4f) return std::atan2(f.x, f.z);
  const glm::vec3 r = q * glm::vec3(1, 0, 0);
  return std::atan2(-r.z, r.x);
}

// Box2D's counter-clockwise angle in (x, z) for a yaw.
float AngleOf(const Transform& t) { return -YawOf(t.rotation()); }

// The pose of t, whose version is v, read again only when its version moved since `pose` was filled (and the
// angle only when the rotation changed): the same values as reading t afresh.
const FloorPose& Read(FloorPose& pose, const Transform& t, uint64_t v) {
  if (pose.version == v) return pose;
  pose.version = v;
  pose.xz = FloorXZ(t.position());
  const glm::quat q = t.rotation();
  if (!pose.angleRead || q != pose.rotation) {
    pose.rotation = q;
    pose.angle = -YawOf(q);
    pose.angleRead = true;
  }
  return pose;
}

const FloorPose& Read(FloorPose& pose, const Transform& t) { return Read(pose, t, t.version()); }

// The same for the world scale alone (on x and z).
glm::vec2 ReadScale(FloorPose& pose, const Transform& t, uint64_t v) {
  if (pose.scaleVersion != v) {
    const glm::vec3 s = t.lossyScale();
    pose.scale = {s.x, s.z};
    pose.scaleVersion = v;
  }
  return pose.scale;
}

// The component's transform (Component::transform() is a call; the object's transform is read inline).
const Transform& TransformOf(const Component& c) { return c.gameObject().transform(); }

float AngleDiff(float a, float b) {
  constexpr float pi = std::numbers::pi_v<float>;
  const float x = a - b;
  // fmod gives x itself when |x| is under the period (nearly always: both are angles of this world).
  float d = std::abs(x) < 2.0f * pi ? x : std::fmod(x, 2.0f * pi);
  if (d > pi) d -= 2.0f * pi;
  if (d < -pi) d += 2.0f * pi;
  return std::abs(d);
}

// A box (min x, min y, max x, max y) at a finite place.
bool FiniteBox(const float* b) {
  return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]);
}

Collider* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

}  // namespace

// Decides which Box2D contacts exist at all: solid ones only, and only where a dynamic body can answer them
// (driven and static shapes pass through each other), between layers that meet and not between parts of one body.
// A trigger makes no contact: Box2D would test every such pair touching at every step (on the positions before the
// solve, which the trigger calls cannot use), and FindOverlaps finds trigger pairs in the broad phase itself.
class PhysicsWorld::Filter : public b2ContactFilter {
 public:
  explicit Filter(PhysicsWorld& p) : p_(p) {}
  bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
    const Collider* a = ColliderOf(fa);
    const Collider* b = ColliderOf(fb);
    if (!a || !b) return false;
    const Rigidbody* ga = a->attachedRigidbody();
    if (ga && ga == b->attachedRigidbody()) return false;
    if (!p_.LayersCollide(a->gameObject().layer(), b->gameObject().layer())) return false;
    if (fa->IsSensor() || fb->IsSensor()) return false;
    return p_.SolidDynamic(*a) || p_.SolidDynamic(*b);
  }

 private:
  PhysicsWorld& p_;
};

PhysicsWorld::PhysicsWorld(World& world)
    : world_(world), box2d_(std::make_unique<b2World>(b2Vec2(0.0f, 0.0f))), filter_(std::make_unique<Filter>(*this)) {
  matrix_.fill(~uint32_t(0));
  box2d_->SetContactFilter(filter_.get());
  box2d_->SetAllowSleeping(false);  // a resting body must still see a zone that moves onto it
  auto& made = world.Local<PhysicsWorldsOfWorld>().made;
  if (!made.empty()) Log::Error("A second physics world was made for one World; the newest one serves it");
  made.push_back(this);
  world_.AddSubsystem(this);
  // Adopt what is already switched on: bodies first, so that colliders ride on them at once.
  for (Rigidbody* rb : world_.FindObjectsOfType<Rigidbody>())
    if (rb->isActiveAndEnabled()) Register(rb);
  for (Collider* c : world_.FindObjectsOfType<Collider>())
    if (c->isActiveAndEnabled()) Register(c);
}

PhysicsWorld::~PhysicsWorld() {
  world_.RemoveSubsystem(this);
  std::erase(world_.Local<PhysicsWorldsOfWorld>().made, this);
  // The bodies go with the Box2D world; the components only forget them.
  for (Collider* c : colliders_) {
    c->physics_ = nullptr;
    c->inMovers_ = false;
    c->ownBody_ = nullptr;
    c->fixture_ = nullptr;
    c->rigidbody_ = nullptr;
    c->driver_ = nullptr;
  }
  for (Rigidbody* rb : bodies_) {
    rb->physics_ = nullptr;
    rb->body_ = nullptr;
  }
  pairs_.clear();
  ++pairsCut_;
  box2d_.reset();
}

PhysicsWorld* PhysicsWorld::Of(const World& world) {
  const PhysicsWorldsOfWorld* of = world.FindLocal<PhysicsWorldsOfWorld>();
  return of && !of->made.empty() ? of->made.back() : nullptr;
}

void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) {
    Log::Error("Physics layers {} and {} are out of range 0..{}", a, b, kLayerCount - 1);
    return;
  }
  const uint32_t ba = 1u << a, bb = 1u << b;
  if (collide) {
    matrix_[a] |= bb;
    matrix_[b] |= ba;
  } else {
    matrix_[a] &= ~bb;
    matrix_[b] &= ~ba;
  }
  for (Collider* c : colliders_)
    if (c->fixture_) c->fixture_->Refilter();
  matrixChanged_ = true;
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) return false;
  return (matrix_[a] >> b) & 1u;
}

bool PhysicsWorld::Overlapping(const Collider& a, const Collider& b) const {
  const uint64_t lo = std::min(a.id(), b.id()), hi = std::max(a.id(), b.id());
  return const_cast<PhysicsWorld*>(this)->FindPair(lo, hi) != nullptr;
}

bool PhysicsWorld::Live(const Collider* c) const {
  auto it = byId_.find(c->id_);
  return it != byId_.end() && it->second == c;
}

// ---- registration ----

void PhysicsWorld::Register(Collider* c) {
  if (c->physics_ == this) return;
  if (c->physics_) c->physics_->Unregister(c);
  c->physics_ = this;
  maxId_ = std::max(maxId_, c->id_);
  c->inMovers_ = false;
  c->nearEpoch_ = ~uint64_t(0);
  c->near_.clear();
  c->layer_ = c->gameObject().layer();
  colliders_.push_back(c);
  byId_[c->id_] = c;
  Reattach(c);
}

void PhysicsWorld::Unregister(Collider* c) {
  if (c->physics_ != this) return;
  // Take its pairs out first: the exit calls below may switch more things off, and must find a consistent set.
  std::vector<Pair> gone;
  ++pairsCut_;
  std::erase_if(pairs_, [&](const Pair& p) {
    if (p.a != c && p.b != c) return false;
    gone.push_back(p);
    return true;
  });
  Detach(c);
  if (c->listed_) still_.stale = true;  // the grid must not keep it
  c->listed_ = c->binned_ = false;
  if (c->inMovers_) std::erase_if(movers_, [c](const Mover& m) { return m.c == c; });
  c->inMovers_ = false;
  std::erase(colliders_, c);
  byId_.erase(c->id_);
  c->physics_ = nullptr;
  c->rigidbody_ = nullptr;
  c->driver_ = nullptr;
  // The object going away hears nothing; every other side that heard the Enter hears the Exit now.
  for (const Pair& p : gone) {
    Collider* other = p.a == c ? p.b : p.a;
    const bool heard = p.a == c ? p.heardB : p.heardA;
    if (heard && Live(other)) Send(other, c, Call::Exit, p.lo, p.hi, false);
  }
}

void PhysicsWorld::Forget(Collider* c) {
  if (c->physics_ != this) return;
  ++pairsCut_;
  std::erase_if(pairs_, [&](const Pair& p) { return p.a == c || p.b == c; });
  Detach(c);
  if (c->listed_) still_.stale = true;  // the grid must not keep it
  c->listed_ = c->binned_ = false;
  if (c->inMovers_) std::erase_if(movers_, [c](const Mover& m) { return m.c == c; });
  c->inMovers_ = false;
  std::erase(colliders_, c);
  byId_.erase(c->id_);
  c->physics_ = nullptr;
  c->rigidbody_ = nullptr;
  c->driver_ = nullptr;
}

void PhysicsWorld::Register(Rigidbody* rb) {
  if (rb->physics_ == this) return;
  if (rb->physics_) rb->physics_->Unregister(rb);
  rb->physics_ = this;
  bodies_.push_back(rb);
  CreateBody(rb);
  // Colliders of its object now ride on it; those below it become driven by it.
  std::vector<Collider*> affected;
  for (Collider* c : colliders_)
    if (c->transform().IsChildOf(&rb->transform())) affected.push_back(c);
  for (Collider* c : affected) Reattach(c);
}

void PhysicsWorld::Unregister(Rigidbody* rb, bool reattach) {
  if (rb->physics_ != this) return;
  std::vector<Collider*> affected;
  for (Collider* c : colliders_)
    if (c->rigidbody_ == rb || c->driver_ == rb) {
      Detach(c);
      c->rigidbody_ = nullptr;
      c->driver_ = nullptr;
      affected.push_back(c);
    }
  if (rb->body_) {
    if (rb->kind_ == BodyKind::Dynamic) {
      const b2Vec2 v = rb->body_->GetLinearVelocity();
      rb->pendingVelocity_ = {v.x, v.y};
    }
    box2d_->DestroyBody(rb->body_);
    rb->body_ = nullptr;
  }
  std::erase(bodies_, rb);
  rb->physics_ = nullptr;
  if (reattach)
    for (Collider* c : affected) Reattach(c);
}

void PhysicsWorld::CreateBody(Rigidbody* rb) {
  const Transform& t = rb->transform();
  b2BodyDef bd;
  bd.type = rb->kind_ == BodyKind::Static ? b2_staticBody : b2_dynamicBody;
  const glm::vec2 p = FloorXZ(t.position());
  bd.position.Set(p.x, p.y);
  bd.angle = AngleOf(t);
  bd.fixedRotation = rb->freezeRotation || rb->kind_ == BodyKind::Driven;
  bd.allowSleep = false;
  bd.linearDamping = rb->linearDamping;
  if (rb->kind_ == BodyKind::Dynamic) bd.linearVelocity.Set(rb->pendingVelocity_.x, rb->pendingVelocity_.y);
  rb->body_ = box2d_->CreateBody(&bd);
  rb->placedVersion_ = ~uint64_t(0);
  bodiesChanged_ = true;
  rb->lastWritten_ = p;
  rb->lastYaw_ = bd.angle;
  rb->drivenVelocity_ = {0.0f, 0.0f};
}

void PhysicsWorld::Reattach(Collider* c) {
  Detach(c);
  c->rigidbody_ = nullptr;
  c->driver_ = nullptr;
  auto registered = [this](const SceneObject& o) -> Rigidbody* {
    std::vector<Rigidbody*> rbs;
    o.GetComponents(rbs);
    for (Rigidbody* rb : rbs)
      if (rb->physics_ == this && rb->body_) return rb;
    return nullptr;
  };
  if (Rigidbody* rb = registered(c->gameObject())) {
    c->rigidbody_ = rb;
  } else {
    for (const Transform* t = c->transform().parent(); t && !c->driver_; t = t->parent())
      c->driver_ = registered(t->gameObject());
    const Transform& t = c->transform();
    b2BodyDef bd;
    // A collider below a static body stays static; below a moving one it is driven along.
    bd.type = (c->driver_ && c->driver_->kind_ != BodyKind::Static) ? b2_dynamicBody : b2_staticBody;
    const glm::vec2 p = FloorXZ(t.position());
    bd.position.Set(p.x, p.y);
    bd.angle = AngleOf(t);
    bd.fixedRotation = true;
    bd.allowSleep = false;
    c->ownBody_ = box2d_->CreateBody(&bd);
    c->bodyVersion_ = t.version();
    c->drivenTarget_ = p;
  }
  BuildFixture(c);
}

void PhysicsWorld::Detach(Collider* c) {
  ++c->fixtureBuilds_;
  bodiesChanged_ = true;
  if (c->fixture_ && c->rigidbody_ && c->rigidbody_->body_) c->rigidbody_->body_->DestroyFixture(c->fixture_);
  c->fixture_ = nullptr;
  if (c->ownBody_) box2d_->DestroyBody(c->ownBody_);
  c->ownBody_ = nullptr;
}

void PhysicsWorld::BuildFixture(Collider* c) {
  b2Body* body = c->rigidbody_ ? c->rigidbody_->body_ : c->ownBody_;
  if (!body) return;
  bodiesChanged_ = true;
  if (c->fixture_) body->DestroyFixture(c->fixture_);
  c->fixture_ = nullptr;
  ++c->fixtureBuilds_;

  const glm::vec3 s = c->transform().lossyScale();
  Collider::ShapeKey key;
  key.fp = c->footprint();
  key.center = c->center;
  key.scale = {s.x, s.z};
  key.trigger = c->isTrigger;
  c->shapeKey_ = key;

  const b2Vec2 centre(c->center.x * s.x, c->center.z * s.z);
  b2PolygonShape box;
  b2CircleShape circle;
  b2FixtureDef fd;
  if (key.fp.type == Collider::ShapeType::Box) {
    const float hx = std::max(kMinHalfSize, std::abs(key.fp.hx * s.x));
    const float hz = std::max(kMinHalfSize, std::abs(key.fp.hz * s.z));
    box.SetAsBox(hx, hz, centre, 0.0f);
    fd.shape = &box;
  } else {
    circle.m_p = centre;
    circle.m_radius = std::max(kMinHalfSize, std::abs(key.fp.hx) * std::max(std::abs(s.x), std::abs(s.z)));
    fd.shape = &circle;
  }
  fd.isSensor = c->isTrigger;
  fd.friction = 0.0f;  // characters slide along walls
  fd.restitution = 0.0f;
  const bool driven = c->driver_ || (c->rigidbody_ && c->rigidbody_->kind_ == BodyKind::Driven);
  fd.density = driven ? kDrivenDensity : (c->rigidbody_ ? std::max(1e-3f, c->rigidbody_->density) : 1.0f);
  fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
  c->fixture_ = body->CreateFixture(&fd);
}

bool PhysicsWorld::SolidDynamic(const Collider& c) const {
  return c.rigidbody_ && c.rigidbody_->kind_ == BodyKind::Dynamic;
}

// ---- the step ----

namespace {
// A kept working list, emptied, for one use; Keep gives it back (emptied, so it holds no handles).
template <class V>
V Take(V& kept) {
  V v = std::move(kept);
  kept = V();
  v.clear();
  return v;
}
template <class V>
void Keep(V& kept, V& v) {
  v.clear();
  if (v.capacity() > kept.capacity()) kept = std::move(v);
}
}  // namespace

void PhysicsWorld::OnFixedStep(World&, float dt) {
  if (dt <= 0.0f) return;
  if (bodiesChanged_) QuietTriggerBodies();
  SyncBeforeStep(dt);
  box2d_->Step(dt, std::clamp(velocityIterations, 1, 50), std::clamp(positionIterations, 1, 50));
  SyncAfterStep();
  std::vector<Pair> next = Take(nextKept_);
  std::vector<Pair> exits = Take(exitsKept_);
  std::vector<IdPair> enters = Take(entersKept_);
  FindOverlaps(next, exits, enters);
  Dispatch(std::move(next), std::move(exits), std::move(enters));
}

namespace {
// Brings a moving body to `target` by the end of a step of dt seconds: further than kTeleportDistance it jumps
// there at rest (a respawn, a snap into place), else it sweeps at the velocity that lands it there, so that the
// step finds the contacts on the way. A sweep also turns the body to `angle` when it differs by more than
// kYawEpsilon; a jump always sets it. Returns the velocity set (zero for a jump).
glm::vec2 TeleportOrSweep(b2Body* body, glm::vec2 target, float angle, float dt) {
  const b2Vec2 bp = body->GetPosition();
  const glm::vec2 d = target - glm::vec2(bp.x, bp.y);
  if (glm::length(d) > kTeleportDistance) {
    body->SetTransform({target.x, target.y}, angle);
    body->SetLinearVelocity({0.0f, 0.0f});
    return {0.0f, 0.0f};
  }
  if (AngleDiff(angle, body->GetAngle()) > kYawEpsilon) body->SetTransform(bp, angle);
  const glm::vec2 v(d.x / dt, d.y / dt);
  body->SetLinearVelocity({v.x, v.y});
  return v;
}

// A driven body's move for this step; one that stays where it is sleeps: Box2D then neither solves it nor updates
// its contacts with static shapes (the trigger overlaps are measured apart, in FindOverlaps, whether it sleeps or
// not). A dynamic body that runs into it wakes it through their contact. Returns the velocity set.
glm::vec2 Drive(b2Body* body, glm::vec2 target, float angle, float dt) {
  const b2Vec2 bp = body->GetPosition();
  const bool stays = target == glm::vec2(bp.x, bp.y) && AngleDiff(angle, body->GetAngle()) <= kYawEpsilon;
  const glm::vec2 v = TeleportOrSweep(body, target, angle, dt);
  body->SetAwake(!stays);
  return v;
}

// Drive for a body switched off in Box2D (QuietTriggerBodies), which the step does not move: it is put where the
// step and Settle would leave it (the same pose, turned by the same rule), at once and in one transform set.
// Returns the velocity Drive would have set.
glm::vec2 Place(b2Body* body, glm::vec2 target, float angle, float dt) {
  const b2Vec2 bp = body->GetPosition();
  const glm::vec2 d = target - glm::vec2(bp.x, bp.y);
  if (glm::length(d) > kTeleportDistance) {
    body->SetTransform({target.x, target.y}, angle);
    return {0.0f, 0.0f};
  }
  const float a = AngleDiff(angle, body->GetAngle()) > kYawEpsilon ? angle : body->GetAngle();
  if (bp.x != target.x || bp.y != target.y || a != body->GetAngle()) body->SetTransform({target.x, target.y}, a);
  return {d.x / dt, d.y / dt};
}

glm::vec2 DriveOrPlace(b2Body* body, glm::vec2 target, float angle, float dt) {
  return body->IsEnabled() ? Drive(body, target, angle, dt) : Place(body, target, angle, dt);
}

// Puts a driven body at rest at `target` after the step. Most stand still most steps: already there, and at rest,
// they need no new transform (a transform set re-fits every fixture in Box2D's broad phase).
void Settle(b2Body* body, glm::vec2 target, float angle) {
  const b2Vec2 bp = body->GetPosition();
  const b2Vec2 v = body->GetLinearVelocity();
  if (bp.x != target.x || bp.y != target.y || body->GetAngle() != angle) body->SetTransform({target.x, target.y}, angle);
  if (v.x != 0.0f || v.y != 0.0f) body->SetLinearVelocity({0.0f, 0.0f});
}
}  // namespace

namespace {
bool OnlyTriggers(const b2Body* body) {
  for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
    if (!f->IsSensor()) return false;
  return true;
}
void SwitchOn(b2Body* body, bool on) {
  if (body->IsEnabled() != on) body->SetEnabled(on);
}
}  // namespace

void PhysicsWorld::QuietTriggerBodies() {
  // A body that carries only triggers and that Box2D does not move itself (static, driven, or driven along by a
  // moving ancestor) is switched off in Box2D: triggers make no contacts, and their overlaps are found from our own
  // boxes, so Box2D would only integrate it, refit its box in the broad phase and test that box against every
  // moving solid, all for nothing (most of the crowd are such bodies). A switched-off body keeps the pose it is
  // given, which is all FindOverlaps reads; it is switched on again once it carries a solid shape.
  bodiesChanged_ = false;
  for (Rigidbody* rb : bodies_)
    if (rb->body_ && rb->kind_ != BodyKind::Dynamic) SwitchOn(rb->body_, !OnlyTriggers(rb->body_));
  for (Collider* c : colliders_)
    if (c->ownBody_) SwitchOn(c->ownBody_, !OnlyTriggers(c->ownBody_));
}

void PhysicsWorld::SyncBeforeStep(float dt) {
  for (Rigidbody* rb : bodies_) {
    b2Body* body = rb->body_;
    const FloorPose& pose = Read(rb->pose_, TransformOf(*rb));
    const glm::vec2 xz = pose.xz;
    const float angle = pose.angle;
    const b2Vec2 bp = body->GetPosition();
    switch (rb->kind_) {
      case BodyKind::Static: {
        const glm::vec2 target = rb->moveTarget_.value_or(xz);
        if (glm::distance(target, {bp.x, bp.y}) > kMovedEpsilon || AngleDiff(angle, body->GetAngle()) > kYawEpsilon)
          body->SetTransform({target.x, target.y}, angle);
        break;
      }
      case BodyKind::Dynamic: {
        body->SetLinearDamping(std::max(0.0f, rb->linearDamping));
        if (body->IsFixedRotation() != rb->freezeRotation) body->SetFixedRotation(rb->freezeRotation);
        // Other code moved the transform (or turned it, for a body that faces where its transform faces).
        const bool moved = glm::distance(xz, rb->lastWritten_) > kMovedEpsilon;
        const bool turned = rb->freezeRotation && AngleDiff(angle, rb->lastYaw_) > kYawEpsilon;
        if (moved || turned) {
          body->SetTransform(moved ? b2Vec2(xz.x, xz.y) : bp, rb->freezeRotation ? angle : body->GetAngle());
          rb->lastWritten_ = moved ? xz : glm::vec2(bp.x, bp.y);
          rb->lastYaw_ = body->GetAngle();
        }
        if (rb->moveTarget_) {
          const b2Vec2 v = body->GetLinearVelocity();
          rb->pendingVelocity_ = {v.x, v.y};  // restored after the step
          TeleportOrSweep(body, *rb->moveTarget_, body->GetAngle(), dt);
        }
        break;
      }
      case BodyKind::Driven: {
        // A body switched off in Box2D that the last step placed at this same pose is there still (nothing else
        // moves it, and the step after it left it there): placing it again would find it there and set nothing.
        const bool placing = !rb->moveTarget_ && !body->IsEnabled();
        if (placing && rb->placedVersion_ == pose.version) {
          rb->drivenVelocity_ = {0.0f / dt, 0.0f / dt};  // what the place returns for a body already there
          break;
        }
        rb->drivenVelocity_ = DriveOrPlace(body, rb->moveTarget_.value_or(xz), angle, dt);
        rb->placedVersion_ = placing ? pose.version : ~uint64_t(0);
        break;
      }
    }
  }

  for (Collider* c : colliders_) {
    if (!c->fixture_) continue;
    // Shape fields, scale or trigger flag changed: rebuild the fixture (its pairs live on in our own set).
    const Transform& t = TransformOf(*c);
    const uint64_t version = t.version();
    const glm::vec2 scale = ReadScale(c->pose_, t, version);
    const Collider::ShapeKey& built = c->shapeKey_;
    if (c->isTrigger != built.trigger || c->footprint() != built.fp || c->center != built.center ||
        scale != built.scale)
      BuildFixture(c);
    if (c->gameObject().layer() != c->layer_) {
      c->layer_ = c->gameObject().layer();
      c->fixture_->Refilter();
    }
    b2Body* own = c->ownBody_;
    if (!own) continue;
    const FloorPose& pose = Read(c->pose_, t, version);
    if (own->GetType() == b2_staticBody) {
      if (version != c->bodyVersion_) {
        own->SetTransform({pose.xz.x, pose.xz.y}, pose.angle);
        c->bodyVersion_ = version;
      }
    } else {
      DriveOrPlace(own, pose.xz, pose.angle, dt);  // driven by a moving ancestor
    }
  }
}

void PhysicsWorld::SyncAfterStep() {
  for (Rigidbody* rb : bodies_) {
    b2Body* body = rb->body_;
    Transform& t = rb->gameObject().transform();
    switch (rb->kind_) {
      case BodyKind::Static:
        if (rb->moveTarget_) {
          const glm::vec3 p = t.position();
          t.SetPosition({rb->moveTarget_->x, p.y, rb->moveTarget_->y});
          rb->moveTarget_.reset();
        }
        break;
      case BodyKind::Dynamic: {
        if (rb->moveTarget_) {
          body->SetLinearVelocity({rb->pendingVelocity_.x, rb->pendingVelocity_.y});
          rb->moveTarget_.reset();
        }
        const b2Vec2 bp = body->GetPosition();
        const glm::vec2 now(bp.x, bp.y);
        if (glm::distance(now, rb->lastWritten_) > 0.0f) {
          const glm::vec3 p = t.position();
          t.SetPosition({now.x, p.y, now.y});
        }
        rb->lastWritten_ = now;
        if (!rb->freezeRotation && AngleDiff(body->GetAngle(), rb->lastYaw_) > kYawEpsilon) {
          // Turn about world y by the change, keeping any tilt.
          const float dyaw = -(body->GetAngle() - rb->lastYaw_);
          t.SetRotation(glm::angleAxis(dyaw, glm::vec3(0, 1, 0)) * t.rotation());
        }
        rb->lastYaw_ = body->GetAngle();
        break;
      }
      case BodyKind::Driven: {
        // Land exactly where the transform (or MovePosition) says; contacts never push a driven body.
        glm::vec2 target = Read(rb->pose_, t).xz;
        if (rb->moveTarget_) {
          target = *rb->moveTarget_;
          const glm::vec3 p = t.position();
          t.SetPosition({target.x, p.y, target.y});
          rb->moveTarget_.reset();
        }
        Settle(body, target, body->GetAngle());
        rb->lastWritten_ = target;
        break;
      }
    }
  }
  // Driven own bodies land on their transforms, which moved this step if a dynamic ancestor did.
  for (Collider* c : colliders_) {
    b2Body* own = c->ownBody_;
    if (!own || own->GetType() == b2_staticBody) continue;
    const FloorPose& pose = Read(c->pose_, TransformOf(*c));
    Settle(own, pose.xz, pose.angle);
  }
}

void PhysicsWorld::FindOverlaps(std::vector<Pair>& out, std::vector<Pair>& exits, std::vector<IdPair>& enters) {
  // Most colliders are where they were at the last test (zones, and everyone who stands): a pair of two such
  // overlaps exactly as it did then, which pairs_ (the last test's pairs, less those of colliders switched off
  // since, whose fixtures went with them) still says. Only colliders that moved, turned, were rebuilt or changed
  // layer (or all, after a change of the collision matrix) look for what they overlap now, on the final positions
  // of this step: every collider whose shape's box meets theirs is a candidate.
  std::vector<Collider*>& fresh = freshMovers_;
  fresh.clear();
  for (Collider* c : colliders_) {
    if (!c->fixture_) {
      c->still_ = false;
      c->binned_ = false;
      continue;
    }
    const b2Body* body = c->fixture_->GetBody();
    const b2Transform& xf = body->GetTransform();
    c->dynamicBody_ = body->GetType() == b2_dynamicBody;
    const float* seen = c->seenXf_;
    c->still_ = !matrixChanged_ && c->seenBuild_ == c->fixtureBuilds_ && c->seenLayer_ == c->layer_ &&
                xf.p.x == seen[0] && xf.p.y == seen[1] && xf.q.s == seen[2] && xf.q.c == seen[3];
    if (!c->still_) {
      // (A still one already looks as seen: what it was seen as stays, which compares the same.)
      c->seenBuild_ = c->fixtureBuilds_;
      c->seenLayer_ = c->layer_;
      c->seenXf_[0] = xf.p.x;
      c->seenXf_[1] = xf.p.y;
      c->seenXf_[2] = xf.q.s;
      c->seenXf_[3] = xf.q.c;
      // Widened by far more than the rounding of the shape tests (ShapesOverlap), so that no overlap they find
      // has boxes apart.
      b2AABB box;
      c->fixture_->GetShape()->ComputeAABB(&box, xf, 0);
      const float m = kBoxMargin;
      c->seenBox_[0] = box.lowerBound.x - m;
      c->seenBox_[1] = box.lowerBound.y - m;
      c->seenBox_[2] = box.upperBound.x + m;
      c->seenBox_[3] = box.upperBound.y + m;
      c->binned_ = false;  // its place in the grid is no longer where it is
      if (!c->inMovers_) fresh.push_back(c);
    } else if (!c->binned_) {
      still_.rested.push_back(c);
    }
  }
  matrixChanged_ = false;
  // The movers, sorted by their boxes' left edges. Those that moved at the last step too keep their places in
  // that step's order (a step moves a box little), and the new ones join at the end; an insertion sort then
  // costs about one look at each.
  std::vector<Mover>& movers = movers_;
  {
    // A box off any place (not a number) goes first, where it is tried against all.
    auto left = [](const Collider* c) { return std::isnan(c->seenBox_[0]) ? -INFINITY : c->seenBox_[0]; };
    size_t kept = 0;
    for (const Mover& m : movers) {
      Collider* c = m.c;
      if (c->fixture_ && !c->still_) {
        movers[kept++] = {left(c), c};
      } else {
        c->inMovers_ = false;
      }
    }
    movers.resize(kept);
    for (Collider* c : fresh) {
      c->inMovers_ = true;
      movers.push_back({left(c), c});
    }
    SortMovers(movers);
  }

  if (!still_.stale && still_.lateCount + still_.rested.size() > std::max(kMinLate, still_.items.size()))
    still_.stale = true;
  if (still_.stale) {
    BinStillColliders();
  } else {
    for (Collider* c : still_.rested) BinLate(c);
  }
  still_.rested.clear();
  std::vector<Pair> found = Take(foundKept_);
  // Each candidate that the rules let report is tested shape against shape. A pair of two colliders that both
  // moved is taken by the one with the lower id.
  // Every id of this world's colliders fits 32 bits (nearly always): a pair packs into one number (lo above hi),
  // which compares as the pair does.
  const bool narrow = maxId_ <= UINT32_MAX;
  auto consider = [&](Collider* c, Collider* o) {
    const Rigidbody* rb = c->rigidbody_ ? c->rigidbody_ : c->driver_;  // attachedRigidbody()
    if (rb && rb == (o->rigidbody_ ? o->rigidbody_ : o->driver_)) return;  // parts of one body
    // The rule (collider.h): a trigger, a body that Box2D moves (dynamic: Dynamic or Driven), layers that meet.
    // layer_ is the object's layer for every collider with a fixture from SyncBeforeStep until the calls go out.
    if (!(c->isTrigger || o->isTrigger) || !(c->dynamicBody_ || o->dynamicBody_)) return;
    if (!LayersCollide(c->layer_, o->layer_)) return;
    const b2Fixture* fc = c->fixture_;
    const b2Fixture* fo = o->fixture_;
    if (!ShapesOverlap(fc->GetShape(), fc->GetBody()->GetTransform(), fo->GetShape(), fo->GetBody()->GetTransform()))
      return;
    Collider* lo = c->id_ < o->id_ ? c : o;
    Collider* hi = lo == c ? o : c;
    found.push_back({lo->id_, hi->id_, lo, hi});
  };
  auto meets = [](const float* a, const float* b) {
    return !(b[0] > a[2] || b[2] < a[0] || b[1] > a[3] || b[3] < a[1]);
  };
  // From the left: the movers after one that begin right of its right edge meet it no more. (The order in which
  // pairs are found does not matter: they are sorted below.)
  StillGrid& g = still_;
  for (size_t i = 0; i < movers.size(); ++i) {
    Collider* c = movers[i].c;
    const float* b = c->seenBox_;
    for (size_t j = i + 1; j < movers.size() && !(movers[j].left > b[2]); ++j) {
      Collider* o = movers[j].c;
      if (meets(b, o->seenBox_)) c->id_ < o->id_ ? consider(c, o) : consider(o, c);
    }
    // The still ones near it; off any place, every one.
    const bool placed = FiniteBox(b);
    if (placed) LookNear(c, b);
    const uint32_t look = ++g.look;
    for (Collider* o : placed ? c->near_ : colliders_) {
      // A collider that moved since it was listed is not where the list says (and was met among the movers).
      if (!o->still_ || o->metLook_ == look) continue;
      o->metLook_ = look;
      if (meets(b, o->seenBox_)) consider(c, o);
    }
  }
  // The found pairs in order: sorting them by one packed number each (lo above hi) moves and compares far less
  // than sorting the pairs.
  auto byIds = [](const Pair& x, const Pair& y) { return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi; };
  std::vector<FoundKey>& order = foundOrder_;
  order.clear();
  if (narrow) {
    for (size_t i = 0; i < found.size(); ++i)
      order.push_back({found[i].lo << 32 | found[i].hi, static_cast<uint32_t>(i)});
    std::sort(order.begin(), order.end(), [](const FoundKey& x, const FoundKey& y) { return x.key < y.key; });
  } else {
    std::sort(found.begin(), found.end(), byIds);
    for (size_t i = 0; i < found.size(); ++i) order.push_back({0, static_cast<uint32_t>(i)});
  }
  // Merged with the last step's pairs, both in order: a pair of two still colliders goes on as it was (who heard
  // the Enter with it); one with a side that moved goes on if it was found again, and else ended; a found pair
  // that was not there began. (A found pair always has a side that moved, so it never is a still one.) Those
  // whose sides have not all heard the Enter are listed to hear it, in the order of the new set. Written in place
  // (a steady step allocates nothing: the buffer is the one of an earlier step).
  out.resize(pairs_.size() + order.size());
  Pair* w = out.data();
  auto begin = [&](const Pair& f) {
    *w++ = f;
    enters.emplace_back(f.lo, f.hi);
  };
  auto goOn = [&](const Pair& p) {
    *w++ = p;
    if (!p.heardA || !p.heardB) enters.emplace_back(p.lo, p.hi);
  };
  size_t k = 0;
  const size_t foundCount = order.size();
  if (narrow) {
    for (const Pair& p : pairs_) {
      const uint64_t key = p.lo << 32 | p.hi;
      while (k < foundCount && order[k].key < key) begin(found[order[k++].at]);
      if (p.a->still_ && p.b->still_) {
        goOn(p);
      } else if (k < foundCount && order[k].key == key) {
        ++k;  // found again
        goOn(p);
      } else {
        exits.push_back(p);
      }
    }
  } else {
    for (const Pair& p : pairs_) {
      while (k < foundCount && byIds(found[order[k].at], p)) begin(found[order[k++].at]);
      if (p.a->still_ && p.b->still_) {
        goOn(p);
      } else if (k < foundCount && !byIds(p, found[order[k].at])) {
        ++k;  // found again
        goOn(p);
      } else {
        exits.push_back(p);
      }
    }
  }
  for (; k < foundCount; ++k) begin(found[order[k].at]);
  out.resize(static_cast<size_t>(w - out.data()));
  Keep(foundKept_, found);
}

void PhysicsWorld::SortMovers(std::vector<Mover>& movers) {
  // An insertion sort, as long as the list is nearly in order; past a few moves per entry the rest goes to
  // std::sort (a step that made many movers at once, or a warp of many).
  const size_t budget = 4 * movers.size() + 64;
  size_t moves = 0;
  for (size_t i = 1; i < movers.size(); ++i) {
    const Mover m = movers[i];
    size_t j = i;
    while (j > 0 && m.left < movers[j - 1].left) {
      movers[j] = movers[j - 1];
      --j;
      if (++moves > budget) {
        movers[j] = m;
        std::sort(movers.begin(), movers.end(), [](const Mover& x, const Mover& y) { return x.left < y.left; });
        return;
      }
    }
    movers[j] = m;
  }
}

namespace {
// Clamped as a float first: a place far off the grid must not overflow the conversion.
int CellOf(float v, float min, float inv, int n) {
  return static_cast<int>(std::clamp((v - min) * inv, 0.0f, static_cast<float>(n - 1)));
}
}  // namespace

int PhysicsWorld::StillGrid::CellX(float x) const { return CellOf(x, minX, invX, nx); }
int PhysicsWorld::StillGrid::CellY(float y) const { return CellOf(y, minY, invY, ny); }
size_t PhysicsWorld::StillGrid::Cell(int x, int y) const {
  return static_cast<size_t>(y) * static_cast<size_t>(nx) + static_cast<size_t>(x);
}
uint32_t PhysicsWorld::StillGrid::CellsOf(const float* b) const {
  if (!FiniteBox(b)) return kWide;
  const int x0 = CellX(b[0]), y0 = CellY(b[1]), x1 = CellX(b[2]), y1 = CellY(b[3]);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxBinned) return kWide;
  return static_cast<uint32_t>(x0) | static_cast<uint32_t>(y0) << 8 | static_cast<uint32_t>(x1) << 16 |
         static_cast<uint32_t>(y1) << 24;
}

void PhysicsWorld::BinStillColliders() {
  // A grid of about kBoxCell-wide cells over the still boxes' extent (at most kMaxCells a side): each collider is
  // listed in every cell its box touches, and one touching more than kMaxBinned cells (a shop's floor zone) in a
  // list that every look tries, so that a look costs the few colliders near it whatever the floor holds.
  StillGrid& g = still_;
  g.stale = false;
  ++g.epoch;
  g.lateAll.clear();
  g.items.clear();
  g.wide.clear();
  g.late.clear();
  g.lateCount = 0;
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (Collider* c : colliders_) {
    c->listed_ = c->binned_ = c->still_;  // still implies a fixture (FindOverlaps)
    if (!c->still_ || !FiniteBox(c->seenBox_)) continue;
    minX = std::min(minX, c->seenBox_[0]);
    minY = std::min(minY, c->seenBox_[1]);
    maxX = std::max(maxX, c->seenBox_[2]);
    maxY = std::max(maxY, c->seenBox_[3]);
  }
  const bool any = minX <= maxX && minY <= maxY;
  g.nx = any ? std::clamp(static_cast<int>(std::ceil((maxX - minX) / kBoxCell)), 1, kMaxCells) : 1;
  g.ny = any ? std::clamp(static_cast<int>(std::ceil((maxY - minY) / kBoxCell)), 1, kMaxCells) : 1;
  g.minX = any ? minX : 0.0f;
  g.minY = any ? minY : 0.0f;
  g.invX = any && maxX > minX ? static_cast<float>(g.nx) / (maxX - minX) : 0.0f;
  g.invY = any && maxY > minY ? static_cast<float>(g.ny) / (maxY - minY) : 0.0f;
  const size_t cells = static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny);
  g.start.assign(cells + 1, 0);
  g.lateHead.assign(cells, -1);
  // Count each cell's colliders (in start[cell + 1]), then sum: start[cell] is where the cell's list begins.
  g.cellsOf.clear();
  for (Collider* c : colliders_) {
    if (!c->still_) continue;
    const uint32_t packed = g.CellsOf(c->seenBox_);
    if (packed == kWide) {
      g.wide.push_back(c);
    } else {
      const int x0 = packed & 0xff, y0 = (packed >> 8) & 0xff, x1 = (packed >> 16) & 0xff, y1 = packed >> 24;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ++g.start[g.Cell(x, y) + 1];
    }
    g.cellsOf.push_back(packed);
  }
  for (size_t k = 1; k <= cells; ++k) g.start[k] += g.start[k - 1];
  g.items.resize(g.start[cells]);
  // Fill each cell from its start, which ends up where the next cell begins; then shift `start` back by one cell.
  size_t n = 0;
  for (Collider* c : colliders_) {
    if (!c->still_) continue;
    const uint32_t packed = g.cellsOf[n++];
    if (packed == kWide) continue;
    const int x0 = packed & 0xff, y0 = (packed >> 8) & 0xff, x1 = (packed >> 16) & 0xff, y1 = packed >> 24;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) g.items[g.start[g.Cell(x, y)]++] = c;
  }
  for (size_t k = cells; k > 0; --k) g.start[k] = g.start[k - 1];
  g.start[0] = 0;
}

void PhysicsWorld::BinLate(Collider* c) {
  // On the grid as it was made: a box off its edge goes into the edge cells, as a look there does.
  StillGrid& g = still_;
  c->listed_ = c->binned_ = true;
  ++g.lateCount;
  g.lateAll.push_back(c);
  const uint32_t packed = g.CellsOf(c->seenBox_);
  if (packed == kWide) {
    g.wide.push_back(c);
    return;
  }
  const int x0 = packed & 0xff, y0 = (packed >> 8) & 0xff, x1 = (packed >> 16) & 0xff, y1 = packed >> 24;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int32_t& head = g.lateHead[g.Cell(x, y)];
      g.late.push_back({c, head});
      head = static_cast<int32_t>(g.late.size() - 1);
    }
}

void PhysicsWorld::LookNear(Collider* c, const float* b) {
  StillGrid& g = still_;
  float* n = c->nearBox_;
  auto meets = [](const float* x, const float* y) {
    return !(y[0] > x[2] || y[2] < x[0] || y[1] > x[3] || y[3] < x[1]);
  };
  if (c->nearEpoch_ == g.epoch && b[0] >= n[0] && b[1] >= n[1] && b[2] <= n[2] && b[3] <= n[3]) {
    // Still inside: one binned late since the list was made (or topped up) joins it when near. (One binned at
    // its place before then was listed, or has moved since, and so is binned late again where it came to rest.)
    for (size_t k = c->nearLate_; k < g.lateAll.size(); ++k) {
      Collider* o = g.lateAll[k];
      if (o->still_ && meets(n, o->seenBox_)) c->near_.push_back(o);
    }
    c->nearLate_ = g.lateAll.size();
    return;
  }
  const float m = kNearMargin;
  const float w[4] = {b[0] - m, b[1] - m, b[2] + m, b[3] + m};
  c->near_.clear();
  if (!FiniteBox(w)) {
    // Past the float range: no list to keep; every still collider is near.
    c->nearEpoch_ = ~uint64_t(0);
    for (Collider* o : colliders_)
      if (o->still_) c->near_.push_back(o);
    return;
  }
  std::copy(w, w + 4, n);
  c->nearEpoch_ = g.epoch;
  c->nearLate_ = g.lateAll.size();
  const uint32_t look = ++g.look;
  auto take = [&](Collider* o) {
    if (!o->still_ || o->metLook_ == look) return;
    o->metLook_ = look;
    if (meets(n, o->seenBox_)) c->near_.push_back(o);
  };
  const int x0 = g.CellX(n[0]), y0 = g.CellY(n[1]), x1 = g.CellX(n[2]), y1 = g.CellY(n[3]);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const size_t cell = g.Cell(x, y);
      for (uint32_t k = g.start[cell]; k < g.start[cell + 1]; ++k) take(g.items[k]);
      for (int32_t e = g.lateHead[cell]; e >= 0; e = g.late[static_cast<size_t>(e)].next)
        take(g.late[static_cast<size_t>(e)].c);
    }
  for (Collider* o : g.wide) take(o);
}

PhysicsWorld::Pair* PhysicsWorld::FindPair(uint64_t lo, uint64_t hi) {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::make_pair(lo, hi), [](const Pair& p, const auto& k) {
    return p.lo != k.first ? p.lo < k.first : p.hi < k.second;
  });
  if (it == pairs_.end() || it->lo != lo || it->hi != hi) return nullptr;
  return &*it;
}

void PhysicsWorld::Dispatch(std::vector<Pair> next, std::vector<Pair> exits, std::vector<IdPair> enters) {
  // next: the new set; exits: the last step's pairs that ended; enters: the pairs to hear an Enter (FindOverlaps).
  std::swap(pairs_, next);
  Keep(nextKept_, next);  // the last step's pairs: their buffer serves the next step

  // Every call below may switch colliders off (which takes their pairs out and sends their exits at once), so
  // each call first checks that its pair, or for exits both colliders, still stand.
  // Ended pairs are no longer in the set, so switching one of their colliders off from a call sends nothing for
  // them: they are finished here, to each side that is still switched on (memory is held by handles).
  std::vector<std::pair<Ref<Collider>, Ref<Collider>>> exitRefs = Take(exitRefsKept_);
  exitRefs.reserve(exits.size());
  for (const Pair& p : exits) exitRefs.emplace_back(p.a, p.b);
  for (size_t k = 0; k < exits.size(); ++k) {
    const Pair& p = exits[k];
    if (p.heardA && exitRefs[k].first && exitRefs[k].second && Live(p.a)) Send(p.a, p.b, Call::Exit, p.lo, p.hi, false);
    if (p.heardB && exitRefs[k].first && exitRefs[k].second && Live(p.b)) Send(p.b, p.a, Call::Exit, p.lo, p.hi, false);
  }
  for (const auto& [lo, hi] : enters) {
    if (Pair* p = FindPair(lo, hi); p && !p->heardA) {
      p->heardA = true;
      Send(p->a, p->b, Call::Enter, lo, hi, true);
    }
    if (Pair* p = FindPair(lo, hi); p && !p->heardB) {
      p->heardB = true;
      Send(p->b, p->a, Call::Enter, lo, hi, true);
    }
  }
  // Stays go through pairs_ in order. Until a call cuts pairs, the one at k is the next; a call that cuts some
  // (calls only ever take pairs out) leaves those still to come after the pair being served, so the walk goes on
  // from the first pair past it, and the pair itself is looked up again for its second side.
  uint64_t cutSeen = pairsCut_;
  for (size_t k = 0; k < pairs_.size();) {
    Pair* p = &pairs_[k];
    const uint64_t lo = p->lo, hi = p->hi;
    if (!Quiet(*p->a, Call::Stay)) Send(p->a, p->b, Call::Stay, lo, hi, true);
    if (pairsCut_ != cutSeen) p = FindPair(lo, hi);
    if (p && !Quiet(*p->b, Call::Stay)) Send(p->b, p->a, Call::Stay, lo, hi, true);
    if (pairsCut_ == cutSeen) {
      ++k;
    } else {
      cutSeen = pairsCut_;
      k = static_cast<size_t>(std::upper_bound(pairs_.begin(), pairs_.end(), std::make_pair(lo, hi),
                                               [](const auto& key, const Pair& q) {
                                                 return key.first != q.lo ? key.first < q.lo : key.second < q.hi;
                                               }) -
                              pairs_.begin());
    }
  }
  Keep(exitsKept_, exits);
  Keep(entersKept_, enters);
  Keep(exitRefsKept_, exitRefs);
}

bool PhysicsWorld::Quiet(const Collider& to, Call call) {
  // What Send finds first for most of the step's calls (a zone hears no Stay, a customer's body nothing at all),
  // read before the call is made.
  return to.quietAdded_ == to.gameObject().componentsAdded() && (to.quiet_ & (1u << static_cast<unsigned>(call)));
}

void PhysicsWorld::Send(Collider* to, Collider* other, Call call, uint64_t lo, uint64_t hi, bool needPair) {
  SceneObject& o = to->gameObject();
  if (!o.activeInHierarchy()) return;
  const char* what = call == Call::Enter ? "OnTriggerEnter" : call == Call::Stay ? "OnTriggerStay" : "OnTriggerExit";
  auto deliver = [&](Component* c, Collider& oc, const auto& nameOf) {
    // A game bug in one listener is logged with the object and the call; the other listeners, the rest of the
    // dispatch and the frame go on (as for every other component call).
    Guarded(what, nameOf, [&] {
      switch (call) {
        case Call::Enter: c->OnTriggerEnter(oc); break;
        case Call::Stay: c->OnTriggerStay(oc); break;
        case Call::Exit: c->OnTriggerExit(oc); break;
      }
    });
  };
  // Components found to keep Component's empty call for this one are skipped (it would do nothing); most pairs
  // have a side none of whose components answers (a zone hears no Stay, a customer's body nothing at all), and
  // that side costs one look at each component, and none from then on until a component is added to it.
  auto answers = [call](const Component& c) {
    return !c.destroyed_ && !(call == Call::Enter  ? c.noTriggerEnter_
                              : call == Call::Stay ? c.noTriggerStay_
                                                   : c.noTriggerExit_);
  };
  const unsigned bit = 1u << static_cast<unsigned>(call);
  if (to->quietAdded_ != o.componentsAdded()) {
    to->quietAdded_ = o.componentsAdded();
    to->quiet_ = 0;
  }
  if (to->quiet_ & bit) return;
  const auto& all = o.components();
  if (std::none_of(all.begin(), all.end(), [&](const auto& c) { return answers(*c); })) {
    to->quiet_ |= bit;
    return;
  }
  std::vector<Component*> raw = Take(rawKept_);
  for (const auto& c : all)
    if (answers(*c)) raw.push_back(c.get());
  // The caller found the pair just now; it is looked up again only once a call has cut pairs.
  uint64_t seen = pairsCut_;
  auto pairGone = [&] {
    if (!needPair || pairsCut_ == seen) return false;
    seen = pairsCut_;
    return !FindPair(lo, hi);
  };
  if (world_.inFrame()) {
    // Inside the World's frame nothing destroyed is freed before the frame ends (world.h), so plain pointers stay
    // valid and a destroyed target reads as dead on its life token: no handles to make for every call of every
    // pair of every step (most of them OnTriggerStay).
    auto alive = [](const Object* x) { return x->Life()->alive; };
    for (Component* c : raw) {
      if (pairGone()) break;
      if (!alive(c) || !alive(other)) continue;
      deliver(c, *other, [&o, &alive] { return alive(&o) ? o.name() : std::string("?"); });
    }
    Keep(rawKept_, raw);
    return;
  }
  // Handles: outside a frame a call may free components at once (DestroyImmediate in tools and tests).
  std::vector<Ref<Component>> targets = Take(targetsKept_);
  targets.assign(raw.begin(), raw.end());
  Keep(rawKept_, raw);
  Ref<Collider> otherRef(other);
  Ref<SceneObject> self(&o);  // for the error message: the call may have destroyed the object
  for (auto& r : targets) {
    if (pairGone()) break;
    Component* c = r.Get();
    Collider* oc = otherRef.Get();
    if (!c || !oc) continue;
    deliver(c, *oc, [&self] { return self ? self->name() : std::string("?"); });
  }
  Keep(targetsKept_, targets);
}

}  // namespace engine
