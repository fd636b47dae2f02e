#include "engine/ui/raycast_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {

// Bit for bit, not ==: a value equal but not the same (0 and -0) may still round differently further on.
template <class T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
static_assert(sizeof(UIFrame) == 13 * sizeof(float), "UIFrame is compared bit for bit: no padding");

}  // namespace

RaycastList::~RaycastList() {
  if (world_) world_->RemoveStructureObserver(this);
}

void RaycastList::Watch(World& world) {
  if (world_ == &world) return;
  if (world_) world_->RemoveStructureObserver(this);
  world_ = &world;
  world.AddStructureObserver(this);
  treeValid_ = false;
}

void RaycastList::OnStructureChanged(const SceneObject& object) {
  // Only the address is compared: the object may be half made or half torn down.
  if (treeValid_ && std::binary_search(objects_.begin(), objects_.end(), &object)) treeValid_ = false;
}

// The walk of ui.cpp, noting instead of visiting: `o` is active, not being destroyed, and the canvas object or no
// canvas at all.
void RaycastList::Visit(const SceneObject& o, int parent) {
  const int index = int(nodes_.size());
  Node& n = nodes_.emplace_back();
  n.transform = &o.transform();
  n.rect = parent < 0 ? nullptr : o.GetComponent<RectTransform>();  // the canvas object takes the root frame
  n.parent = parent;
  n.children = o.transform().childCount();
  for (auto& c : o.components())
    if (auto* g = dynamic_cast<const Graphic*>(c.get())) targets_.push_back({g, index});
  for (const Transform* child : o.transform().children()) {
    const SceneObject& co = child->gameObject();
    objects_.push_back(&co);
    if (!co.activeInHierarchy() || co.destroyRequested()) continue;
    if (co.GetComponent<Canvas>()) continue;  // a nested canvas is hit as a canvas of its own
    Visit(co, index);
  }
}

void RaycastList::Flatten(const Canvas& canvas) {
  nodes_.clear();
  targets_.clear();
  objects_.clear();
  const SceneObject& root = canvas.gameObject();
  objects_.push_back(&root);
  if (root.activeInHierarchy() && !root.destroyRequested()) Visit(root, -1);
  std::sort(objects_.begin(), objects_.end());
  canvas_ = &canvas;
  treeValid_ = true;
  ++treeWalks_;
}

bool RaycastList::TreeValid(const Canvas& canvas) const {
  if (!treeValid_ || &canvas != canvas_) return false;
  for (const Node& n : nodes_)
    if (n.transform->childCount() != n.children) return false;
  return true;
}

const RaycastList::Node& RaycastList::FrameOf(int index) {
  Node& n = nodes_[size_t(index)];
  if (n.checkedAt == query_) return n;
  n.checkedAt = query_;
  UIFrame f;
  if (n.parent < 0) {
    f = canvas_->RootFrame();
    if (n.serial != 0 && Same(f, n.frame)) return n;
  } else {
    const Node& p = FrameOf(n.parent);
    bool same = n.serial != 0 && n.parentSerial == p.serial;
    if (same && n.rect) {
      const RectTransform& r = *n.rect;
      const Layout now{r.anchorMin, r.anchorMax, r.pivot, r.anchoredPosition, r.sizeDelta};
      same = n.transform->version() == n.version && Same(now, n.layout);
    }
    if (same) return n;
    if (n.rect) {
      const RectTransform& r = *n.rect;
      n.version = n.transform->version();
      n.layout = {r.anchorMin, r.anchorMax, r.pivot, r.anchoredPosition, r.sizeDelta};
      f = r.ChildFrame(p.frame);
    } else {
      f = p.frame;
    }
    n.parentSerial = p.serial;
  }
  // As UIFrame::ToLocal makes its inverse.
  n.frame = f;
  n.invertible = !(std::abs(glm::determinant(f.toScreen)) < 1e-12f);
  if (n.invertible) n.inverse = glm::inverse(f.toScreen);
  n.serial = ++serials_;
  ++framesMade_;
  return n;
}

// UIFrame::Contains with the kept inverse.
bool RaycastList::Contains(const Node& n, glm::vec2 screen) {
  const glm::vec2 local = n.invertible ? glm::vec2(n.inverse * glm::vec3(screen, 1.0f))
                                       : glm::vec2(std::numeric_limits<float>::infinity());
  return n.frame.local.Contains(local);
}

const Graphic* RaycastList::Hit(const Canvas& canvas, glm::vec2 screen) {
  Watch(canvas.world());
  if (!TreeValid(canvas)) Flatten(canvas);
  ++query_;
  // Top first: the walk keeps the last target in draw order that holds the point.
  for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
    const Graphic& g = *it->graphic;
    if (!g.raycastTarget || !g.isActiveAndEnabled()) continue;
    if (Contains(FrameOf(it->node), screen)) return &g;
  }
  return nullptr;
}

}  // namespace engine
