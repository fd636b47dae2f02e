#pragma once
// A physics body for the colliders of its object (physics_world.h explains the step).
//   Static:  never moves by physics; follows its transform if something moves it.
//   Dynamic: moved by its velocity (no gravity: the world is top-down) and pushed out of solid shapes; its
//            position is written back to the transform after every fixed step (the transform keeps its y).
//   Driven:  follows its transform (set by other code, e.g. a navigation agent) each fixed step, sweeping there
//            with the velocity that reaches it, so that it pushes dynamic bodies aside and triggers see it; it is
//            never pushed back. (Box2D only makes contacts where one body is dynamic: a driven body is a dynamic
//            Box2D body moved by us.)
#include <glm/glm.hpp>

#include <optional>

#include "engine/physics/floor_pose.h"
#include "engine/scene/component.h"

class b2Body;

namespace engine {

class PhysicsWorld;

enum class BodyKind { Static, Dynamic, Driven };

class Rigidbody : public Component {
 public:
  Rigidbody() = default;
  explicit Rigidbody(BodyKind k) : kind_(k) {}
  ~Rigidbody() override;

  BodyKind kind() const { return kind_; }
  void SetKind(BodyKind k);
  // The commercial engines' "kinematic" flag: true is Driven, false is Dynamic.
  bool isKinematic() const { return kind_ == BodyKind::Driven; }
  void SetKinematic(bool on) { SetKind(on ? BodyKind::Driven : BodyKind::Dynamic); }

  // Scene units per second on the floor plane (y is ignored on set and reads 0). Dynamic bodies keep it until
  // contacts or linearDamping change it; a driven body reports the velocity of its last step and ignores sets.
  glm::vec3 velocity() const;
  void SetVelocity(const glm::vec3& v);
  // Moves the body to this world position (x and z) in the next fixed step, sweeping so that contacts see the
  // move; a dynamic body keeps its velocity afterwards.
  void MovePosition(const glm::vec3& worldPosition);

  // A dynamic body does not turn from contacts; it faces where its transform faces. Off: contacts may turn it,
  // and the turn is written back to the transform.
  bool freezeRotation = true;
  float linearDamping = 0.0f;  // 1/s, >= 0: velocity lost per second while moving freely
  float density = 1.0f;        // mass per unit area of its shapes, > 0 (how hard others push a dynamic body)

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  BodyKind kind_ = BodyKind::Dynamic;
  PhysicsWorld* physics_ = nullptr;
  b2Body* body_ = nullptr;
  glm::vec2 pendingVelocity_{0.0f};
  std::optional<glm::vec2> moveTarget_;
  glm::vec2 lastWritten_{0.0f};  // the x, z that the last step wrote to (or took from) the transform
  float lastYaw_ = 0.0f;         // radians, Box2D's angle last given to the body
  glm::vec2 drivenVelocity_{0.0f};
  FloorPose pose_;  // its transform as the last step read it
  uint64_t placedVersion_ = ~uint64_t(0);  // the transform version a switched-off body was last placed at (~0: none)
};

}  // namespace engine
