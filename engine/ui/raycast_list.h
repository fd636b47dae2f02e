#pragma once
// The raycast targets of one canvas, kept flat between pointer events. Internal to engine/ui (the canvas holds one;
// UI::Raycast asks it). The answer is the one the frame walk under the canvas gives (ui.h), bit for bit: the last
// active, enabled Graphic with raycastTarget in draw order whose frame holds the point.
//
// What is kept, and what drops it:
// - The tree: every active object the walk visits (nested canvases left out), in walk order, with its layout and
//   its Graphics; the switched-off children and nested canvases under them only by address. Dropped when the world
//   tells of a change to one of these objects (made, switched on or off, given another parent, destroyed, given or
//   losing a component: StructureObserver), or when a visited object's child count moved (a child made or moved
//   under it is told of with the child, which the list does not know).
// - The frames: each visited object's frame and its inverse, with what it was made from (the canvas's root frame,
//   the object's transform version, which also moves with its ancestors, and its layout fields, compared bit for
//   bit). A frame is made again when one of these moved, or its parent's frame was made again. Frames are checked
//   only for the targets a query reaches, top first.
// - Not kept: a Graphic's enabled flag and raycastTarget, read at every query.
//
// Must not outlive the world of its canvas (held by the canvas, it never does).
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Canvas;
class Graphic;
class SceneObject;
class Transform;

class RaycastList final : public StructureObserver {
 public:
  RaycastList() = default;
  RaycastList(const RaycastList&) = delete;
  RaycastList& operator=(const RaycastList&) = delete;
  ~RaycastList() override;

  // The topmost raycast target of `canvas` under the screen point (pixels), or null.
  const Graphic* Hit(const Canvas& canvas, glm::vec2 screen);
  // Times the tree was looked through, and frames made (tools and tests).
  int treeWalks() const { return treeWalks_; }
  int framesMade() const { return framesMade_; }

  void OnStructureChanged(const SceneObject& object) override;

 private:
  struct Layout {
    glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  };
  static_assert(sizeof(Layout) == 10 * sizeof(float), "compared bit for bit: no padding");
  struct Node {
    const Transform* transform;
    const RectTransform* rect;  // null: the parent's frame passes through
    int parent;                 // -1 for the canvas object
    size_t children;            // child count when the tree was looked through
    // The kept frame and what it was made from.
    uint64_t version = 0;
    Layout layout{};
    UIFrame frame;
    glm::mat3 inverse{1.0f};  // of frame.toScreen, when it has one
    bool invertible = false;
    uint64_t serial = 0;        // which making the frame is (0: none yet); unique over the list's life
    uint64_t parentSerial = 0;  // the parent's serial the frame was made from
    uint64_t checkedAt = 0;     // the query that last checked the frame
  };
  struct Target {
    const Graphic* graphic;
    int node;
  };
  void Watch(World& world);
  void Flatten(const Canvas& canvas);
  void Visit(const SceneObject& o, int parent);
  bool TreeValid(const Canvas& canvas) const;
  const Node& FrameOf(int index);
  static bool Contains(const Node& n, glm::vec2 screen);

  World* world_ = nullptr;
  const Canvas* canvas_ = nullptr;
  bool treeValid_ = false;
  std::vector<Node> nodes_;                          // walk order: parent before children, siblings in order
  std::vector<Target> targets_;                      // draw order
  std::vector<const SceneObject*> objects_;          // every object looked at, sorted
  uint64_t query_ = 0;
  uint64_t serials_ = 0;
  int treeWalks_ = 0;
  int framesMade_ = 0;
};

}  // namespace engine
