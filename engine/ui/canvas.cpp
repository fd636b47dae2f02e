/*
 * Turns the screen size and safe-area insets into a canvas's root frame, and keeps each world's
 * list of enabled canvases. RootFrame puts the origin at the pixel rect's min corner and divides
 * its size by scaleFactor, so its local rect is in canvas units. The insets are shared by the
 * whole process, the list only within a world.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/raycast_list.h"
#include "engine/ui/ui_lists.h"

namespace engine {

namespace {

struct SafeInsets {
  float left = 0, right = 0, top = 0, bottom = 0;
};
SafeInsets g_insets;  // of the one screen of the process, pixels

glm::mat3 TranslateScale(glm::vec2 t, float s) {
  glm::mat3 m(1.0f);
  m[0][0] = s;
  m[1][1] = s;
  // glm matrices are column-major, so index 2 is the translation column.
  m[2] = glm::vec3(t, 1.0f);
  return m;
}

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

RaycastList& Canvas::raycastList() const {
  if (!raycastList_) raycastList_ = std::make_unique<RaycastList>();
  return *raycastList_;
}

float Canvas::scaleFactor() const {
  const glm::vec2 screen(Camera::ScreenSize());
  const glm::vec2 ref = glm::max(referenceResolution, glm::vec2(1.0f));
  const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending logarithms lets opposite ratios cancel: with m = 0.5, ratios 2 and 0.5 give 0.5 - 0.5
  // = 0, a scale of 1.
  const float logScale = (1.0f - m) * std::log2(screen.x / ref.x) + m * std::log2(screen.y / ref.y);
  // A scale of 0 would make RootFrame divide by zero.
  return std::max(std::exp2(logScale), 1e-4f);
}

Rect Canvas::pixelRect() const {
  if (applySafeArea) return SafeArea();
  return {glm::vec2(0.0f), glm::vec2(Camera::ScreenSize())};
}

UIFrame Canvas::RootFrame() const {
  const Rect px = pixelRect();
  const float s = scaleFactor();
  UIFrame f;
  f.toScreen = TranslateScale(px.min, s);
  f.local = {glm::vec2(0.0f), px.size() / s};
  return f;
}

void Canvas::SetSafeAreaInsets(float left, float right, float top, float bottom) {
  g_insets = {std::max(left, 0.0f), std::max(right, 0.0f), std::max(top, 0.0f), std::max(bottom, 0.0f)};
}

Rect Canvas::SafeArea() {
  const glm::vec2 screen(Camera::ScreenSize());
  // Y grows upward here, so the bottom inset raises min.y.
  Rect r{{g_insets.left, g_insets.bottom}, {screen.x - g_insets.right, screen.y - g_insets.top}};
  r.min = glm::clamp(r.min, glm::vec2(0.0f), screen);
  r.max = glm::clamp(r.max, r.min, screen);  // insets larger than the screen leave an empty area, not a negative one
  return r;
}

void Canvas::OnEnable() {
  UILists& lists = world().Local<UILists>();
  // Enabling again takes a new, higher number.
  enableSequence_ = ++lists.canvasEnables;
  std::erase_if(lists.canvases, [](const Ref<Canvas>& r) { return !r; });
  lists.canvases.emplace_back(this);
}

void Canvas::OnDisable() {
  std::erase_if(world().Local<UILists>().canvases, [this](const Ref<Canvas>& r) { return !r || r.Get() == this; });
}

}  // namespace engine
