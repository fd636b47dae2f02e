/*
 * Collects raw pointer, key and stick calls into one process-wide state that the getters read.
 * Calls from outside pass the optional hook, then change the state at once, wait in a held-back
 * list, or are ignored. BeginFrame replays the held-back lists, and it must come before the
 * frame's feed calls because it clears the per-frame flags and the event list. Nothing here takes
 * a lock, so feeding and reading belong on one thread.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

constexpr size_t kKeyCount = size_t(Key::Count);

struct KeyEvent {
  Key key;
  bool down;
};

struct State {
  std::vector<Pointer> pointers;          // held, plus those that went up this frame
  std::vector<PointerEvent> events;       // this frame's, in arrival order
  // Entries keep arrival order. While a pointer has one queued, its later events must queue behind
  // it, or a new press would overtake the earlier release.
  std::vector<PointerEvent> heldBack;     // for the next frame (see the header: same-frame press and release)
  bool hasPrimary = false;                // a primary pointer is held
  PointerId primary = 0;
  glm::vec2 primaryPosition{0.0f};
  bool primaryDown = false;
  bool primaryUp = false;
  std::array<bool, kKeyCount> held{};
  std::array<bool, kKeyCount> down{};
  std::array<bool, kKeyCount> up{};
  std::vector<KeyEvent> heldBackKeys;
  glm::vec2 stick{0.0f};
  uint64_t serial = 0;
};

State& S() {
  static State s;
  return s;
}

// Outside State: Reset forgets the input, not who watches it.
Input::FeedHook& Hook() {
  static Input::FeedHook hook;
  return hook;
}
int g_inner = 0;  // > 0 while Input makes feed calls of its own

// True when the call goes ahead: an inner call always does; an outer one when the hook (if any) lets it.
bool Admit(const Input::FeedCall& call) {
  if (g_inner > 0 || !Hook()) return true;
  return Hook()(call);
}

// Marks the feed calls made inside it as Input's own.
struct Inner {
  Inner() { ++g_inner; }
  ~Inner() { --g_inner; }
  Inner(const Inner&) = delete;
  Inner& operator=(const Inner&) = delete;
};

using Kind = Input::FeedCall::Kind;

// The result points into the pointers vector, so a new press, BeginFrame or Reset can leave it
// dangling.
Pointer* Find(PointerId id) {
  for (auto& p : S().pointers)
    if (p.id == id) return &p;
  return nullptr;
}

bool HasHeldBack(PointerId id) {
  for (auto& e : S().heldBack)
    if (e.id == id) return true;
  return false;
}

bool HasHeldBackKey(Key k) {
  for (auto& e : S().heldBackKeys)
    if (e.key == k) return true;
  return false;
}

size_t Index(Key k) { return std::min(size_t(k), kKeyCount - 1); }

bool AnyHeld(PointerId except) {
  for (auto& p : S().pointers)
    if (p.held && p.id != except) return true;
  return false;
}

}  // namespace

void Input::BeginFrame() {
  State& s = S();
  ++s.serial;
  // Pointers released last frame stayed listed so that readers could see upThisFrame; they leave
  // only now.
  std::erase_if(s.pointers, [](const Pointer& p) { return !p.held; });
  for (auto& p : s.pointers) p.downThisFrame = p.upThisFrame = false;
  s.events.clear();
  s.primaryDown = s.primaryUp = false;
  s.down.fill(false);
  s.up.fill(false);
  // Replay what was held back, through the usual paths (a replayed press and release are split again).
  const Inner inner;
  std::vector<PointerEvent> pending;
  // The queue must be emptied before replaying: HasHeldBack would otherwise find the very event
  // being replayed and queue it again. For down, up, down, up within one frame, frame 1 shows the
  // first down, frame 2 the up and the second down, and frame 3 the last up.
  pending.swap(s.heldBack);
  for (auto& e : pending) {
    switch (e.type) {
      case PointerEventType::Down: OnPointerDown(e.id, e.position); break;
      case PointerEventType::Move: OnPointerMove(e.id, e.position); break;
      case PointerEventType::Up: OnPointerUp(e.id, e.position); break;
    }
  }
  std::vector<KeyEvent> keys;
  keys.swap(s.heldBackKeys);
  for (auto& k : keys) OnKey(k.key, k.down);
}

void Input::OnPointerDown(PointerId id, glm::vec2 position) {
  if (!Admit({Kind::PointerDown, id, position})) return;
  // Needed for the OnPointerMove call below: the hook has already judged this press and must not
  // be asked again.
  const Inner inner;
  State& s = S();
  if (HasHeldBack(id)) {
    s.heldBack.push_back({PointerEventType::Down, id, position});
    return;
  }
  Pointer* p = Find(id);
  if (p && p->held) {  // a second down without an up: read it as a move
    OnPointerMove(id, position);
    return;
  }
  if (!p) {
    s.pointers.push_back({});
    p = &s.pointers.back();
    p->id = id;
  }
  p->held = true;
  p->downThisFrame = true;
  p->position = p->downPosition = position;
  s.events.push_back({PointerEventType::Down, id, position});
  // With fingers 1 and 2 down, lifting 1 does not promote 2, and a finger 3 pressed while 2 is
  // held is not primary either. Only a press with no other pointer held takes the role.
  if (!s.hasPrimary && !AnyHeld(id)) {
    s.hasPrimary = true;
    s.primary = id;
    s.primaryDown = true;
    s.primaryPosition = position;
  }
}

void Input::OnPointerMove(PointerId id, glm::vec2 position) {
  if (!Admit({Kind::PointerMove, id, position})) return;
  State& s = S();
  if (HasHeldBack(id)) {
    s.heldBack.push_back({PointerEventType::Move, id, position});
    return;
  }
  Pointer* p = Find(id);
  if (!p || !p->held) return;  // hover: nothing listens to it
  if (p->position == position) return;
  p->position = position;
  s.events.push_back({PointerEventType::Move, id, position});
  if (s.hasPrimary && s.primary == id) s.primaryPosition = position;
}

void Input::OnPointerUp(PointerId id, glm::vec2 position) {
  if (!Admit({Kind::PointerUp, id, position})) return;
  State& s = S();
  Pointer* p = Find(id);
  // A release in the same frame as its press waits, and so does a release behind other queued
  // events. Until the replay the pointer still counts as held, at its old position.
  if (HasHeldBack(id) || (p && p->held && p->downThisFrame)) {
    s.heldBack.push_back({PointerEventType::Up, id, position});
    return;
  }
  if (!p || !p->held) return;  // an up without a down
  p->held = false;
  p->upThisFrame = true;
  p->position = position;
  s.events.push_back({PointerEventType::Up, id, position});
  if (s.hasPrimary && s.primary == id) {
    s.hasPrimary = false;
    s.primaryUp = true;
    s.primaryPosition = position;
  }
}

void Input::OnKey(Key key, bool isDown) {
  if (key == Key::Unknown || key >= Key::Count) return;
  if (!Admit({Kind::Key, 0, glm::vec2(0.0f), key, isDown})) return;
  State& s = S();
  const size_t i = Index(key);
  if (HasHeldBackKey(key)) {
    s.heldBackKeys.push_back({key, isDown});
    return;
  }
  if (isDown) {
    if (s.held[i]) return;  // auto-repeat
    s.held[i] = true;
    s.down[i] = true;
  } else {
    if (!s.held[i]) return;
    if (s.down[i]) {  // pressed and released between two frames: the release waits a frame
      s.heldBackKeys.push_back({key, false});
      return;
    }
    s.held[i] = false;
    s.up[i] = true;
  }
}

void Input::SetGamepadStick(glm::vec2 stick) {
  if (!Admit({Kind::Stick, 0, stick})) return;
  S().stick = glm::clamp(stick, glm::vec2(-1.0f), glm::vec2(1.0f));
}

void Input::ReleaseAll() {
  if (!Admit({Kind::ReleaseAll})) return;
  const Inner inner;
  State& s = S();
  std::vector<std::pair<PointerId, glm::vec2>> held;
  for (auto& p : s.pointers)
    if (p.held) held.emplace_back(p.id, p.position);
  for (auto& [id, pos] : held) OnPointerUp(id, pos);
  for (size_t i = 1; i < kKeyCount; ++i)
    if (s.held[i]) OnKey(Key(i), false);
  s.stick = glm::vec2(0.0f);
}

void Input::Reset() {
  // The serial has to keep rising across the wipe. InputSystem compares it to decide when to
  // restart its event index; with an unchanged value it could skip the first events fed after a
  // reset.
  const uint64_t serial = S().serial;
  S() = State{};
  S().serial = serial + 1;  // a reset is a new frame to every consumer
}

void Input::SetFeedHook(FeedHook hook) { Hook() = std::move(hook); }

void Input::Feed(const FeedCall& c) {
  switch (c.kind) {
    case Kind::PointerDown: OnPointerDown(c.id, c.value); break;
    case Kind::PointerMove: OnPointerMove(c.id, c.value); break;
    case Kind::PointerUp: OnPointerUp(c.id, c.value); break;
    case Kind::Key: OnKey(c.key, c.down); break;
    case Kind::Stick: SetGamepadStick(c.value); break;
    case Kind::ReleaseAll: ReleaseAll(); break;
  }
}

bool Input::GetPointerDown() { return S().primaryDown; }
bool Input::GetPointerUp() { return S().primaryUp; }
bool Input::GetPointer() { return S().hasPrimary; }
glm::vec2 Input::pointerPosition() { return S().primaryPosition; }
const std::vector<Pointer>& Input::pointers() { return S().pointers; }
const Pointer* Input::FindPointer(PointerId id) { return Find(id); }
// This is the live list: a feed call made while looping may reallocate it, so loop by index and
// copy each event, as InputSystem does.
const std::vector<PointerEvent>& Input::frameEvents() { return S().events; }
uint64_t Input::frameSerial() { return S().serial; }

bool Input::GetKey(Key key) { return key < Key::Count && S().held[Index(key)]; }
bool Input::GetKeyDown(Key key) { return key < Key::Count && S().down[Index(key)]; }
bool Input::GetKeyUp(Key key) { return key < Key::Count && S().up[Index(key)]; }

glm::vec2 Input::gamepadStick() { return S().stick; }

glm::vec2 Input::CombineAxes(glm::vec2 a, glm::vec2 b) {
  // The vectors are not added, and a tie goes to a. Keys W and D give (1, 1), length about 1.41,
  // which is scaled to about (0.71, 0.71).
  glm::vec2 v = glm::dot(b, b) > glm::dot(a, a) ? b : a;
  const float len = glm::length(v);
  return len > 1.0f ? v / len : v;
}

glm::vec2 Input::GetMoveAxes() {
  glm::vec2 keys{0.0f};
  if (GetKey(Key::Right) || GetKey(Key::D)) keys.x += 1.0f;
  if (GetKey(Key::Left) || GetKey(Key::A)) keys.x -= 1.0f;
  if (GetKey(Key::Up) || GetKey(Key::W)) keys.y += 1.0f;
  if (GetKey(Key::Down) || GetKey(Key::S)) keys.y -= 1.0f;

  glm::vec2 stick = S().stick;
  const float len = glm::length(stick);
  // This branch also takes the zero-length stick, which the division by len below could not.
  if (len < kStickDeadZone) {
    stick = glm::vec2(0.0f);
  } else {
    // A tilt of 0.575 gives (0.575 - 0.15) / 0.85 = 0.5; dividing by len keeps only the direction,
    // so the result has length 0.5. Full tilt gives 1, and the min holds longer diagonals there.
    stick *= std::min(1.0f, (len - kStickDeadZone) / (1.0f - kStickDeadZone)) / len;
  }
  return CombineAxes(keys, stick);
}

}  // namespace engine
