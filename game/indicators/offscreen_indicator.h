#pragma once
// Off-screen indicators: an object carrying an OffScreenTarget is pointed at by the OffScreenArrow of the screen
// overlay whenever the object is off screen. The arrow sits at the edge of the safe area, on the line from the
// area's centre toward the target, turned to point at it; it hides while the target is on screen, and slides
// along the edge out of the rectangles it must never cover (the joystick, the HUD).
//
// PlaceIndicator is the whole geometry, free of the scene, so that every case is a table row in the tests.
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/rect_transform.h"

namespace Tovaro::Indicators {

struct IndicatorPlacement {
  bool visible = false;        // false: the target is on screen (or no edge place is free)
  glm::vec2 position{0.0f};    // screen pixels (origin bottom-left, y up): the arrow's centre
  float angleDegrees = 0.0f;   // counter-clockwise from +x (screen right), -180 exclusive..180: where it points
};

// `screenPoint`: the target through Camera::WorldToScreenPoint (pixels; z is the view-space depth, positive in
// front of the camera). `area`: the safe area in pixels. `margin`: pixels kept between the arrow's centre and the
// area's edge (about half the arrow's size), >= 0. `keepOut`: pixel rectangles the arrow's centre keeps at least
// `margin` away from.
// A point in front of the camera, inside the area and under no keep-out is on screen. A point behind the camera projects mirrored,
// so its direction is turned back; straight behind points down the screen (behind the player).
IndicatorPlacement PlaceIndicator(const glm::vec3& screenPoint, const engine::Rect& area, float margin,
                                  std::span<const engine::Rect> keepOut = {});

// Marks an object for the arrow. Present only while the object should be pointed at (the tutorial adds it to the
// current hint and removes it when the hint ends).
class OffScreenTarget : public engine::Component {
 public:
  glm::vec3 offset{0.0f};  // scene units from the object's position to the point aimed at

  glm::vec3 AimPoint() const;
  void OnEnable() override;
  void OnDisable() override;
};

// The targets enabled in a world, oldest first.
struct OffScreenTargets {
  std::vector<engine::Ref<OffScreenTarget>> list;
};

// On a screen-overlay element: each LateUpdate it takes the oldest enabled target of its world, and moves and
// turns its own rect to point at it, with `visual` switched on only while the target is off screen.
class OffScreenArrow : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> visual;  // the drawn arrow (a child): on while it points
  float margin = 70.0f;                     // reference pixels from the safe area's edge to the arrow's centre, >= 0
  std::vector<engine::Ref<engine::RectTransform>> keepOut;  // the joystick, the HUD bars: never covered

  // The latest placement (for tests and the HUD).
  const IndicatorPlacement& placement() const { return placement_; }
  void LateUpdate() override;
  void OnDisable() override;

 private:
  IndicatorPlacement placement_;
  std::vector<engine::Rect> avoid_;  // this frame's keep-out rects; kept so that a frame reuses its storage
};

// An arrow under a screen-overlay canvas root: an OffScreenArrow on a `size` reference-pixel square whose child
// "Visual" draws `sprite` ("" = a plain rectangle in `color`), pointing along +x. Keep-out rects are the caller's.
OffScreenArrow* BuildOffScreenArrow(engine::World& world, engine::Transform& canvasRoot, const std::string& sprite,
                                    glm::vec4 color = {1.0f, 0.85f, 0.2f, 1.0f}, float size = 110.0f);

}  // namespace Tovaro::Indicators
