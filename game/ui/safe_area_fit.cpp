#include "game/ui/safe_area_fit.h"

#include <algorithm>
#include <limits>

#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace Nubra::UI {

namespace {

struct Extent {
  glm::vec2 lo{std::numeric_limits<float>::max()}, hi{std::numeric_limits<float>::lowest()};
  bool any = false;
};

// Grows `extent` by the screen rect of every active object under `o` (itself included) that draws and has a
// layout. `frame` is o's own frame; each child's is made from it, the way RectTransform::Frame makes it from the
// canvas down (a nested canvas starts over from its root frame, an object without a layout passes its parent's
// through), so the walk costs one step per object rather than one walk to the canvas per element.
void Measure(const engine::SceneObject& o, const engine::UIFrame& frame, Extent& extent) {
  if (!o.activeInHierarchy()) return;
  if (o.GetComponent<engine::Graphic>() && o.GetComponent<engine::RectTransform>()) {
    const engine::Rect b = frame.Bounds();
    extent.lo = glm::min(extent.lo, b.min);
    extent.hi = glm::max(extent.hi, b.max);
    extent.any = true;
  }
  for (const engine::Transform* t : o.transform().children()) {
    const engine::SceneObject& child = t->gameObject();
    if (!child.activeInHierarchy()) continue;
    if (const auto* c = child.GetComponent<engine::Canvas>()) {
      Measure(child, c->RootFrame(), extent);
    } else if (const auto* r = child.GetComponent<engine::RectTransform>()) {
      Measure(child, r->ChildFrame(frame), extent);
    } else {
      Measure(child, frame, extent);
    }
  }
}

}  // namespace

float FitScale(const engine::SceneObject& card) {
  const auto* rt = card.GetComponent<engine::RectTransform>();
  const engine::Canvas* canvas = rt ? rt->canvas() : nullptr;
  if (!canvas) return 1.0f;
  // Extents are measured at the current scale and divided by it, so that the answer is the same whatever scale
  // the card has now. A card scaled to nothing cannot be measured: it is treated as unscaled.
  const glm::vec3 current = card.transform().localScale();
  const glm::vec2 s{current.x > 1e-4f ? current.x : 1.0f, current.y > 1e-4f ? current.y : 1.0f};
  const glm::vec2 pivot = rt->Frame().ToScreen({0.0f, 0.0f});

  Extent extent;
  Measure(card, rt->Frame(), extent);
  if (!extent.any) return 1.0f;
  const glm::vec2 lo = extent.lo, hi = extent.hi;
  // Pixels from the pivot to each side of the drawing at scale 1, and to each side of the area.
  const glm::vec2 below = (pivot - lo) / s, above = (hi - pivot) / s;
  engine::Rect area = canvas->pixelRect();
  const float margin = SafeAreaFitTuning::kMargin * canvas->scaleFactor();
  area.min += glm::vec2(margin);
  area.max -= glm::vec2(margin);
  const glm::vec2 roomBelow = pivot - area.min, roomAbove = area.max - pivot;

  float fit = 1.0f;
  for (int axis = 0; axis < 2; ++axis) {
    if (below[axis] > 0.0f) fit = std::min(fit, roomBelow[axis] / below[axis]);
    if (above[axis] > 0.0f) fit = std::min(fit, roomAbove[axis] / above[axis]);
  }
  return std::clamp(fit, SafeAreaFitTuning::kMinScale, 1.0f);
}

void FitToSafeArea::LateUpdate() {
  engine::SceneObject* t = target.Get();
  if (!t || !t->activeInHierarchy()) return;
  const float fit = FitScale(*t);
  const glm::vec3 s(fit, fit, 1.0f);
  if (t->transform().localScale() != s) t->transform().SetLocalScale(s);  // unchanged: the card's tree stays put
}

}  // namespace Nubra::UI
