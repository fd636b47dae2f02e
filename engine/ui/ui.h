#pragma once
// The UI toolkit as a whole: layout (rect_transform.h), canvases (canvas.h), elements (widgets.h), and here the
// queries over all of it: world-to-screen through the main camera, hit testing, and the read-only walk the
// renderer draws from.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string_view>
#include <vector>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace engine {

class World;

enum class UIDrawKind : uint8_t { Image, Text };

// One element to draw, in final screen pixels. Strings point into the element: use them before the next frame.
struct UIDrawItem {
  UIDrawKind kind = UIDrawKind::Image;
  const Canvas* canvas = nullptr;
  const Graphic* graphic = nullptr;
  glm::vec2 corners[4]{};  // the exact quad: bottom-left, bottom-right, top-right, top-left (pixels)
  Rect rect;               // the element's rect before rotation, centred on the quad (pixels)
  float rotation = 0.0f;   // degrees counter-clockwise about rect's centre
  glm::vec4 color{1.0f};   // colour with the selectable tint applied
  // Image
  std::string_view sprite;
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  bool fillClockwise = true;
  float fillAmount = 1.0f;    // 0..1
  float cornerRadius = 0.0f;  // pixels
  // Text
  std::string_view text;
  float fontSize = 0.0f;  // pixels (line height)
  TextAlignment alignment = TextAlignment::Center;
};

// A world label to draw: its world placement and its projection through its world's main camera.
struct UIWorldLabelItem {
  const WorldLabel* label = nullptr;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 screen{0.0f};  // pixels; z = distance in front of the camera
  float fontSize = 0.0f;   // scene units
  float fontPixels = 0.0f; // line height on screen at that distance (pixels)
  std::string_view text;
  glm::vec4 color{1.0f};
  TextAlignment alignment = TextAlignment::Center;
  bool keepOnScreen = false;
};

// The offset that moves `block` inside `area` (both in pixels): none when it lies inside, else the least move on
// each axis; a block larger than the area on an axis is centred on it there.
glm::vec2 ShiftInside(const Rect& block, const Rect& area);

struct UIDrawList {
  std::vector<UIDrawItem> items;              // canvases in sorting order, elements in draw order
  std::vector<UIWorldLabelItem> worldLabels;  // in front of the camera only, farthest first
  std::vector<Canvas*> canvases;              // scratch of the build: a list kept from frame to frame never allocates
  void Clear() {
    items.clear();
    worldLabels.clear();
    canvases.clear();
  }
};

struct UIRaycastHit {
  Graphic* graphic = nullptr;          // the topmost raycast target under the point, or null
  IPointerHandler* handler = nullptr;  // its nearest pointer handler (self or a parent), or null
  explicit operator bool() const { return graphic != nullptr; }
};

class UI {
 public:
  // Screen point (pixels, z = distance in front) of a world position as the world's main camera sees it. Without
  // a main camera: (0, 0, -1), which reads as behind the camera. The one-argument form asks the current world.
  static glm::vec3 WorldToScreen(const World& world, const glm::vec3& position);
  static glm::vec3 WorldToScreen(const glm::vec3& position);

  // Enabled canvases of the world that are active in the hierarchy, bottom to top.
  static std::vector<Canvas*> CanvasesInOrder(const World& world);
  static void CanvasesInOrder(const World& world, std::vector<Canvas*>& out);  // replaces out's contents
  // The topmost raycast target under a screen point.
  static UIRaycastHit Raycast(const World& world, glm::vec2 screen);
  // Everything to draw this frame (the list is cleared first).
  static void BuildDrawList(const World& world, UIDrawList& out);

  // The frame walk under a canvas: calls fn(graphic, frame) for every active, enabled Graphic in draw order.
  // Nested canvases are skipped (they are walked as canvases of their own).
  template <class Fn>
  static void ForEachGraphic(const Canvas& canvas, Fn&& fn);

 private:
  static void Walk(const Canvas& canvas, void* ctx, void (*visit)(void*, const Graphic&, const UIFrame&));
};

template <class Fn>
void UI::ForEachGraphic(const Canvas& canvas, Fn&& fn) {
  Walk(canvas, &fn, [](void* ctx, const Graphic& g, const UIFrame& f) { (*static_cast<Fn*>(ctx))(g, f); });
}

}  // namespace engine
