/*
 * Holds one SDL haptic device from a successful Open until destruction and plays rumble pulses on
 * it. SDL counts subsystem inits, so the failing search and the destructor each give back the one
 * Open took.
 */
#include "platform/sdl_haptics.h"

#include <SDL.h>

namespace platform {

std::unique_ptr<SdlHaptics> SdlHaptics::Open(std::string& why) {
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  for (int i = 0; i < SDL_NumHaptics(); ++i) {
    SDL_Haptic* h = SDL_HapticOpen(i);
    if (!h) continue;
    if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0)
      return std::unique_ptr<SdlHaptics>(new SdlHaptics(h));
    SDL_HapticClose(h);
  }
  why = "no device that can rumble";
  SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  return nullptr;
}

SdlHaptics::~SdlHaptics() {
  // Stops a pulse still playing while the handle is valid; closing frees it.
  SDL_HapticRumbleStop(haptic_);
  SDL_HapticClose(haptic_);
  SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void SdlHaptics::Pulse(float strength, int milliseconds) {
  SDL_HapticRumblePlay(haptic_, engine::Haptics::ClampStrength(strength),
                       Uint32(engine::Haptics::ClampMilliseconds(milliseconds)));
}

}  // namespace platform
