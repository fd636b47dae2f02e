#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"

namespace engine {

namespace {

glm::mat3 Translate(glm::vec2 t) {
  glm::mat3 m(1.0f);
  m[2] = glm::vec3(t, 1.0f);
  return m;
}

// The cosine and sine of the turn of `q` about z, as the angle of its local x axis in the xy plane.
void TurnAboutZ(const glm::quat& q, float& c, float& sn) {
  // The unturned rotation, bit for bit (1, +0, +0, +0), which nearly every element has: its x axis comes out as
  // (1, +0, +0) and the angle as +0, whose cosine and sine are exactly 1 and +0. Answered without the three
  // transcendental calls; any other bit pattern (a -0 included) takes the full path.
  if (std::bit_cast<uint32_t>(q.w) == 0x3f800000u && std::bit_cast<uint32_t>(q.x) == 0u &&
      std::bit_cast<uint32_t>(q.y) == 0u && std::bit_cast<uint32_t>(q.z) == 0u) {
    c = 1.0f;
    sn = 0.0f;
    return;
  }
  const glm::vec3 xAxis = q * glm::vec3(1.0f, 0.0f, 0.0f);
  const float r = glm::radians(glm::degrees(std::atan2(xAxis.y, xAxis.x)));
  c = std::cos(r);
  sn = std::sin(r);
}

glm::mat3 RotateScale(float c, float sn, glm::vec2 s) {
  glm::mat3 m(1.0f);
  m[0] = glm::vec3(c * s.x, sn * s.x, 0.0f);
  m[1] = glm::vec3(-sn * s.y, c * s.y, 0.0f);
  return m;
}

// The whole screen at one pixel per unit: the frame of elements that sit under no canvas.
UIFrame ScreenFrame() {
  UIFrame f;
  f.local = {glm::vec2(0.0f), glm::vec2(Camera::ScreenSize())};
  return f;
}

// The frame of an object: its canvas root frame, or its layout inside its parent's frame. Objects without a
// RectTransform pass their parent's frame through.
UIFrame FrameOf(const SceneObject& o) {
  if (const Canvas* c = o.GetComponent<Canvas>()) return c->RootFrame();
  const Transform* parent = o.transform().parent();
  UIFrame pf = parent ? FrameOf(parent->gameObject()) : ScreenFrame();
  if (const RectTransform* rt = o.GetComponent<RectTransform>()) return rt->ChildFrame(pf);
  return pf;
}

}  // namespace

glm::vec2 UIFrame::ToLocal(glm::vec2 screen) const {
  const float det = glm::determinant(toScreen);
  if (std::abs(det) < 1e-12f) return glm::vec2(std::numeric_limits<float>::infinity());  // scaled to nothing
  return glm::vec2(glm::inverse(toScreen) * glm::vec3(screen, 1.0f));
}

void UIFrame::Corners(glm::vec2 out[4]) const {
  out[0] = ToScreen(local.min);
  out[1] = ToScreen({local.max.x, local.min.y});
  out[2] = ToScreen(local.max);
  out[3] = ToScreen({local.min.x, local.max.y});
}

Rect UIFrame::Bounds() const {
  glm::vec2 c[4];
  Corners(c);
  Rect r{c[0], c[0]};
  for (int i = 1; i < 4; ++i) {
    r.min = glm::min(r.min, c[i]);
    r.max = glm::max(r.max, c[i]);
  }
  return r;
}

void RectTransform::Stretch() {
  anchorMin = glm::vec2(0.0f);
  anchorMax = glm::vec2(1.0f);
  anchoredPosition = glm::vec2(0.0f);
  sizeDelta = glm::vec2(0.0f);
}

Canvas* RectTransform::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

RectTransform* RectTransform::parentRect() const {
  if (gameObject().GetComponent<Canvas>()) return nullptr;
  for (const Transform* t = transform().parent(); t; t = t->parent()) {
    if (auto* rt = t->gameObject().GetComponent<RectTransform>()) return rt;
    if (t->gameObject().GetComponent<Canvas>()) return nullptr;
  }
  return nullptr;
}

UIFrame RectTransform::Frame() const { return FrameOf(gameObject()); }

UIFrame RectTransform::ChildFrame(const UIFrame& parent) const {
  const Rect& p = parent.local;
  const glm::vec2 aMin = p.min + anchorMin * p.size();
  const glm::vec2 aMax = p.min + anchorMax * p.size();
  const glm::vec2 size = glm::max(aMax - aMin + sizeDelta, glm::vec2(0.0f));
  const Transform& t = transform();
  const glm::vec2 pivotPoint = aMin + (aMax - aMin) * pivot + anchoredPosition + glm::vec2(t.localPosition());
  // Turn about z only.
  float c, sn;
  TurnAboutZ(t.localRotation(), c, sn);
  const glm::vec3& s = t.localScale();

  UIFrame f;
  f.toScreen = parent.toScreen * Translate(pivotPoint) * RotateScale(c, sn, {s.x, s.y});
  f.local = {-pivot * size, (glm::vec2(1.0f) - pivot) * size};
  return f;
}

void RectTransform::SetScreenPosition(glm::vec2 screen) {
  if (gameObject().GetComponent<Canvas>()) return;  // a canvas root is placed by its canvas
  const Transform* parent = transform().parent();
  const UIFrame pf = parent ? FrameOf(parent->gameObject()) : ScreenFrame();
  const glm::vec2 local = pf.ToLocal(screen);
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return;
  const Rect& p = pf.local;
  const glm::vec2 aMin = p.min + anchorMin * p.size();
  const glm::vec2 aMax = p.min + anchorMax * p.size();
  anchoredPosition = local - (aMin + (aMax - aMin) * pivot) - glm::vec2(transform().localPosition());
}

}  // namespace engine
