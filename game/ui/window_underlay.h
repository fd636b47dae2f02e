#pragma once
// The full-screen dimmed underlay drawn just below the dialog opened last: its own canvas takes that dialog's
// sorting layer and the order below it; it shows when the dialog wants an overlay background and closes the
// current dialog when tapped, if that dialog allows escape. It hides when the last dialog has gone.
//
// One lives in a scene that shows dialogs (the template "WindowUnderlay" makes one). It listens while enabled.
#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"

namespace Nubra::UI {

class IWindow;

class WindowUnderlay : public engine::Component {
 public:
  engine::Ref<engine::Image> underlay;
  engine::Ref<engine::Button> underlayButton;
  engine::Ref<engine::Canvas> mCanvas;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnDialogOpen(IWindow* window);
  void ScreenClear();

  engine::Subscription openSubscription_, clearSubscription_;
};

}  // namespace Nubra::UI
