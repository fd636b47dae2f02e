#include "engine/scene/transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

glm::quat EulerToQuat(const glm::vec3& d) {
  const glm::vec3 r = glm::radians(d);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;  // Z first, then X, then Y
}

glm::vec3 QuatToEuler(const glm::quat& qIn) {
  // Inverse of qy * qx * qz: the rotation matrix R = Ry Rx Rz.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // m[col][row]
  const float sx = -m[2][1];  // R(1,2) = -sin(x)
  float x, y, z;
  if (std::abs(sx) < 0.99999f) {
    x = std::asin(std::clamp(sx, -1.0f, 1.0f));
    y = std::atan2(m[2][0], m[2][2]);  // R(0,2), R(2,2)
    z = std::atan2(m[0][1], m[1][1]);  // R(1,0), R(1,1)
  } else {
    // Gimbal lock: put the whole turn in y.
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
  for (int i = 0; i < 3; ++i) {
    deg[i] = std::fmod(deg[i], 360.0f);
    if (deg[i] < 0) deg[i] += 360.0f;
    if (deg[i] >= 359.9995f) deg[i] = 0.0f;
  }
  return deg;
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  float len = glm::length(forward);
  if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
  glm::vec3 z = forward / len;
  glm::vec3 x = glm::cross(up, z);
  if (glm::length(x) < 1e-6f) {
    // Looking straight along up: pick any right vector.
    x = glm::cross(glm::vec3(0, 0, 1), z);
    if (glm::length(x) < 1e-6f) x = glm::cross(glm::vec3(1, 0, 0), z);
  }
  x = glm::normalize(x);
  glm::vec3 y = glm::cross(z, x);
  glm::mat3 m(x, y, z);
  return glm::normalize(glm::quat_cast(m));
}

Transform::Transform(SceneObject& owner) : owner_(owner), stamps_(&owner.world_.transformStamps_) {}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& c = parent_->children_;
  return int(std::find(c.begin(), c.end(), this) - c.begin());
}

bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject().name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& c = parent_->children_;
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
  parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(this)) return;  // would make a cycle
  glm::vec3 wp;
  glm::quat wr;
  glm::vec3 ws;
  if (worldPositionStays) {
    wp = position();
    wr = rotation();
    ws = lossyScale();
  }
  DetachFromParent();
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
  owner_.world_.StructureChanged(owner_);
  if (worldPositionStays) {
    if (parent) {
      localPosition_ = parent->InverseTransformPoint(wp);
      localRotation_ = glm::normalize(glm::inverse(parent->rotation()) * wr);
      glm::vec3 ps = parent->lossyScale();
      localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  MarkDirty();
  owner_.RefreshActive(parent ? parent->gameObject().activeInHierarchy() : true);
}

const glm::mat4& Transform::localToWorldMatrix() const {
  if (const uint64_t v = version(); worldAt_ != v) {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                      glm::scale(glm::mat4(1.0f), localScale_);
    world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
    worldAt_ = v;
  }
  return world_;
}

glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

void Transform::SetLocalPosition(const glm::vec3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& q) {
  localRotation_ = glm::normalize(q);
  MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
  localScale_ = s;
  MarkDirty();
}
glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { SetLocalRotation(EulerToQuat(d)); }

namespace {
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const glm::quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
}  // namespace

glm::vec3 Transform::MakePosition(uint64_t v) const {
  // The world matrix's last column, without the matrix. With a finite place and turn, the local matrix's last column
  // (translate * rotate * scale, as glm multiplies them) is the place plus 0 (a -0 becomes +0) and a 1: the other
  // columns meet it only multiplied by the zeros of the rotation's and the scale's last columns, which add signed
  // zeros to it and nothing else. A root's world position is then that column, a child's the parent's world matrix
  // times it, in the order of glm's product (the 1 multiplies the parent's last column, which leaves it as it is).
  // Most positions read each frame are walkers' (roots, moving every frame) and what they carry (turned to the
  // camera after each move). Off any finite place the full product is the rule.
  if (!parent_ && Finite(localPosition_)) {
    worldPosition_ = localPosition_ + glm::vec3(0.0f);
  } else if (parent_ && Finite(localPosition_) && Finite(localRotation_)) {
    const glm::vec3 at = localPosition_ + glm::vec3(0.0f);
    const glm::mat4& up = parent_->localToWorldMatrix();
    worldPosition_ = glm::vec3(up[0]) * at.x + glm::vec3(up[1]) * at.y + glm::vec3(up[2]) * at.z + glm::vec3(up[3]);
  } else {
    worldPosition_ = glm::vec3(localToWorldMatrix()[3]);
  }
  positionAt_ = v;
  return worldPosition_;
}

glm::quat Transform::MakeRotation(uint64_t v) const {
  // Made the same way every time: own turn first, then each parent's.
  glm::quat q = localRotation_;
  for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
  worldRotation_ = glm::normalize(q);
  rotationAt_ = v;
  return worldRotation_;
}

glm::vec3 Transform::lossyScale() const {
  glm::vec3 s = localScale_;
  for (const Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
  return s;
}

void Transform::SetPosition(const glm::vec3& p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  MarkDirty();
}

void Transform::SetRotation(const glm::quat& q) {
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
  MarkDirty();
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(EulerToQuat(d)); }

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
  // The same locals as SetPosition then SetRotation (neither reads what the other sets), with one stamp.
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
  MarkDirty();
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  glm::vec3 d = target - position();
  if (glm::length(d) < 1e-6f) return;
  SetRotation(LookRotation(d, worldUp));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }

}  // namespace engine
