#pragma once
// Raw input of the frame: pointers (touch and mouse alike), keys and a gamepad stick.
//
// The platform feeds it, once per frame and before World::Step:
//   Input::BeginFrame();                          // clears the "this frame" flags
//   ... Input::OnPointerDown/Move/Up, OnKey, SetGamepadStick for every event since the last frame ...
//   world.Step(dt);                               // InputSystem::OnInput routes this frame's pointer events
// Tests feed it the same way. Positions are screen pixels, origin bottom-left, y up (as engine/render/camera.h).
//
// A press and release that both arrive between two frames are not lost and not squeezed into one frame: the
// release is held back to the next frame, so every reader sees a down frame, then an up frame (a quick tap still
// clicks a button: the UI routes the events in arrival order).
#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

// The keys a game needs. Escape is also Android's back key.
enum class Key : uint8_t {
  Unknown = 0,
  Left, Right, Up, Down,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Escape, Enter, Backspace, Tab, LeftShift, RightShift, LeftControl, RightControl,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

using PointerId = int64_t;
// The id the platform uses for the mouse (touch ids are the platform's finger ids, never this value).
inline constexpr PointerId kMousePointer = -1;

enum class PointerEventType : uint8_t { Down, Move, Up };

struct PointerEvent {
  PointerEventType type;
  PointerId id;
  glm::vec2 position;  // screen pixels
};

// A pointer that is down now, or went up this frame.
struct Pointer {
  PointerId id = 0;
  glm::vec2 position{0.0f};      // screen pixels, latest
  glm::vec2 downPosition{0.0f};  // where it went down
  bool held = false;             // down at the end of the frame's events
  bool downThisFrame = false;
  bool upThisFrame = false;
};

class Input {
 public:
  // ---- the feed (platform and tests) ----
  static void BeginFrame();
  static void OnPointerDown(PointerId id, glm::vec2 position);
  static void OnPointerMove(PointerId id, glm::vec2 position);
  static void OnPointerUp(PointerId id, glm::vec2 position);
  static void OnKey(Key key, bool down);
  // The left stick, each axis -1..1, y up (the platform flips SDL's y-down axis).
  static void SetGamepadStick(glm::vec2 stick);
  // Focus lost or the app paused: every held pointer and key goes up (in this frame).
  static void ReleaseAll();
  // Forgets everything (tests).
  static void Reset();

  // ---- pointers ----
  // The primary pointer: the one that went down while no other was down; it stays primary until it goes up.
  static bool GetPointerDown();  // the primary pointer went down this frame
  static bool GetPointerUp();    // the primary pointer went up this frame
  static bool GetPointer();      // the primary pointer is held
  static glm::vec2 pointerPosition();  // of the primary pointer (its last position once it is up)
  static const std::vector<Pointer>& pointers();
  static const Pointer* FindPointer(PointerId id);
  // This frame's pointer events in arrival order (the UI routes them).
  static const std::vector<PointerEvent>& frameEvents();
  // Counts BeginFrame calls: with it a consumer routes each event once even if a frame is not begun.
  static uint64_t frameSerial();

  // ---- keys ----
  static bool GetKey(Key key);      // held
  static bool GetKeyDown(Key key);  // went down this frame
  static bool GetKeyUp(Key key);    // went up this frame

  // ---- axes ----
  static glm::vec2 gamepadStick();  // raw, as fed
  // Arrows/WASD and the gamepad stick as one movement vector: each axis -1..1, the larger of the two sources by
  // length, within the unit circle. The stick's dead zone is applied here.
  static glm::vec2 GetMoveAxes();
  // Gamepad stick lengths below this read as zero (0..1, fraction of full tilt); larger ones are rescaled so the
  // output still starts at 0.
  static constexpr float kStickDeadZone = 0.15f;

  // Combines two movement vectors: the longer wins, clamped to the unit circle.
  static glm::vec2 CombineAxes(glm::vec2 a, glm::vec2 b);

  // ---- watching the feed (input record and replay) ----
  // One call of the feed as it was made: feeding the same calls in the same order, frame by frame, gives the
  // same input. BeginFrame is not a feed call (the frame loop makes it), and the calls Input makes itself (held
  // back events at BeginFrame, the releases of ReleaseAll) are not shown: replaying the outer call makes them.
  struct FeedCall {
    enum class Kind : uint8_t { PointerDown, PointerMove, PointerUp, Key, Stick, ReleaseAll };
    Kind kind = Kind::Stick;
    PointerId id = 0;         // pointer calls
    glm::vec2 value{0.0f};    // pointer position (screen pixels) or stick tilt (-1..1 each), as passed
    Key key = Key::Unknown;   // Key
    bool down = false;        // Key
  };
  // Sees each feed call before it takes effect; returning false drops the call (a replay shuts out live input
  // this way). One hook at a time; an empty function removes it. Reset keeps it.
  using FeedHook = std::function<bool(const FeedCall&)>;
  static void SetFeedHook(FeedHook hook);
  // Makes the call, through the hook like any other.
  static void Feed(const FeedCall& call);
};

}  // namespace engine
