#pragma once
// The input phase of the frame: routes this frame's pointer events (Input::frameEvents(), in arrival order) to the
// UI and the joystick. A press goes to the topmost UI raycast target under it; a press on no target goes to the
// first active joystick whose area holds it. The pointer stays with what took its press until it goes up: a press
// that starts on the UI never moves the joystick, and a joystick press never clicks a button it slides over.
// Register one per world: world.AddSubsystem(&inputSystem). Each event is routed once: events fed after the input
// phase (by a frame's own code) are routed in the next one, unless Input::BeginFrame drops them first.
#include <unordered_map>

#include "engine/input/input.h"
#include "engine/input/joystick.h"
#include "engine/scene/object.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace engine {

class InputSystem : public Subsystem {
 public:
  void OnInput(World& world) override;

  // The pointer is held and its press began on a UI raycast target.
  bool IsPointerOverUI(PointerId id) const;
  // Any held pointer whose press began on the UI.
  bool IsAnyPointerOverUI() const;

 private:
  struct Press {
    bool onUI = false;
    Ref<Graphic> graphic;
    Ref<IPointerHandler> handler;
    Ref<Joystick> joystick;
    PointerEventData data;
  };
  void Down(World& world, const PointerEvent& e);
  void Move(World& world, const PointerEvent& e);
  void Up(World& world, const PointerEvent& e);
  void Drop(PointerId id);

  std::unordered_map<PointerId, Press> presses_;
  uint64_t serial_ = ~uint64_t(0);  // the input frame routed last
  size_t routed_ = 0;               // how many of its events were routed

};

}  // namespace engine
