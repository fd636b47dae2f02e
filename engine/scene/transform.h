#pragma once
// Placement of a scene object: local position, rotation (quaternion) and scale relative to the parent.
// Axes: y up, forward +z, right +x (a left-handed frame, as the level data is authored). Euler angles are degrees,
// applied about Z, then X, then Y.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner);
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& gameObject() const { return owner_; }

  // Hierarchy.
  Transform* parent() const { return parent_; }
  const std::vector<Transform*>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  Transform* GetChild(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  int GetSiblingIndex() const;
  // worldPositionStays: keep the world placement (local values are recomputed); otherwise keep the local values.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  bool IsChildOf(const Transform* other) const;  // true for itself too
  // A direct child by name, or with '/' separators a path of children.
  Transform* Find(std::string_view path) const;
  Transform* root();

  // Local placement.
  const glm::vec3& localPosition() const { return localPosition_; }
  const glm::quat& localRotation() const { return localRotation_; }
  const glm::vec3& localScale() const { return localScale_; }
  void SetLocalPosition(const glm::vec3& p);
  void SetLocalRotation(const glm::quat& q);
  void SetLocalScale(const glm::vec3& s);
  glm::vec3 localEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);

  // World placement. The position and the rotation are kept until this transform or an ancestor changes (its
  // version moves): a walker's are read several times for each time it moves (the crowd, the physics, the queues,
  // the labels turning to the camera), so a read of a kept one is inline.
  glm::vec3 position() const {
    const uint64_t v = version();
    return positionAt_ == v ? worldPosition_ : MakePosition(v);
  }
  glm::quat rotation() const {
    const uint64_t v = version();
    return rotationAt_ == v ? worldRotation_ : MakeRotation(v);
  }
  glm::vec3 lossyScale() const;
  void SetPosition(const glm::vec3& p);
  void SetRotation(const glm::quat& q);
  glm::vec3 eulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

  glm::vec3 forward() const;
  glm::vec3 right() const;
  glm::vec3 up() const;
  // Turns forward toward the point, keeping `worldUp` as up as far as possible.
  void LookAt(const glm::vec3& target, const glm::vec3& worldUp = {0, 1, 0});
  void Translate(const glm::vec3& worldDelta) { SetPosition(position() + worldDelta); }

  const glm::mat4& localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const;
  glm::vec3 InverseTransformDirection(const glm::vec3& d) const;

  // Moves on every change of this transform or an ancestor and at no other time (renderers and physics can skip
  // unchanged ones). Only equality means anything: it is the newest stamp along the chain to the root, and a change
  // takes a stamp newer than every one handed out before in its world, so that a change is seen by the whole
  // subtree without a walk of it (a walker moves every frame with its figure and what it carries).
  uint64_t version() const {
    uint64_t v = stamp_;
    for (const Transform* t = parent_; t; t = t->parent_) v = t->stamp_ > v ? t->stamp_ : v;
    return v;
  }

 private:
  friend class SceneObject;
  friend class World;
  // This transform changed (its locals or its parent): it takes a new stamp, which moves its version and every
  // descendant's, and with them drops what each keeps of its world placement.
  void MarkDirty() { stamp_ = ++*stamps_; }
  void DetachFromParent();
  // Make and keep the world position or rotation for version v.
  glm::vec3 MakePosition(uint64_t v) const;
  glm::quat MakeRotation(uint64_t v) const;

  SceneObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  uint64_t* stamps_;      // the world's count of the stamps handed out (World::transformStamps_)
  uint64_t stamp_ = 0;     // taken at this transform's last change
  // The world placement as last made, each with the version it was made at (kNever: not made yet): good while the
  // version has not moved since.
  static constexpr uint64_t kNever = ~uint64_t(0);
  mutable glm::mat4 world_{1.0f};
  mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable glm::vec3 worldPosition_{0.0f};
  mutable uint64_t worldAt_ = kNever;
  mutable uint64_t rotationAt_ = kNever;
  mutable uint64_t positionAt_ = kNever;
};

// Euler helpers (degrees; Z then X then Y) and the look rotation used by LookAt.
glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});

}  // namespace engine
