#pragma once
// The vocabulary of the dialog library: which dialog (WindowType, whose member names are also the addresses of the
// dialogs' templates), how it goes on screen (WindowShowType), and the contracts of a dialog, of the factory that
// makes dialogs and of the animator a dialog plays its "show" and "hide" triggers on.
#include <cstdint>
#include <string_view>

namespace engine {
class Canvas;
class SceneObject;
}  // namespace engine

namespace Nubra::UI {

enum class WindowType : int32_t {
  Settings = 0,
  OkPopup = 1,
  YesNoPopup = 2,
  QuitGame = 3,
  Splash = 4,
  Inventory = 5,
  UpgradePlayer = 6,
  Upgrade = 7,
};

// The member name ("OkPopup"), which is the template address; "" for a value that names no member.
std::string_view ToString(WindowType type);

enum class WindowShowType : int32_t {
  DONT_SHOW_IF_OTHERS_SHOWING = 0,  // with a dialog on screen, the new one is discarded
  REPLACE_CURRENT = 1,              // the current dialog closes, the new one takes its place
  STACK = 2,                        // the current dialog is hidden and comes back when the new one goes
  SHOW_PREVIOUS = 3,                // shows without pushing (the manager uses it to bring back a covered dialog)
  OVER_CURRENT = 4,                 // the current dialog stays visible underneath
};

std::string_view ToString(WindowShowType type);

// A dialog as the manager sees it.
class IWindow {
 public:
  virtual ~IWindow() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Close() = 0;
  // The back key and the underlay may close it.
  virtual bool EnableEscape() const = 0;
  // The dialog's scene object.
  virtual engine::SceneObject* GetInstantiatable() = 0;
  virtual void Destroy() = 0;
  virtual bool PersistentWhileSceneChanges() const = 0;
  // The dimmed underlay is shown under it.
  virtual bool hasOverlayBackground() const = 0;
  virtual void SetType(WindowType type) = 0;
  virtual WindowType Type() const = 0;
  // Stored for the dialog's own use; the manager neither sets nor reads it.
  virtual void SetShowType(WindowShowType type) = 0;
  virtual WindowShowType ShowType() const = 0;
  // The canvas that draws it (sorting layer and order), or null.
  virtual engine::Canvas* GetCanvas() = 0;
};

class IWindowFactory {
 public:
  virtual ~IWindowFactory() = default;
  virtual IWindow* GetWindow(WindowType type) = 0;
  // A new instance of that dialog, or null when none can be made.
  virtual IWindow* GetWindowAsync(WindowType type) = 0;
};

// What a dialog needs of its animator.
class IAnimator {
 public:
  virtual ~IAnimator() = default;
  virtual bool HasTrigger(std::string_view stateName) = 0;
  virtual void SetTrigger(std::string_view parameter) = 0;
  // Seconds of the animation now playing (the one a trigger just started); 0 when there is none.
  virtual float GetCurrentAnimationLenght() = 0;
};

}  // namespace Nubra::UI
