#pragma once
// Colliders: shapes on the floor plane (world x and z) that the physics world (physics_world.h) turns into Box2D
// fixtures. A collider rides on the Rigidbody of its own object when there is one; otherwise it gets a body of its
// own, which is static, or driven (moved to its transform each fixed step) when an ancestor carries a Rigidbody, so
// that a collider on a character's child is seen by zones like the character itself.
//
// Trigger rules (kept by PhysicsWorld):
//  - a pair reports when at least one of the two is a trigger, at least one side's body is Dynamic or Driven, and
//    the collision matrix lets the two layers meet. Two triggers report to each other under the same rule (a moving
//    trigger on a character is seen by a zone); two static colliders never report.
//  - Enter once, after the fixed step that found the overlap; Stay on every fixed step while they overlap (the step
//    that found it included, after its Enter); Exit once, after the step that lost it.
//  - Switching a collider off (its component, or its object, or destroying it) sends Exit at once to the components
//    of every object it was overlapping, so that no zone keeps serving something that is gone. The object going
//    away gets no Exit of its own.
//  - Calls reach every component of each collider's own object, in component order, the collider's own component
//    included; switched-off components hear them too (they may switch themselves back on in response).
//
// Shapes are footprints: only x and z take part in contacts; the y extent serves the world box (bounds()).
// Rotation about y follows the transform; tilts about x or z are ignored by contacts.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics/floor_pose.h"
#include "engine/render/bounds.h"
#include "engine/scene/component.h"

class b2Body;
class b2Fixture;

namespace engine {

class PhysicsWorld;
class Rigidbody;
class SceneObject;

class Collider : public Component {
 public:
  glm::vec3 center{0.0f};  // offset in the object's own frame, scene units (scaled by the transform)
  bool isTrigger = false;  // true: reports overlaps and never blocks; false: a solid shape

  ~Collider() override;

  // The shape's box in the object's own frame, and its world box through the transform (empty while the collider
  // or its object is switched off, as for renderers). Valid before Awake and without a physics world.
  virtual Bounds localBounds() const = 0;
  Bounds bounds() const;

  // The Rigidbody this collider moves with: the one on its own object, else the nearest ancestor's. Null when
  // the collider is not registered with a physics world.
  Rigidbody* attachedRigidbody() const;
  // A stable number, unique in the process (orders the trigger calls of one step).
  uint64_t id() const { return id_; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  enum class ShapeType { Box, Circle };
  explicit Collider(ShapeType shape);
  // The footprint in the object's frame before scaling: a box of half-size (hx, hz) or a circle of radius hx.
  struct Footprint {
    ShapeType type = ShapeType::Box;
    float hx = 0.5f, hz = 0.5f;
    bool operator==(const Footprint&) const = default;
  };
  // Read from the shape's own fields (below the shape classes): the physics step asks every collider for it at
  // every step, and a virtual call for each was a good part of that.
  Footprint footprint() const;
  // The world box whatever the switches say.
  virtual Bounds worldBox() const;

 private:
  friend class PhysicsWorld;
  friend Bounds MeasureColliderBounds(const SceneObject&, bool);
  uint64_t id_;
  ShapeType shape_;  // which of the shape classes below this is (footprint() reads its fields)
  // Physics bookkeeping, owned by PhysicsWorld.
  PhysicsWorld* physics_ = nullptr;
  b2Body* ownBody_ = nullptr;       // a body made for this collider alone (no Rigidbody on its object)
  b2Fixture* fixture_ = nullptr;
  Rigidbody* rigidbody_ = nullptr;  // the Rigidbody on its own object whose body carries the fixture
  Rigidbody* driver_ = nullptr;     // an ancestor's Rigidbody: ownBody_ is driven to follow the transform
  struct ShapeKey {
    Footprint fp;
    glm::vec3 center{0.0f};
    glm::vec2 scale{1.0f};
    bool trigger = false;
    bool operator==(const ShapeKey&) const = default;
  } shapeKey_;
  uint64_t bodyVersion_ = ~uint64_t(0);  // transform version last copied into ownBody_
  glm::vec2 drivenTarget_{0.0f};
  int layer_ = 0;
  // What the last overlap test saw of this collider: its fixture's build (counted up at every build and detach),
  // layer and body transform. A pair of colliders that both look the same as then overlaps as it did then.
  uint64_t fixtureBuilds_ = 0;
  uint64_t seenBuild_ = ~uint64_t(0);
  int seenLayer_ = 0;
  float seenXf_[4] = {0, 0, 0, 0};  // position x, y and rotation sine, cosine
  float seenBox_[4] = {0, 0, 0, 0};  // its shape's box there (min x, min y, max x, max y), a little widened
  bool still_ = false;               // looks as at the last overlap test (set at the start of each)
  bool listed_ = false;              // in the physics world's grid of still colliders (at whatever place)
  bool binned_ = false;              // listed there where it stands now
  uint32_t metLook_ = 0;             // the last look up that grid that met it
  bool dynamicBody_ = false;         // its fixture's body is a dynamic one in Box2D (as the last test read it)
  bool inMovers_ = false;            // listed in the physics world's movers (those of its last overlap test)
  // The still colliders near it, kept while it moves (PhysicsWorld::LookNear): those whose boxes met nearBox_ when
  // listed, for the grid made nearEpoch_ (~0: none), with its colliders binned late up to nearLate_ looked at.
  std::vector<Collider*> near_;
  float nearBox_[4] = {0, 0, 0, 0};
  uint64_t nearEpoch_ = ~uint64_t(0);
  size_t nearLate_ = 0;
  FloorPose pose_;                   // its transform as the last step read it
  // Trigger calls (bit 1 << Call) that no component of its object answers, as seen when its object had had
  // quietAdded_ components added: true until one more is added (a component never starts answering a call).
  uint64_t quietAdded_ = ~uint64_t(0);
  unsigned quiet_ = 0;
};

// A box footprint: size.x by size.z on the floor plane; size.y only shapes the world box.
class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};  // scene units, each > 0 (scaled by the transform)

  BoxCollider() : Collider(ShapeType::Box) {}
  Bounds localBounds() const override;
};

// A circle footprint (a vertical cylinder for the world box).
class CircleCollider : public Collider {
 public:
  float radius = 0.5f;  // scene units, > 0; scaled by the larger of the transform's x and z scale
  float height = 1.0f;  // scene units, >= 0; only for the world box (scaled by the y scale)

  CircleCollider() : Collider(ShapeType::Circle) {}
  Bounds localBounds() const override;

 protected:
  Bounds worldBox() const override;
};

// A sphere: the same circle on the floor plane; its world box is a cube of the diameter.
class SphereCollider : public CircleCollider {
 public:
  Bounds localBounds() const override;

 protected:
  Bounds worldBox() const override;
};

inline Collider::Footprint Collider::footprint() const {
  if (shape_ == ShapeType::Box) {
    const auto& box = static_cast<const BoxCollider&>(*this);
    return {ShapeType::Box, box.size.x * 0.5f, box.size.z * 0.5f};
  }
  const auto& circle = static_cast<const CircleCollider&>(*this);
  return {ShapeType::Circle, circle.radius, circle.radius};
}

// The world box of the colliders of an object and its descendants (active ones; inactive ones too on request),
// from the transforms alone: no physics world or renderer needed. Empty when none is found. The renderer side
// has MeasureRendererBounds for mesh boxes.
Bounds MeasureColliderBounds(const SceneObject& root, bool includeInactive = false);

}  // namespace engine
