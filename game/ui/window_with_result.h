#pragma once
// A dialog that reports a result to whoever opened it. FullFill sets its title and message and the listener that
// receives resultData when the dialog closes. Every way of closing (a result button, the back key, the underlay,
// WindowController::CloseCurrentDialog or CloseDialog) reports the resultData of that moment, once: a dialog closed
// without a result button reports T's zero value.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/event.h"
#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "game/ui/ui_extension.h"
#include "game/ui/window.h"

namespace Nubra::UI {

template <class T>
class WindowWithResult : public Window {
 public:
  // Holds at most the listener added by the last FullFill that had one.
  engine::Event<> _resultCallback;
  engine::Ref<engine::SceneObject> titleText;    // holder of the title's label
  engine::Ref<engine::SceneObject> messageText;  // holder of the message's label
  T resultData{};

  // An absent title or message leaves that text as it is (an empty one is still set). An empty onResult keeps
  // the listener of an earlier FullFill.
  void FullFill(std::optional<std::string> title, std::optional<std::string> message,
                std::function<void(T)> onResult) {
    if (title) Example::UIExtension::SetText(titleText.Get(), std::string_view(*title));
    if (message) Example::UIExtension::SetText(messageText.Get(), std::string_view(*message));
    if (!onResult) return;
    _resultCallback.Clear();
    // A bare Add: the event is this window's own member, so the handler and `this` go together.
    _resultCallback.Add([this, onResult = std::move(onResult)] { onResult(resultData); });
  }

  // Starts the close as Window does, then reports. A dialog already closing does neither again.
  void Close() override {
    if (isClosing()) return;
    Window::Close();
    _resultCallback.Invoke();
  }

  virtual void SetResultData(T data) = 0;
};

}  // namespace Nubra::UI
