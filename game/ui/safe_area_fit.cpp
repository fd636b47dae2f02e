#include "game/ui/safe_area_fit.h"

#include <algorithm>
#include <limits>

#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace Nubra::UI {

float FitScale(const engine::SceneObject& card) {
  const auto* rt = card.GetComponent<engine::RectTransform>();
  const engine::Canvas* canvas = rt ? rt->canvas() : nullptr;
  if (!canvas) return 1.0f;
  // Extents are measured at the current scale and divided by it, so that the answer is the same whatever scale
  // the card has now. A card scaled to nothing cannot be measured: it is treated as unscaled.
  const glm::vec3 current = card.transform().localScale();
  const glm::vec2 s{current.x > 1e-4f ? current.x : 1.0f, current.y > 1e-4f ? current.y : 1.0f};
  const glm::vec2 pivot = rt->Frame().ToScreen({0.0f, 0.0f});

  glm::vec2 lo{std::numeric_limits<float>::max()}, hi{std::numeric_limits<float>::lowest()};
  bool any = false;
  for (const engine::Graphic* g : card.GetComponentsInChildren<engine::Graphic>()) {
    const auto* r = g->gameObject().GetComponent<engine::RectTransform>();
    if (!r) continue;
    const engine::Rect b = r->ScreenRect();
    lo = glm::min(lo, b.min);
    hi = glm::max(hi, b.max);
    any = true;
  }
  if (!any) return 1.0f;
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
  t->transform().SetLocalScale(glm::vec3(fit, fit, 1.0f));
}

}  // namespace Nubra::UI
