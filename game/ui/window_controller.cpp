/*
 * Keeps a stack of open dialogs and a reference to the current one, and brings the covered dialog
 * back when the one above it goes. ShowDialog pushes a window and shows it; from then on the
 * window drives the flow through notifications. Starting to close takes it off the stack, and its
 * release shows the new top or announces that the screen is clear. All of this state is static,
 * and the single controller component created beside the factory is what listens, so uiFactory
 * must have run before a window sends its first notification.
 */
#include "game/ui/window_controller.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/scene/world.h"
#include "game/ui/window.h"

namespace Nubra::UI {

namespace {

std::string_view TypeName(const IWindow* w) { return w ? ToString(w->Type()) : std::string_view(); }

}  // namespace

// These names are also the template addresses used by GetWindowAsync, so changing a string changes
// which template is loaded.
std::string_view ToString(WindowType type) {
  switch (type) {
    case WindowType::Settings: return "Settings";
    case WindowType::OkPopup: return "OkPopup";
    case WindowType::YesNoPopup: return "YesNoPopup";
    case WindowType::QuitGame: return "QuitGame";
    case WindowType::Splash: return "Splash";
    case WindowType::Inventory: return "Inventory";
    case WindowType::UpgradePlayer: return "UpgradePlayer";
    case WindowType::Upgrade: return "Upgrade";
  }
  return "";
}

std::string_view ToString(WindowShowType type) {
  switch (type) {
    case WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING: return "DONT_SHOW_IF_OTHERS_SHOWING";
    case WindowShowType::REPLACE_CURRENT: return "REPLACE_CURRENT";
    case WindowShowType::STACK: return "STACK";
    case WindowShowType::SHOW_PREVIOUS: return "SHOW_PREVIOUS";
    case WindowShowType::OVER_CURRENT: return "OVER_CURRENT";
  }
  return "";
}

// ---- WindowController: the static operations ----

IWindowFactory& WindowController::uiFactory() {
  if (!_uiFactory) {
    engine::SceneObject* o = engine::World::Current().CreateObject("UIController");
    _uiFactory = o->AddComponent<WindowFactory>();
    // Added after _uiFactory is assigned, because the controller's Awake compares that reference
    // with the factory on its own object and destroys the object when they differ.
    o->AddComponent<WindowController>();
  }
  return *_uiFactory;
}

// ShowDialog pushes before it calls Show, so the first dialog gets 1 and one stacked on it gets 2.
// When the second closes, the first is shown again with 1.
int WindowController::CurrentWindowSortOrder() { return int(dialogs.size()); }

IWindow* WindowController::GetDialog(WindowType type) { return uiFactory().GetWindow(type); }

IWindow* WindowController::GetDialogAsync(WindowType type) { return uiFactory().GetWindowAsync(type); }

void WindowController::ShowDialog(WindowType type, WindowShowType option) { ShowDialog(GetDialog(type), option); }

// The dialog is ready when the factory call returns, despite the name. The WindowFactory made here
// supports only this route; its GetWindow throws.
void WindowController::ShowDialogAsync(WindowType type, WindowShowType option) {
  ShowDialog(GetDialogAsync(type), option);
}

void WindowController::ShowDialog(IWindow* ui, WindowShowType option) {
  // A dialog that could not be made arrives as null and leaves the current one and the stack
  // untouched.
  if (!ui) return;
  // A window made without the factory (placed in a scene) still needs the controller to hear its notifications.
  uiFactory();
  if (IWindow* current = currentWindow.Get()) {
    switch (option) {
      case WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING:
        // Asking again for the dialog already on screen keeps it; anything else is discarded.
        if (ui != current) ui->Destroy();
        return;
      case WindowShowType::REPLACE_CURRENT:
        // Closing takes the old entry off the stack at once, so the replacement pushed below gets
        // the same sort order.
        current->Close();
        break;
      case WindowShowType::STACK:
        // Hidden but still on the stack, which is what lets AnimationOut bring it back later.
        current->Hide();
        break;
      case WindowShowType::SHOW_PREVIOUS:
      case WindowShowType::OVER_CURRENT:
      default:
        break;
    }
  }
  // SHOW_PREVIOUS is used for a window that already has its entry, so pushing it would list it
  // twice. The push and the assignment both come before Show, which reads the stack size and tells
  // listeners that the dialog is open.
  if (option != WindowShowType::SHOW_PREVIOUS) dialogs.emplace_back(ui);
  currentWindow = ui;
  ui->Show();
}

void WindowController::CloseCurrentDialog() {
  if (IWindow* w = currentWindow.Get()) w->Close();
}

// Looks at the current dialog only; a covered one of this type stays open.
void WindowController::CloseDialog(WindowType type) {
  IWindow* w = currentWindow.Get();
  if (w && w->Type() == type) w->Close();
}

// Stays true while the last dialog plays its hide animation, since the current reference is
// cleared only on release.
bool WindowController::IsDialogShowing() { return currentWindow.Get() != nullptr; }

bool WindowController::IsDialogShowing(WindowType type) {
  IWindow* w = currentWindow.Get();
  return w && w->Type() == type;
}

bool WindowController::TakeBackKey(const IWindow* window) {
  if (!window || window != currentWindow.Get()) return false;
  if (!engine::Input::GetKeyDown(engine::Key::Escape)) return false;
  const uint64_t frame = engine::World::Current().clock().frameCount;
  // Closing can bring the covered dialog back within the same frame, while the key still reads as
  // pressed. Remembering the frame keeps one press from closing both.
  if (backKeyFrame_ == frame) return false;  // another dialog took this press
  backKeyFrame_ = frame;
  return true;
}

bool WindowController::HandlesBackKey() {
  if (IsDialogShowing()) return true;
  const engine::World* w = engine::World::CurrentOrNull();
  // Covers the frame in which the press closed the last dialog: nothing is showing any more, yet
  // the key has been used. The key test also stops a stored 0 from matching frame 0 when nothing
  // was pressed.
  return w && backKeyFrame_ == w->clock().frameCount && engine::Input::GetKeyDown(engine::Key::Escape);
}

void WindowController::ResetForTests() {
  _uiFactory.Reset();
  dialogs.clear();
  currentWindow.Reset();
  onDialogOpen.Clear();
  onDialogStartClosing.Clear();
  onAnimationIn.Clear();
  onAnimationOut.Clear();
  OnScreenClear.Clear();
  backKeyFrame_ = 0;
  AssetManager::ResetForTests();
}

IWindow* WindowController::Top() {
  while (!dialogs.empty() && !dialogs.back()) dialogs.pop_back();
  // Entries whose window has gone are dropped from the end first, so a stack of A and two dead
  // references yields A.
  return dialogs.empty() ? nullptr : dialogs.back().Get();
}

// Matches by identity, not by type, and sweeps out dead references on the way.
void WindowController::Remove(const IWindow* window) {
  std::erase_if(dialogs, [window](const engine::Ref<IWindow>& r) { return !r || r.Get() == window; });
}

// ---- WindowController: the component ----

void WindowController::Awake() {
  // Only the controller made by uiFactory (next to the factory) stays; a second one would hear every notification
  // twice, so it neither listens nor touches the shared state, and goes at the end of the frame.
  IWindowFactory* own = gameObject().GetComponent<IWindowFactory>();
  genuine_ = own && _uiFactory.Get() == own;
  if (!genuine_) world().Destroy(&gameObject());
}

void WindowController::OnEnable() {
  if (!genuine_) return;
  openSubscription_ = onDialogOpen.Subscribe([this](IWindow* w) { DialogOpen(w); });
  closingSubscription_ = onDialogStartClosing.Subscribe([this](IWindow* w) { DialogStartClosing(w); });
  inSubscription_ = onAnimationIn.Subscribe([this](IWindow* w) { AnimationIn(w); });
  outSubscription_ = onAnimationOut.Subscribe([this](IWindow* w) { AnimationOut(w); });
}

void WindowController::OnDisable() {
  // The callbacks capture this, so they must not outlive the enabled component; enabling it again
  // subscribes afresh.
  openSubscription_.Reset();
  closingSubscription_.Reset();
  inSubscription_.Reset();
  outSubscription_.Reset();
}

void WindowController::OnDestroy() {
  // A rejected duplicate must not wipe the state of the real controller. When the real one goes,
  // clearing the factory makes the next uiFactory call build a new pair.
  if (!genuine_) return;
  _uiFactory.Reset();
  currentWindow.Reset();
  dialogs.clear();
}

void WindowController::DialogOpen(IWindow* window) { engine::Log::Info("open {}", TypeName(window)); }

void WindowController::DialogStartClosing(IWindow* window) {
  engine::Log::Info("close {}", TypeName(window));
  // The closing window leaves the stack wherever it sits, and only it: a dialog of the same type below it keeps its
  // entry, and a covered window that closes is never brought back.
  Remove(window);
}

void WindowController::AnimationIn(IWindow* window) { engine::Log::Info("Show {}", TypeName(window)); }

void WindowController::AnimationOut(IWindow* window) {
  engine::Log::Info("Hide {}", TypeName(window));
  Remove(window);  // released without closing (a discarded instance, or a direct Destroy)
  if (IWindow* top = Top()) {
    // With A stacked under B, closing B has already left only A on the stack, so A becomes current
    // again without a second entry.
    ShowDialog(top, WindowShowType::SHOW_PREVIOUS);
  } else {
    // Cleared before the announcement, so a listener that opens a new dialog does not have it
    // overwritten afterwards.
    currentWindow.Reset();
    OnScreenClear.Invoke();
  }
}

// ---- WindowFactory ----

IWindow* WindowFactory::GetWindow(WindowType type) {
  throw NotImplementedError(fmt::format("WindowFactory.GetWindow({}) is not implemented; use GetWindowAsync",
                                        ToString(type)));
}

IWindow* WindowFactory::GetWindowAsync(WindowType type) {
  const std::string_view address = ToString(type);
  engine::SceneObject* o = AssetManager::InstantiateAsync(address);
  if (!o) {
    engine::Log::Error("Dialog \"{}\" could not be made: no template at that address", address);
    return nullptr;
  }
  IWindow* w = o->GetComponent<IWindow>();
  if (!w) {
    engine::Log::Error("Dialog \"{}\" could not be made: its template has no window component", address);
    AssetManager::ReleaseInstance(o);
    return nullptr;
  }
  // The type comes from the request, not the template; CloseDialog and IsDialogShowing compare
  // against it.
  w->SetType(type);
  return w;
}

// ---- AssetManager ----

engine::SceneObject* AssetManager::InstantiateAsync(std::string_view assetName) {
  engine::SceneObject* o = engine::World::Current().Instantiate(assetName);
  if (o) {
    // Objects destroyed by other means leave dead references, swept here so the list does not keep
    // growing.
    std::erase_if(instances_, [](const engine::Ref<engine::SceneObject>& r) { return !r; });
    instances_.emplace_back(o);
  }
  return o;
}

bool AssetManager::ReleaseInstance(engine::SceneObject* t) {
  if (!t) return false;
  auto it = std::find_if(instances_.begin(), instances_.end(),
                         [t](const engine::Ref<engine::SceneObject>& r) { return r.Get() == t; });
  // False means the object was not made here or was already released, and Window::Destroy then
  // destroys it directly.
  if (it == instances_.end()) return false;
  instances_.erase(it);
  t->world().Destroy(t);
  return true;
}

// Forgets the instances without destroying them.
void AssetManager::ResetForTests() { instances_.clear(); }

}  // namespace Nubra::UI
