#pragma once
// SDL's audio output of the page, fed by a SoftMixer. The browser keeps the output suspended until the player
// touches the page (shell.html and emscripten's helper resume it at the first gesture).
#include <memory>
#include <string>

#include "platform/web/soft_mixer.h"

namespace platform::web {

class WebAudio {
 public:
  // Null with `error` when SDL opens no audio output.
  static std::unique_ptr<WebAudio> Open(std::string& error);
  ~WebAudio();
  WebAudio(const WebAudio&) = delete;
  WebAudio& operator=(const WebAudio&) = delete;

  SoftMixer& mixer() { return *mixer_; }

 private:
  WebAudio() = default;
  unsigned device_ = 0;  // SDL_AudioDeviceID
  std::unique_ptr<SoftMixer> mixer_;
};

}  // namespace platform::web
