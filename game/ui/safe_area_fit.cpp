#include "game/ui/safe_area_fit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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

// The fit for a card whose extent at its current scale is known: the arithmetic FitScale and FitCache share.
float FitOf(const engine::Canvas& canvas, glm::vec3 current, glm::vec2 pivot, const Extent& extent) {
  if (!extent.any) return 1.0f;
  // Extents are measured at the current scale and divided by it, so that the answer is the same whatever scale
  // the card has now. A card scaled to nothing cannot be measured: it is treated as unscaled.
  const glm::vec2 s{current.x > 1e-4f ? current.x : 1.0f, current.y > 1e-4f ? current.y : 1.0f};
  const glm::vec2 lo = extent.lo, hi = extent.hi;
  // Pixels from the pivot to each side of the drawing at scale 1, and to each side of the area.
  const glm::vec2 below = (pivot - lo) / s, above = (hi - pivot) / s;
  engine::Rect area = canvas.pixelRect();
  const float margin = SafeAreaFitTuning::kMargin * canvas.scaleFactor();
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

bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool Same(glm::vec2 a, glm::vec2 b) { return Same(a.x, b.x) && Same(a.y, b.y); }
bool Same(const engine::Rect& a, const engine::Rect& b) { return Same(a.min, b.min) && Same(a.max, b.max); }
bool Same(const glm::vec3& a, const glm::vec3& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }
bool Same(const glm::quat& a, const glm::quat& b) {
  return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z) && Same(a.w, b.w);
}
bool Same(const engine::UIFrame& a, const engine::UIFrame& b) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (!Same(a.toScreen[c][r], b.toScreen[c][r])) return false;
  return Same(a.local, b.local);
}

void GrowBy(Extent& extent, const engine::Rect& b) {
  extent.lo = glm::min(extent.lo, b.min);
  extent.hi = glm::max(extent.hi, b.max);
  extent.any = true;
}

}  // namespace

float FitScale(const engine::SceneObject& card) {
  const auto* rt = card.GetComponent<engine::RectTransform>();
  const engine::Canvas* canvas = rt ? rt->canvas() : nullptr;
  if (!canvas) return 1.0f;
  const engine::UIFrame frame = rt->Frame();
  Extent extent;
  Measure(card, frame, extent);
  return FitOf(*canvas, card.transform().localScale(), frame.ToScreen({0.0f, 0.0f}), extent);
}

// ---- FitCache ----

FitCache::~FitCache() {
  if (world_) world_->RemoveStructureObserver(this);
}

void FitCache::Watch(engine::World& world) {
  if (world_ == &world) return;
  if (world_) world_->RemoveStructureObserver(this);
  world_ = &world;
  world.AddStructureObserver(this);
  treeValid_ = valuesValid_ = false;
}

void FitCache::OnStructureChanged(const engine::SceneObject& object) {
  // Only the address is compared: the object may be half made or half torn down.
  if (treeValid_ && std::binary_search(objects_.begin(), objects_.end(), &object)) treeValid_ = valuesValid_ = false;
}

void FitCache::Keep(Node& n) const {
  n.version = n.transform->version();
  if (const engine::RectTransform* r = n.rect)
    n.layout = {r->anchorMin, r->anchorMax, r->pivot, r->anchoredPosition, r->sizeDelta};
  if (const engine::Canvas* c = n.canvas)
    n.canvasFields = {c->referenceResolution, c->matchWidthOrHeight, c->applySafeArea};
  n.position = n.transform->localPosition();
  n.rotation = n.transform->localRotation();
  n.scale = n.transform->localScale();
}

bool FitCache::SameInputs(const Node& n) {
  const engine::RectTransform& r = *n.rect;
  const Layout& l = n.layout;
  const engine::Transform& t = *n.transform;
  return Same(r.anchorMin, l.anchorMin) && Same(r.anchorMax, l.anchorMax) && Same(r.pivot, l.pivot) &&
         Same(r.anchoredPosition, l.anchoredPosition) && Same(r.sizeDelta, l.sizeDelta) &&
         Same(t.localPosition(), n.position) && Same(t.localRotation(), n.rotation) && Same(t.localScale(), n.scale);
}

// Notes the active children of o, and theirs, in the order Measure visits them; switched-off ones only by address.
void FitCache::Walk(const engine::SceneObject& o, int parent) {
  for (const engine::Transform* t : o.transform().children()) {
    const engine::SceneObject& child = t->gameObject();
    objects_.push_back(&child);
    if (!child.activeInHierarchy()) continue;
    const int index = int(nodes_.size());
    Node& n = nodes_.emplace_back();
    n.transform = t;
    n.rect = child.GetComponent<engine::RectTransform>();
    n.canvas = child.GetComponent<engine::Canvas>();
    n.parent = parent;
    n.draws = n.rect && child.GetComponent<engine::Graphic>();
    n.children = t->childCount();
    Walk(child, index);
  }
}

void FitCache::Flatten(const engine::SceneObject& card) {
  chain_.clear();
  nodes_.clear();
  objects_.clear();
  canvas_ = nullptr;
  cardRect_ = card.GetComponent<engine::RectTransform>();
  objects_.push_back(&card);
  Node& c = nodes_.emplace_back();
  c.transform = &card.transform();
  c.rect = cardRect_;
  c.canvas = card.GetComponent<engine::Canvas>();
  c.parent = -1;
  c.draws = card.activeInHierarchy() && c.rect && card.GetComponent<engine::Graphic>();
  c.children = card.transform().childCount();
  canvas_ = c.canvas;
  if (!canvas_) {
    // Up to the nearest canvas (or the root): the objects the card's frame is made through, top first.
    for (const engine::Transform* t = card.transform().parent(); t; t = t->parent()) {
      const engine::SceneObject& o = t->gameObject();
      objects_.push_back(&o);
      Node& n = chain_.emplace_back();
      n.transform = t;
      n.rect = o.GetComponent<engine::RectTransform>();
      n.canvas = o.GetComponent<engine::Canvas>();
      n.parent = -1;
      n.draws = false;
      n.children = 0;
      if (n.canvas) {
        canvas_ = n.canvas;
        break;
      }
    }
    std::reverse(chain_.begin(), chain_.end());
  }
  if (card.activeInHierarchy()) Walk(card, 0);
  std::sort(objects_.begin(), objects_.end());
  frames_.resize(nodes_.size());
  moved_.resize(nodes_.size());
  card_ = &card;
  treeValid_ = true;
  valuesValid_ = false;
  ++treeWalks_;
}

bool FitCache::TreeValid(const engine::SceneObject& card) const {
  if (!treeValid_ || &card != card_) return false;
  // A child added under a kept object is told of with the child, which the cache does not know: counted instead.
  for (const Node& n : nodes_)
    if (n.transform->childCount() != n.children) return false;
  return true;
}

bool FitCache::ValuesValid() const {
  if (!valuesValid_) return false;
  // Bit for bit, not ==: a value equal but not the same (0 and -0) may still round differently further on.
  if (engine::Camera::ScreenSize() != screen_ || !Same(engine::Canvas::SafeArea(), safeArea_)) return false;
  auto same = [](const Node& n) {
    if (n.transform->version() != n.version) return false;
    if (const engine::RectTransform* r = n.rect) {
      const Layout& l = n.layout;
      if (!Same(r->anchorMin, l.anchorMin) || !Same(r->anchorMax, l.anchorMax) || !Same(r->pivot, l.pivot) ||
          !Same(r->anchoredPosition, l.anchoredPosition) || !Same(r->sizeDelta, l.sizeDelta))
        return false;
    }
    if (const engine::Canvas* c = n.canvas) {
      const CanvasFields& f = n.canvasFields;
      if (!Same(c->referenceResolution, f.referenceResolution) || !Same(c->matchWidthOrHeight, f.matchWidthOrHeight) ||
          c->applySafeArea != f.applySafeArea)
        return false;
    }
    return true;
  };
  return std::all_of(chain_.begin(), chain_.end(), same) && std::all_of(nodes_.begin(), nodes_.end(), same);
}

// FitScale over the flat list: the same frames made from the same values in the same order, each made again only
// when what it is made from moved (a frame made from bit-equal inputs is the bit-equal frame).
float FitCache::Measure() {
  screen_ = engine::Camera::ScreenSize();
  safeArea_ = engine::Canvas::SafeArea();
  for (Node& n : chain_) Keep(n);
  valuesValid_ = true;
  ++measures_;
  if (!cardRect_ || !canvas_) {
    for (Node& n : nodes_) Keep(n);
    return 1.0f;
  }
  // The card's frame as RectTransform::Frame makes it: its canvas's root frame, then each layout down to it.
  engine::UIFrame frame;
  if (nodes_[0].canvas) {
    frame = nodes_[0].canvas->RootFrame();
  } else {
    frame = chain_.front().canvas->RootFrame();
    for (size_t i = 1; i < chain_.size(); ++i)
      if (chain_[i].rect) frame = chain_[i].rect->ChildFrame(frame);
    frame = cardRect_->ChildFrame(frame);
  }
  auto place = [&](size_t i, const engine::UIFrame& f) {
    Node& n = nodes_[i];
    const bool moved = !n.made || !Same(f, frames_[i]);
    if (moved) {
      frames_[i] = f;
      if (n.draws) n.bounds = f.Bounds();
    }
    moved_[i] = moved;
    n.made = true;
  };
  place(0, frame);
  Keep(nodes_[0]);
  for (size_t i = 1; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    const size_t parent = size_t(n.parent);
    if (n.canvas) {
      place(i, n.canvas->RootFrame());  // from the screen and the canvas fields: made again, then compared
      Keep(n);
    } else if (!n.made || moved_[parent] || (n.rect && !SameInputs(n))) {
      place(i, n.rect ? n.rect->ChildFrame(frames_[parent]) : frames_[parent]);
      Keep(n);
    } else {
      moved_[i] = false;
      n.version = n.transform->version();  // the other kept inputs are bit-equal already
    }
  }
  Extent extent;
  for (const Node& n : nodes_)
    if (n.draws) GrowBy(extent, n.bounds);
  return FitOf(*canvas_, card_->transform().localScale(), frame.ToScreen({0.0f, 0.0f}), extent);
}

float FitCache::Fit(const engine::SceneObject& card) {
  Watch(card.world());
  if (!TreeValid(card)) Flatten(card);
  if (!ValuesValid()) fit_ = Measure();
  return fit_;
}

void FitToSafeArea::LateUpdate() {
  engine::SceneObject* t = target.Get();
  if (!t || !t->activeInHierarchy()) return;
  const float fit = fit_.Fit(*t);
  const glm::vec3 s(fit, fit, 1.0f);
  if (t->transform().localScale() != s) t->transform().SetLocalScale(s);  // unchanged: the card's tree stays put
}

}  // namespace Nubra::UI
