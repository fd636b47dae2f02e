#include "game/indicators/offscreen_indicator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"

namespace Tovaro::Indicators {

namespace {

constexpr float kPi = 3.14159265358979f;

engine::Rect Grow(const engine::Rect& r, float by) { return {r.min - glm::vec2(by), r.max + glm::vec2(by)}; }

// Strictly inside: an arrow resting exactly on a keep-out's grown border does not cover it.
bool Inside(const engine::Rect& r, glm::vec2 p) {
  return p.x > r.min.x && p.x < r.max.x && p.y > r.min.y && p.y < r.max.y;
}

bool Free(glm::vec2 p, std::span<const engine::Rect> keepOut, float margin) {
  for (const engine::Rect& r : keepOut)
    if (Inside(Grow(r, margin), p)) return false;
  return true;
}

}  // namespace

IndicatorPlacement PlaceIndicator(const glm::vec3& screenPoint, const engine::Rect& area, float margin,
                                  std::span<const engine::Rect> keepOut) {
  IndicatorPlacement out;
  const glm::vec2 p(screenPoint);
  const bool inFront = screenPoint.z > 0.0f;
  // On screen and not hidden under the HUD or the joystick: no arrow. A point under one of them is out of sight.
  auto under = [&](const engine::Rect& r) { return Inside(r, p); };
  if (inFront && area.Contains(p) && std::none_of(keepOut.begin(), keepOut.end(), under)) return out;

  margin = std::max(margin, 0.0f);
  const glm::vec2 centre = area.center();
  glm::vec2 d = p - centre;
  if (!inFront) d = -d;  // the projection of a point behind the camera is mirrored through the centre
  if (glm::length(d) < 1e-3f) d = {0.0f, -1.0f};

  // Where the ray from the centre leaves the area shrunk by the margin (the centre itself when nothing is left).
  const glm::vec2 half = glm::max(area.size() * 0.5f - glm::vec2(margin), glm::vec2(0.0f));
  const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : std::numeric_limits<float>::infinity();
  const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : std::numeric_limits<float>::infinity();
  glm::vec2 at = centre + d * std::min(tx, ty);
  const engine::Rect inner{centre - half, centre + half};

  // Off a keep-out: the nearest free place just outside one of its sides, within the inner area.
  if (!Free(at, keepOut, margin)) {
    bool found = false;
    glm::vec2 best = at;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const engine::Rect& r : keepOut) {
      const engine::Rect g = Grow(r, margin);
      const glm::vec2 candidates[4] = {{g.min.x, at.y}, {g.max.x, at.y}, {at.x, g.min.y}, {at.x, g.max.y}};
      for (glm::vec2 c : candidates) {
        c = glm::clamp(c, inner.min, inner.max);
        if (!Free(c, keepOut, margin)) continue;
        const float dist = glm::length(c - at);
        if (dist < bestDistance) {
          bestDistance = dist;
          best = c;
          found = true;
        }
      }
    }
    if (!found) return out;  // every edge place near it is covered: better no arrow than one over the controls
    at = best;
  }

  out.visible = true;
  out.position = at;
  out.angleDegrees = std::atan2(d.y, d.x) * 180.0f / kPi;
  if (out.angleDegrees <= -180.0f) out.angleDegrees += 360.0f;  // one name per direction: (-180, 180]
  return out;
}

glm::vec3 OffScreenTarget::AimPoint() const { return transform().position() + offset; }

void OffScreenTarget::OnEnable() { world().Local<OffScreenTargets>().list.emplace_back(this); }

void OffScreenTarget::OnDisable() {
  auto& list = world().Local<OffScreenTargets>().list;
  std::erase_if(list, [this](const engine::Ref<OffScreenTarget>& r) { return !r || r.Get() == this; });
}

void OffScreenArrow::LateUpdate() {
  placement_ = {};
  OffScreenTarget* target = nullptr;
  for (const auto& r : world().Local<OffScreenTargets>().list)
    if (r && r->isActiveAndEnabled()) {
      target = r.Get();
      break;
    }
  const engine::Camera* cam = engine::Camera::Main(world());
  auto* rect = gameObject().GetComponent<engine::RectTransform>();
  if (target && cam && rect) {
    const engine::Canvas* canvas = rect->canvas();
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    avoid_.clear();
    for (const auto& k : keepOut)
      if (k && k->gameObject().activeInHierarchy()) avoid_.push_back(k->ScreenRect());
    placement_ = PlaceIndicator(cam->WorldToScreenPoint(target->AimPoint()), engine::Canvas::SafeArea(),
                                margin * scale, avoid_);
    if (placement_.visible) {
      rect->SetScreenPosition(placement_.position);
      transform().SetLocalEulerAngles({0.0f, 0.0f, placement_.angleDegrees});
    }
  }
  if (engine::SceneObject* v = visual.Get())
    if (v->activeSelf() != placement_.visible) v->SetActive(placement_.visible);
}

void OffScreenArrow::OnDisable() {
  placement_ = {};
  if (engine::SceneObject* v = visual.Get()) v->SetActive(false);
}

OffScreenArrow* BuildOffScreenArrow(engine::World& world, engine::Transform& canvasRoot, const std::string& sprite,
                                    glm::vec4 color, float size) {
  engine::SceneObject* root = world.CreateObject("OffScreenArrow", &canvasRoot);
  auto* rect = root->AddComponent<engine::RectTransform>();
  rect->sizeDelta = {size, size};
  auto* arrow = root->AddComponent<OffScreenArrow>();
  arrow->margin = size * 0.5f + 10.0f;  // the arrow's half size and a little air from the edge
  engine::SceneObject* visual = world.CreateObject("Visual", &root->transform());
  visual->AddComponent<engine::RectTransform>()->sizeDelta = {size, size};
  auto* image = visual->AddComponent<engine::Image>();
  image->sprite = sprite;
  image->color = color;
  visual->SetActive(false);
  arrow->visual = visual;
  return arrow;
}

}  // namespace Tovaro::Indicators
