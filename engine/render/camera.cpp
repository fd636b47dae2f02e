/*
 * Picks the camera a world is seen through and converts between world points and screen pixels.
 * Enabling and disabling keep a per-world list that Main searches, while one screen size is shared
 * by the whole process. Both directions of conversion go through the same view and projection
 * matrices, so a change to either matrix carries over to picking as well.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

// The enabled cameras of one world (its per-world state), in enabling order.
struct Camera::Enabled {
  std::vector<Ref<Camera>> cameras;
};

namespace {
glm::ivec2 g_screen{540, 960};  // the one screen of the process, pixels
}  // namespace

Camera* Camera::Main(const World& world) {
  const Enabled* enabled = world.FindLocal<Enabled>();
  if (!enabled) return nullptr;
  // Newest first; references that no longer resolve are passed over.
  for (auto it = enabled->cameras.rbegin(); it != enabled->cameras.rend(); ++it)
    if (Camera* c = it->Get()) return c;
  return nullptr;
}

Camera* Camera::Main() {
  const World* world = World::CurrentOrNull();
  return world ? Main(*world) : nullptr;
}

// At least 1 each way, since the aspect and the pixel conversions divide by these.
void Camera::SetScreenSize(int width, int height) { g_screen = {std::max(width, 1), std::max(height, 1)}; }
glm::ivec2 Camera::ScreenSize() { return g_screen; }

void Camera::OnEnable() { world().Local<Enabled>().cameras.emplace_back(this); }
void Camera::OnDisable() {
  // Clears out dead references along with this camera.
  std::erase_if(world().Local<Enabled>().cameras, [this](const Ref<Camera>& r) { return !r || r.Get() == this; });
}

glm::mat4 Camera::ViewMatrix() const {
  const Transform& t = transform();
  const glm::vec3 p = t.position();
  return glm::lookAtLH(p, p + t.forward(), t.up());
}

glm::mat4 Camera::ProjectionMatrix() const {
  const float aspect = float(g_screen.x) / float(g_screen.y);
  return glm::perspectiveLH_NO(glm::radians(std::clamp(fieldOfView, 1.0f, 170.0f)), aspect, nearClip, farClip);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  const glm::vec4 view = ViewMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = ProjectionMatrix() * view;
  // Avoids dividing by zero for a point level with the camera. Behind it w is negative and x and y
  // come out mirrored, so callers must check the sign of z.
  const float w = std::abs(clip.w) < 1e-6f ? 1e-6f : clip.w;
  const glm::vec2 ndc = glm::vec2(clip) / w;
  return {(ndc.x * 0.5f + 0.5f) * float(g_screen.x), (ndc.y * 0.5f + 0.5f) * float(g_screen.y), view.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  glm::vec3 o, d;
  ScreenPointToRay({screen.x, screen.y}, o, d);
  // d has unit length; scale so that the point lies `screen.z` in front along the view axis.
  const glm::vec3 fwd = transform().forward();
  // The cosine of the ray's angle off the view axis: at 60 degrees it is 0.5, so a depth of 10
  // takes 20 units along the ray.
  const float along = glm::dot(d, fwd);
  const glm::vec3 camPos = transform().position();
  return camPos + d * (screen.z / (along > 1e-6f ? along : 1e-6f));
}

void Camera::ScreenPointToRay(const glm::vec2& screen, glm::vec3& origin, glm::vec3& direction) const {
  const glm::vec2 ndc{screen.x / float(g_screen.x) * 2.0f - 1.0f, screen.y / float(g_screen.y) * 2.0f - 1.0f};
  const glm::mat4 inv = glm::inverse(ProjectionMatrix() * ViewMatrix());
  // Depth -1 is the near plane and 1 the far plane, matching the NO projection; both points need
  // the divide by w before they are subtracted.
  glm::vec4 n = inv * glm::vec4(ndc, -1.0f, 1.0f);
  glm::vec4 f = inv * glm::vec4(ndc, 1.0f, 1.0f);
  n /= n.w;
  f /= f.w;
  origin = glm::vec3(n);
  direction = glm::normalize(glm::vec3(f - n));
}

}  // namespace engine
