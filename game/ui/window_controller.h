#pragma once
// The dialog manager. All its state is static: the stack of open dialogs, the current one (shown last), the factory
// and five notifications. A "UIController" scene object carries the factory and the controller component, which
// listens to the notifications while it is enabled; it is made on the first request for a dialog and, when it goes
// with its scene, the state goes with it and the next request makes a new one.
//
// Dialogs come from templates registered with engine::Templates under the WindowType member names ("OkPopup",
// ...). The loader is synchronous here: the *Async operations return the finished instance at once.
//
// How the stack moves (what callers rely on):
// - ShowDialog(ui, option) with a dialog on screen: DONT_SHOW_IF_OTHERS_SHOWING discards ui (its Destroy brings the
//   current one back with Show()); REPLACE_CURRENT closes the current one; STACK hides it; SHOW_PREVIOUS and
//   OVER_CURRENT leave it. Then ui is pushed (except with SHOW_PREVIOUS), becomes current and is shown.
// - A dialog that starts closing leaves the stack. When a dialog is released, the top of the stack is shown again
//   (SHOW_PREVIOUS) and becomes current; with the stack empty, current is cleared and OnScreenClear is raised.
// - The next dialog's canvas sorting order is the stack size: 1 for a first dialog, 2 for one stacked on it.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/ui/window_types.h"

namespace engine {
class SceneObject;
}

namespace Nubra::UI {

// Raised by the operations the library declares but does not support (WindowFactory::GetWindow).
class NotImplementedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class WindowController : public engine::Component {
 public:
  // ---- state (static; ResetForTests clears it) ----
  static inline engine::Ref<IWindowFactory> _uiFactory;
  static inline std::vector<engine::Ref<IWindow>> dialogs;  // bottom first; the top is back()
  static inline engine::Ref<IWindow> currentWindow;         // shown last; empty once the last one is released

  // ---- notifications (the window is valid during the call) ----
  static inline engine::Event<IWindow*> onDialogOpen;          // a window was shown
  static inline engine::Event<IWindow*> onDialogStartClosing;  // a window began to close
  static inline engine::Event<IWindow*> onAnimationIn;         // a window's show animation ended
  static inline engine::Event<IWindow*> onAnimationOut;        // a window is being released
  static inline engine::Event<> OnScreenClear;                 // the last dialog has gone

  // The number of dialogs on the stack: the sorting order of the next dialog shown.
  static int CurrentWindowSortOrder();

  // Not supported (the synchronous factory path): throws NotImplementedError.
  static IWindow* GetDialog(WindowType type);
  // A new instance of that dialog's template; null (with an error logged) when it cannot be made.
  static IWindow* GetDialogAsync(WindowType type);
  // Throws NotImplementedError, as GetDialog does.
  static void ShowDialog(WindowType type, WindowShowType option);
  static void ShowDialogAsync(WindowType type, WindowShowType option);
  // Null is ignored.
  static void ShowDialog(IWindow* ui, WindowShowType option);

  static void CloseCurrentDialog();
  // Closes the current window when it is of that type; a dialog of that type further down is left alone.
  static void CloseDialog(WindowType type);
  static bool IsDialogShowing();
  static bool IsDialogShowing(WindowType type);

  // The back key: a window asks before closing on a press. True (once per frame) when `window` is the current
  // dialog and the key went down this frame; the press is then taken.
  static bool TakeBackKey(const IWindow* window);
  // For the app's top-level back key (which otherwise quits): the dialogs own this frame's press, because a dialog
  // is on screen or one was closed by it.
  static bool HandlesBackKey();

  // Tests: forgets the factory, the stack, the current window, every notification's listeners and the loader's
  // instance list, so the next request starts from nothing. Destroys no object.
  static void ResetForTests();

  // ---- the component ----
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  static IWindowFactory& uiFactory();
  static IWindow* Top();  // the top live entry (dead ones are dropped), or null
  static void Remove(const IWindow* window);

  void DialogOpen(IWindow* window);
  void DialogStartClosing(IWindow* window);
  void AnimationIn(IWindow* window);
  void AnimationOut(IWindow* window);

  static inline uint64_t backKeyFrame_ = 0;  // frame whose back press a dialog took (frames count from 1)
  bool genuine_ = false;  // the controller made by uiFactory; any other one removes itself
  engine::Subscription openSubscription_, closingSubscription_, inSubscription_, outSubscription_;
};

// Makes dialogs from their templates (the member name of the type is the address).
class WindowFactory : public engine::Component, public IWindowFactory {
 public:
  IWindow* GetWindow(WindowType type) override;
  // The IWindow of a new instance, its Type set; null with an error logged when the template is missing or its
  // object has no IWindow (the instance is then released).
  IWindow* GetWindowAsync(WindowType type) override;
};

// The asset loader's instance side, over engine::Templates: it keeps track of the instances it made.
class AssetManager : public engine::Component {
 public:
  // A new copy of the template at that address (no parent, where its builder placed it), or null with an error
  // logged. Synchronous: the instance is complete on return.
  static engine::SceneObject* InstantiateAsync(std::string_view assetName);
  // Destroys an instance this loader made (at the end of the frame) and returns true; false, touching nothing, for
  // an absent object or one the loader did not make.
  static bool ReleaseInstance(engine::SceneObject* t);

  static void ResetForTests();

 private:
  static inline std::vector<engine::Ref<engine::SceneObject>> instances_;
};

}  // namespace Nubra::UI
