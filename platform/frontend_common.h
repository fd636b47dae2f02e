#pragma once
// What the desktop frontend and the browser page's frontend share: the escape handler the game registers, and the
// headless frontend (--headless: nothing of SDL is opened; the screenshot, if any, is rendered offscreen at the
// end, where the build can render one).
#include <functional>
#include <memory>

#include "platform/frontend.h"

namespace platform::detail {

// The handler SetEscapeHandler stored (empty until the game sets one).
std::function<bool()>& EscapeHandler();

// Escape went down this frame: the handler's answer (true when the game took it, e.g. a dialog closed); false when
// Escape was not pressed or nothing is registered.
bool EscapeTaken();

// Escape went down this frame.
bool EscapePressed();

std::unique_ptr<Frontend> MakeHeadlessFrontend(const FrontendConfig& config);

}  // namespace platform::detail
