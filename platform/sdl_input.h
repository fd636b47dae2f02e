#pragma once
// SDL events to engine::Input: mouse and touch as pointers (screen pixels, origin bottom-left, y up, in drawable
// pixels so that they match the UI on high-density screens), keys, and the first game controller's left stick.
union SDL_Event;
struct SDL_Window;

namespace platform {

class SdlInput {
 public:
  explicit SdlInput(SDL_Window* window) : window_(window) {}
  ~SdlInput();
  // Feeds one event; returns true when it asks the program to close (the window's close button, SDL_QUIT).
  bool Feed(const SDL_Event& e);

 private:
  void OpenController(int index);
  SDL_Window* window_;
  void* controller_ = nullptr;  // SDL_GameController*
  int controllerId_ = -1;        // its joystick instance id (SDL_JoystickID)
  float stickX_ = 0, stickY_ = 0;
};

}  // namespace platform
