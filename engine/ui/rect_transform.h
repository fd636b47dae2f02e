#pragma once
// Layout of a UI element, in reference pixels of its canvas (see canvas.h), the way a portrait phone UI is
// authored: anchors on the parent's rect, a pivot, a position of the pivot from the anchors, and a size beyond the
// anchors' span.
//
//   anchor span   = parent rect between anchorMin and anchorMax (fractions 0..1 of the parent's size)
//   size          = span size + sizeDelta
//   pivot point   = span point at `pivot` + anchoredPosition + the transform's local position (x, y)
//   the element's rect has its pivot at the pivot point; the transform's local scale (x, y) scales the element and
//   its children about the pivot, its local rotation about z turns them (degrees, counter-clockwise).
//
// The transform's local position is an extra offset in reference pixels, so position tweens and punches that move
// the transform also move UI elements. Results are computed on request from the current values (nothing cached),
// so a tween may drive anchoredPosition, sizeDelta or the scale directly.
#include <glm/glm.hpp>

#include "engine/scene/component.h"

namespace engine {

class Canvas;

// An axis-aligned rectangle; in pixels (origin bottom-left, y up) or in reference pixels, as stated where used.
struct Rect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  static Rect FromPositionSize(glm::vec2 position, glm::vec2 size) { return {position, position + size}; }
  glm::vec2 size() const { return max - min; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where an element sits on the screen: the map from its local space (reference pixels, origin at its pivot) to
// screen pixels, and its rect in that local space.
struct UIFrame {
  glm::mat3 toScreen{1.0f};  // 2D affine (homogeneous), local -> screen pixels
  Rect local;                // the element's rect in its local space
  glm::vec2 ToScreen(glm::vec2 p) const { return glm::vec2(toScreen * glm::vec3(p, 1.0f)); }
  glm::vec2 ToLocal(glm::vec2 screen) const;
  bool Contains(glm::vec2 screen) const { return local.Contains(ToLocal(screen)); }
  // The screen quad: bottom-left, bottom-right, top-right, top-left of the local rect.
  void Corners(glm::vec2 out[4]) const;
  // The screen-space bounds of the quad.
  Rect Bounds() const;
};

class RectTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};   // fraction of the parent rect, 0..1
  glm::vec2 anchorMax{0.5f, 0.5f};   // fraction of the parent rect, 0..1, >= anchorMin
  glm::vec2 pivot{0.5f, 0.5f};       // fraction of this rect, usually 0..1
  glm::vec2 anchoredPosition{0.0f};  // reference pixels
  glm::vec2 sizeDelta{100.0f, 100.0f};  // reference pixels

  // Anchors 0..1 on both axes, no offset: the element covers its parent.
  void Stretch();
  void SetAnchors(glm::vec2 min, glm::vec2 max) {
    anchorMin = min;
    anchorMax = max;
  }

  // The canvas this element belongs to (nearest ancestor canvas, this object included), or null.
  Canvas* canvas() const;
  // The nearest ancestor with a layout, stopping at the canvas object; null for a canvas root or a loose element.
  RectTransform* parentRect() const;

  // Computed through the parent chain: the frame, this rect's size in reference pixels, and the screen bounds.
  UIFrame Frame() const;
  glm::vec2 size() const { return Frame().local.size(); }
  Rect ScreenRect() const { return Frame().Bounds(); }
  bool ContainsScreenPoint(glm::vec2 screen) const { return Frame().Contains(screen); }
  // Moves anchoredPosition so that the pivot lands on the screen point (pixels).
  void SetScreenPosition(glm::vec2 screen);

  // The layout of a child given its parent's frame (used by the frame walk; see the formula above).
  UIFrame ChildFrame(const UIFrame& parent) const;
};

}  // namespace engine
