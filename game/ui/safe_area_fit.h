#pragma once
// Cards are authored for the portrait reference canvas (1080x1920). A short landscape window leaves far fewer
// reference pixels of height than a tall card needs (1280x600 leaves about 985), so a card drawn at its authored
// size would lose its top and bottom buttons off the screen. FitScale answers the largest scale, at most 1, at
// which everything drawn under a card lies inside its canvas's area (the safe area for a safe-area canvas) less a
// margin; the card is scaled about its own pivot, where it stays.
//
// What holds: after `card`'s local scale is set to s x FitScale(card), for any s <= 1, every active drawn element
// under it lies inside the area (unless the area is too small even at kMinScale). The answer depends only on the
// card's tree and the screen, never on the card's current scale, so it may be asked every frame while a show or
// hide animation scales the card.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"

namespace engine {
class Canvas;
class Graphic;
class SceneObject;
class Transform;
}  // namespace engine

namespace Nubra::UI {

struct SafeAreaFitTuning {
  // Reference pixels kept clear between a card's outermost drawn element and the area's edge (>= 0; 24 keeps a
  // shadow off a notch's rounded corner).
  static constexpr float kMargin = 24.0f;
  // Smallest scale ever answered, fraction of the authored size (0..1). Below about a fifth the captions cannot
  // be read anyway; a window that small sees the card cut rather than shrunk to dust.
  static constexpr float kMinScale = 0.2f;
};

// The scale (kMinScale..1) that fits `card` and all its active drawn elements into its canvas's area. 1 for an
// element outside any canvas or with nothing drawn.
float FitScale(const engine::SceneObject& card);

// FitScale of one card, with the same answer bit for bit, made cheap to ask every frame:
// - The card's tree is looked through once (which objects are on, which have a layout, a canvas, something drawn)
//   and kept as a flat list until the tree changes there: an object under the card, the card, or one between it
//   and its canvas made, switched on or off, given another parent, destroyed, given or losing a component (the world
//   tells the cache: StructureObserver), or a child added to one of them. Measuring then lays the list out in the
//   order the walk would, with no lookups.
// - The answer is kept while nothing it was measured from changed: the screen size and the safe area, each kept
//   object's transform (its version, which also moves with its ancestors: the card's own scale included), layout
//   fields and canvas fields, compared bit for bit. A dialog at rest then costs one compare per object.
// - A measure makes again only the frames whose inputs moved: an object's frame is made from its parent's frame,
//   its layout fields and its transform's local position, rotation and scale (a canvas's root frame from the screen
//   and the canvas fields), so while those compare bit for bit with the last measure its frame and its drawn bounds
//   are the kept ones. A bouncing hint arrow on a card then costs the arrow's frame, not the card's whole tree; the
//   extent is gathered from every kept bounds in walk order, as the walk gathers it.
//
// Must not outlive the world of the cards it measures (held by a component of that world, it never does).
class FitCache final : public engine::StructureObserver {
 public:
  FitCache() = default;
  FitCache(const FitCache&) = delete;
  FitCache& operator=(const FitCache&) = delete;
  ~FitCache() override;

  float Fit(const engine::SceneObject& card);
  // Times the tree was looked through and the fit measured (tools and tests).
  int treeWalks() const { return treeWalks_; }
  int measures() const { return measures_; }

  void OnStructureChanged(const engine::SceneObject& object) override;

 private:
  struct Layout {
    glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  };
  struct CanvasFields {
    glm::vec2 referenceResolution;
    float matchWidthOrHeight;
    bool applySafeArea;
  };
  // An object the fit reads, with what it gave the last measure.
  struct Node {
    const engine::Transform* transform;
    const engine::RectTransform* rect;  // null: no layout
    const engine::Canvas* canvas;       // null: no canvas
    int parent;       // under the card: the node whose frame a child without a canvas starts from; -1 otherwise
    bool draws;       // a drawn element with a layout: its bounds count
    size_t children;  // under the card: its child count when the tree was looked through
    uint64_t version;
    Layout layout;
    CanvasFields canvasFields;
    // What the kept frame (frames_) was made from, and its screen bounds when it draws.
    glm::vec3 position;  // the transform's local values
    glm::quat rotation;
    glm::vec3 scale;
    engine::Rect bounds;
    bool made = false;  // frames_ holds this node's frame
  };
  void Watch(engine::World& world);
  void Flatten(const engine::SceneObject& card);
  void Walk(const engine::SceneObject& o, int parent);
  void Keep(Node& n) const;  // notes the fields the measure reads now
  static bool SameInputs(const Node& n);  // its layout fields and local transform are the ones its frame was made from
  bool TreeValid(const engine::SceneObject& card) const;
  bool ValuesValid() const;
  float Measure();

  engine::World* world_ = nullptr;
  const engine::SceneObject* card_ = nullptr;
  bool treeValid_ = false;
  bool valuesValid_ = false;
  // The chain: from just under the card's canvas object down to the card's parent (the canvas object itself when
  // the card is not one). Then the card and the active objects under it, in walk order (parent before children).
  std::vector<Node> chain_;
  std::vector<Node> nodes_;
  const engine::Canvas* canvas_ = nullptr;           // the card's canvas (null: the answer is 1)
  const engine::RectTransform* cardRect_ = nullptr;  // null: the answer is 1
  std::vector<const engine::SceneObject*> objects_;  // every object looked at, sorted: what tree changes are checked against
  std::vector<engine::UIFrame> frames_;              // per node, kept from one measure to the next
  std::vector<uint8_t> moved_;                       // per node: its frame moved in this measure
  glm::ivec2 screen_{0};
  engine::Rect safeArea_;
  float fit_ = 1.0f;
  int treeWalks_ = 0;
  int measures_ = 0;
};

// For a card that no animation scales (the "paused" card): sets the target's local scale to FitScale each late
// update, so that a window resized while the card shows keeps it whole.
class FitToSafeArea : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> target;  // the card; empty: nothing happens
  void LateUpdate() override;

 private:
  FitCache fit_;
};

}  // namespace Nubra::UI
