/*
 * Turns SDL events into engine::Input calls, one event per Feed. Mouse and finger positions are
 * brought to one bottom-left pixel space, and keys go through MapKey. Controller events open or
 * close a single pad, whose stick position is kept between events.
 */
#include "platform/sdl_input.h"

#include <SDL.h>

#include <glm/glm.hpp>

#include "engine/input/input.h"

namespace platform {

namespace {

// Letters, digits and function keys map by offset, so engine::Key must keep each of these runs
// contiguous and in SDL's order: SDLK_c is 2 past SDLK_a and gives Key::A + 2. Feed drops keys
// that come out as Unknown.
engine::Key MapKey(SDL_Keycode k) {
  using engine::Key;
  if (k >= SDLK_a && k <= SDLK_z) return Key(int(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return Key(int(Key::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return Key(int(Key::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_AC_BACK: return Key::Escape;  // Android's back key
    case SDLK_RETURN: return Key::Enter;
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LSHIFT: return Key::LeftShift;
    case SDLK_RSHIFT: return Key::RightShift;
    case SDLK_LCTRL: return Key::LeftControl;
    case SDLK_RCTRL: return Key::RightControl;
    default: return Key::Unknown;
  }
}

}  // namespace

SdlInput::~SdlInput() {
  // The frontend may quit SDL's controller subsystem before this goes, and quitting closes and frees every open
  // controller: close ours only while SDL still lists it under its id.
  if (controller_ && SDL_WasInit(SDL_INIT_GAMECONTROLLER) &&
      SDL_GameControllerFromInstanceID(SDL_JoystickID(controllerId_)) == controller_)
    SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
}

void SdlInput::OpenController(int index) {
  // The first pad opened stays in use until it is removed; others plugged in meanwhile are
  // ignored.
  if (controller_ || !SDL_IsGameController(index)) return;
  controller_ = SDL_GameControllerOpen(index);
  if (controller_)
    controllerId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(controller_)));
}

bool SdlInput::Feed(const SDL_Event& e) {
  int ww = 1, wh = 1, dw = 1, dh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // Without a usable drawable size the window size stands in, which makes the scale 1.
  if (dw <= 0 || dh <= 0) dw = ww, dh = wh;
  // Window coordinates (y down, logical pixels) to screen pixels (y up, drawable pixels).
  auto toScreen = [&](float x, float y) {
    // With an 800x600 window on a 1600x1200 drawable, (100, 150) becomes (200, 900). The max keeps
    // a zero-sized window from dividing by zero.
    return glm::vec2(x * float(dw) / float(std::max(ww, 1)), (float(wh) - y) * float(dh) / float(std::max(wh, 1)));
  };
  switch (e.type) {
    case SDL_QUIT: return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
      // The release of a held key or button may go to another window once focus is gone, so
      // nothing is left held.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine::Input::ReleaseAll();
      return false;
    case SDL_MOUSEBUTTONDOWN:
      // Touches also arrive as mouse events; the finger events below carry them.
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        engine::Input::OnPointerDown(engine::kMousePointer, toScreen(float(e.button.x), float(e.button.y)));
      return false;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        engine::Input::OnPointerUp(engine::kMousePointer, toScreen(float(e.button.x), float(e.button.y)));
      return false;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID)
        engine::Input::OnPointerMove(engine::kMousePointer, toScreen(float(e.motion.x), float(e.motion.y)));
      return false;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are 0..1 of the window; finger ids are never negative, so never the mouse's id.
      const glm::vec2 p{e.tfinger.x * float(dw), (1.0f - e.tfinger.y) * float(dh)};
      // The mask clears the sign bit, and gives the same id for a finger's down, moves and up.
      const engine::PointerId id = engine::PointerId(e.tfinger.fingerId & 0x7FFFFFFFFFFFFFFFll);
      if (e.type == SDL_FINGERDOWN) engine::Input::OnPointerDown(id, p);
      else if (e.type == SDL_FINGERUP) engine::Input::OnPointerUp(id, p);
      else engine::Input::OnPointerMove(id, p);
      return false;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat sends further downs for a held key; only real presses and releases pass.
      if (e.key.repeat) return false;
      const engine::Key k = MapKey(e.key.keysym.sym);
      if (k != engine::Key::Unknown) engine::Input::OnKey(k, e.type == SDL_KEYDOWN);
      return false;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // Here `which` is a device index, but in the removal event it is an instance id, hence the
      // stored controllerId_.
      OpenController(e.cdevice.which);
      return false;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (controller_ && controllerId_ == e.cdevice.which) {
        SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
        controller_ = nullptr;
        controllerId_ = -1;
        stickX_ = stickY_ = 0;
        // No axis event can recentre the stick of a removed pad, so its last deflection would
        // otherwise persist.
        engine::Input::SetGamepadStick({0, 0});
      }
      return false;
    case SDL_CONTROLLERAXISMOTION: {
      // SDL's axis range is -32768 to 32767, so the lowest value gives slightly less than -1 and
      // the clamp trims it.
      const float v = float(e.caxis.value) / 32767.0f;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickX_ = glm::clamp(v, -1.0f, 1.0f);
      else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stickY_ = glm::clamp(-v, -1.0f, 1.0f);  // SDL's y is down
      else return false;
      // An event carries one axis; the other comes from the stored value.
      engine::Input::SetGamepadStick({stickX_, stickY_});
      return false;
    }
    default: return false;
  }
}

}  // namespace platform
