#include "platform/web/web_audio.h"

#include <SDL.h>

extern "C" void shopgame_web_link_audio_helpers();  // library.js

namespace platform::web {

namespace {

void Callback(void* mixer, Uint8* stream, int bytes) {
  static_cast<SoftMixer*>(mixer)->Mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
}

}  // namespace

std::unique_ptr<WebAudio> WebAudio::Open(std::string& error) {
  shopgame_web_link_audio_helpers();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // The mixer is made for the rate asked; SDL converts should the browser's context run at another.
  constexpr int kRate = 44100;  // frames per second
  std::unique_ptr<WebAudio> a(new WebAudio());
  a->mixer_ = std::make_unique<SoftMixer>(kRate);
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  // Frames per callback (a power of two): 2048 at 44.1 kHz is 46 ms, what a phone's browser keeps up with.
  want.samples = 2048;
  want.callback = Callback;
  want.userdata = a->mixer_.get();
  a->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(a->device_, 0);
  return a;
}

WebAudio::~WebAudio() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::web
