#include "engine/input/input_system.h"

#include <vector>

#include "engine/ui/ui.h"

namespace engine {

void InputSystem::OnInput(World& world) {
  if (Input::frameSerial() != serial_) {
    serial_ = Input::frameSerial();
    routed_ = 0;
  }
  // By index: a handler may feed further events, which land at the end of the list.
  for (; routed_ < Input::frameEvents().size(); ++routed_) {
    const PointerEvent e = Input::frameEvents()[routed_];
    switch (e.type) {
      case PointerEventType::Down: Down(world, e); break;
      case PointerEventType::Move: Move(world, e); break;
      case PointerEventType::Up: Up(world, e); break;
    }
  }
  // A press whose pointer the input no longer holds (input reset, a lost release) ends without a click.
  std::vector<PointerId> stale;
  for (auto& [id, p] : presses_) {
    const Pointer* ptr = Input::FindPointer(id);
    if (!ptr || !ptr->held) stale.push_back(id);
  }
  for (PointerId id : stale) Drop(id);
}

void InputSystem::Drop(PointerId id) {
  auto it = presses_.find(id);
  if (it == presses_.end()) return;
  Press p = std::move(it->second);
  presses_.erase(it);
  if (IPointerHandler* h = p.handler.Get()) h->OnPointerUp(p.data);
  if (Joystick* j = p.joystick.Get(); j && j->pointerId() == id) j->EndTouch();
}

void InputSystem::Down(World& world, const PointerEvent& e) {
  Drop(e.id);  // a press we still hold for this id lost its release: end it without a click
  Press p;
  p.data = {e.id, e.position, e.position};
  const UIRaycastHit hit = UI::Raycast(world, e.position);
  if (hit) {
    p.onUI = true;
    p.graphic = hit.graphic;
    if (hit.handler && hit.handler->IsInteractable()) {
      p.handler = hit.handler;
      hit.handler->OnPointerDown(p.data);
    }
  } else {
    // The joystick enabled last (topmost) that is free and whose area holds the press.
    std::vector<Joystick*> sticks = Joystick::Active(world);
    for (auto it = sticks.rbegin(); it != sticks.rend(); ++it) {
      Joystick* j = *it;
      if (j->isPressed() || !j->AreaContains(e.position)) continue;
      j->BeginTouch(e.id, e.position);
      p.joystick = j;
      break;
    }
  }
  presses_[e.id] = std::move(p);
}

void InputSystem::Move(World& world, const PointerEvent& e) {
  auto it = presses_.find(e.id);
  if (it == presses_.end()) return;
  Press& p = it->second;
  p.data.position = e.position;
  if (IPointerHandler* h = p.handler.Get()) {
    const bool over = UI::Raycast(world, e.position).handler == h;
    h->OnPointerDrag(p.data, over);
  }
  if (Joystick* j = p.joystick.Get(); j && j->pointerId() == e.id) j->MoveTouch(e.position);
}

void InputSystem::Up(World& world, const PointerEvent& e) {
  auto it = presses_.find(e.id);
  if (it == presses_.end()) return;
  Press p = std::move(it->second);
  presses_.erase(it);
  p.data.position = e.position;
  if (IPointerHandler* h = p.handler.Get()) {
    const bool click = UI::Raycast(world, e.position).handler == h && h->IsInteractable();
    h->OnPointerUp(p.data);
    if (click) h->OnPointerClick(p.data);
  }
  if (Joystick* j = p.joystick.Get(); j && j->pointerId() == e.id) j->EndTouch();
}

bool InputSystem::IsPointerOverUI(PointerId id) const {
  auto it = presses_.find(id);
  return it != presses_.end() && it->second.onUI;
}

bool InputSystem::IsAnyPointerOverUI() const {
  for (auto& [id, p] : presses_)
    if (p.onUI) return true;
  return false;
}

}  // namespace engine
