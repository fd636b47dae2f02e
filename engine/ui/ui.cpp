/*
 * Puts the live canvases in order, builds the draw list from them and finds the element under a
 * screen point. BuildDrawList goes through the sorted canvases forwards and Raycast backwards, so
 * what is drawn last is tested first. Drawing computes frames anew through WalkNode while hit
 * testing asks the list kept by the canvas, so both must visit the same objects in the same order.
 * World labels belong to no canvas walk and are projected through the main camera.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/raycast_list.h"
#include "engine/ui/ui_lists.h"

namespace engine {

namespace {

using Visit = void (*)(void*, const Graphic&, const UIFrame&);

// `frame` is already the frame of `o` itself; the caller works it out before the call. isRoot lets
// the walk start on the canvas object, which the nested canvas test would otherwise turn away.
void WalkNode(const SceneObject& o, const UIFrame& frame, bool isRoot, void* ctx, Visit visit) {
  if (!o.activeInHierarchy() || o.destroyRequested()) return;
  if (!isRoot && o.GetComponent<Canvas>()) return;  // a nested canvas draws as a canvas of its own
  for (auto& c : o.components()) {
    auto* g = dynamic_cast<const Graphic*>(c.get());
    // A disabled graphic is left out, but its children are still walked; only an inactive or dying
    // object cuts off its subtree.
    if (g && g->isActiveAndEnabled()) visit(ctx, *g, frame);
  }
  for (const Transform* child : o.transform().children()) {
    const SceneObject& co = child->gameObject();
    const RectTransform* rt = co.GetComponent<RectTransform>();
    WalkNode(co, rt ? rt->ChildFrame(frame) : frame, false, ctx, visit);
  }
}

// A stable sort that never allocates (std::stable_sort takes a buffer): the lists sorted every frame are short.
template <class T, class Less>
void InsertionSort(std::vector<T>& v, Less less) {
  // Equal items keep their order because `less` is strict: x stops at the first item it is not
  // less than. With keys 0, 5, 2 the 5 moves right and the 2 lands between. The cost grows with
  // the square of the length.
  for (size_t i = 1; i < v.size(); ++i) {
    T x = v[i];
    size_t j = i;
    for (; j > 0 && less(x, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = x;
  }
}

// The length of a column is the pixels one local unit covers along that axis, whatever the
// rotation.
float AxisScale(const UIFrame& f, int axis) { return glm::length(glm::vec2(f.toScreen[axis])); }

IPointerHandler* HandlerFor(const Graphic& g) {
  for (const Transform* t = &g.transform(); t; t = t->parent()) {
    const SceneObject& o = t->gameObject();
    for (auto& c : o.components()) {
      // A switched-off handler is passed over, so one further up can still take the event.
      if (!c->isActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<IPointerHandler*>(c.get())) return h;
    }
    if (o.GetComponent<Canvas>()) break;  // handlers above the canvas do not see its elements
  }
  return nullptr;
}

}  // namespace

void UI::Walk(const Canvas& canvas, void* ctx, Visit visit) {
  WalkNode(canvas.gameObject(), canvas.RootFrame(), true, ctx, visit);
}

glm::vec3 UI::WorldToScreen(const World& world, const glm::vec3& position) {
  const Camera* cam = Camera::Main(world);
  if (!cam) return {0.0f, 0.0f, -1.0f};
  return cam->WorldToScreenPoint(position);
}

glm::vec3 UI::WorldToScreen(const glm::vec3& position) {
  const World* world = World::CurrentOrNull();
  if (!world) return {0.0f, 0.0f, -1.0f};
  return WorldToScreen(*world, position);
}

std::vector<Canvas*> UI::CanvasesInOrder(const World& world) {
  std::vector<Canvas*> out;
  CanvasesInOrder(world, out);
  return out;
}

// Clearing keeps the vector's capacity, so a caller that reuses `out` allocates only when the
// number of canvases outgrows it.
void UI::CanvasesInOrder(const World& world, std::vector<Canvas*>& out) {
  out.clear();
  const UILists* lists = world.FindLocal<UILists>();
  if (!lists) return;
  for (auto& r : lists->canvases) {
    Canvas* c = r.Get();
    if (c && c->isActiveAndEnabled() && !c->gameObject().destroyRequested()) out.push_back(c);
  }
  InsertionSort(out, [](const Canvas* a, const Canvas* b) {
    if (a->sortingLayerID != b->sortingLayerID) return a->sortingLayerID < b->sortingLayerID;
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->enableSequence() < b->enableSequence();
  });
}

UIRaycastHit UI::Raycast(const World& world, glm::vec2 screen) {
  // The canvases' order is made again for every event (a kept list would need its own watch over the sort keys);
  // the scratch only spares the allocation. Nothing below calls out, so one per thread is enough.
  thread_local std::vector<Canvas*> canvases;
  CanvasesInOrder(world, canvases);
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    // The walk of ForEachGraphic keeping the last target in draw order that holds the point, over a kept list.
    if (const Graphic* top = (*it)->raycastList().Hit(**it, screen)) {
      Graphic* g = const_cast<Graphic*>(top);
      // The first hit ends the search even when no handler is found, so a raycast target without
      // one still blocks the canvases below.
      return {g, HandlerFor(*g)};
    }
  }
  return {};
}

void UI::BuildDrawList(const World& world, UIDrawList& out) {
  out.Clear();
  CanvasesInOrder(world, out.canvases);
  for (const Canvas* canvas : out.canvases) {
    ForEachGraphic(*canvas, [&](const Graphic& g, const UIFrame& f) {
      const auto* image = dynamic_cast<const Image*>(&g);
      const auto* label = image ? nullptr : dynamic_cast<const Label*>(&g);
      if (!image && !label) return;  // a bare Graphic is an invisible hit area
      UIDrawItem item;
      item.canvas = canvas;
      item.graphic = &g;
      f.Corners(item.corners);
      const float sx = AxisScale(f, 0), sy = AxisScale(f, 1);
      // Scaled by axis lengths rather than taken from the corners' bounds, which would grow with
      // rotation: a 100x40 element at scale 2 stays 200x80 when turned.
      const glm::vec2 size = f.local.size() * glm::vec2(sx, sy);
      const glm::vec2 center = f.ToScreen(f.local.center());
      item.rect = {center - size * 0.5f, center + size * 0.5f};
      item.rotation = glm::degrees(std::atan2(f.toScreen[0][1], f.toScreen[0][0]));
      item.color = g.drawColor();
      if (image) {
        item.kind = UIDrawKind::Image;
        item.sprite = image->sprite;
        item.imageType = image->type;
        item.fillMethod = image->fillMethod;
        item.fillOrigin = image->fillOrigin;
        item.fillClockwise = image->fillClockwise;
        item.fillAmount = image->fill();
        // The smaller scale keeps the corners round under uneven scaling: radius 10 with sx 2 and
        // sy 1 gives 10 pixels.
        item.cornerRadius = std::max(image->cornerRadius, 0.0f) * std::min(sx, sy);
      } else {
        item.kind = UIDrawKind::Text;
        item.text = label->text;
        item.fontSize = std::max(label->fontSize, 0.0f) * sy;
        item.alignment = label->alignment;
      }
      out.items.push_back(item);
    });
  }

  const Camera* cam = Camera::Main(world);
  const UILists* lists = world.FindLocal<UILists>();
  // Without a main camera the canvas items above still stand; only the world labels stay empty.
  if (!cam || !lists) return;
  const glm::vec3 camUp = cam->transform().up();
  for (auto& r : lists->labels) {
    const WorldLabel* l = r.Get();
    if (!l || !l->isActiveAndEnabled() || l->gameObject().destroyRequested()) continue;
    UIWorldLabelItem item;
    item.label = l;
    item.position = l->transform().position();
    item.rotation = l->transform().rotation();
    item.screen = cam->WorldToScreenPoint(item.position);
    if (item.screen.z <= cam->nearClip) continue;  // behind the camera or too close to read
    item.fontSize = std::max(l->fontSize, 0.0f);
    // One line height along the camera's up keeps the label's depth, so the distance between the
    // two projections is the line height in pixels there.
    const glm::vec3 top = cam->WorldToScreenPoint(item.position + camUp * item.fontSize);
    item.fontPixels = glm::length(glm::vec2(top) - glm::vec2(item.screen));
    item.text = l->text;
    item.color = l->color;
    item.alignment = l->alignment;
    item.keepOnScreen = l->keepOnScreen;
    out.worldLabels.push_back(item);
  }
  InsertionSort(out.worldLabels,
                [](const UIWorldLabelItem& a, const UIWorldLabelItem& b) { return a.screen.z > b.screen.z; });
}

glm::vec2 ShiftInside(const Rect& block, const Rect& area) {
  glm::vec2 shift(0.0f);
  for (int axis = 0; axis < 2; ++axis) {
    const float lo = block.min[axis], hi = block.max[axis];
    // Tested first, so a block that passes can stick out on one side at most. In an area 0..100, a
    // block -20..140 is centred by -10, -5..40 moves by 5 and 60..108 by -8.
    if (hi - lo > area.max[axis] - area.min[axis])
      shift[axis] = (area.min[axis] + area.max[axis]) * 0.5f - (lo + hi) * 0.5f;
    else if (lo < area.min[axis])
      shift[axis] = area.min[axis] - lo;
    else if (hi > area.max[axis])
      shift[axis] = area.max[axis] - hi;
  }
  return shift;
}

}  // namespace engine
