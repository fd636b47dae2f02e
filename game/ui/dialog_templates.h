#pragma once
// The stock dialogs' templates, registered with engine::Templates under the WindowType member names: "Settings"
// (the sample settings window), "OkPopup", "YesNoPopup", "Inventory" (the sample inventory window), and the
// underlay "WindowUnderlay" that a scene showing dialogs instantiates once; and the game's upgrade dialogs,
// "Upgrade" and "UpgradePlayer" (upgrade_dialog_templates.h).
//
// The look: a rounded cream card with a soft shadow and a rim, a coloured title ribbon across its top edge, a
// dark message, big rounded buttons with a darker lip, over a dimmed full-screen underlay. Laid out in reference
// pixels of the portrait 1080x1920 canvas. Every dialog canvas sits on the dialog sorting layer, above the HUD.
#include <string_view>

namespace Nubra::UI {

struct DialogLayers {
  static constexpr int kSortingLayerID = 10;  // draw rank of the dialog layer (the HUD uses layer 0)
  static constexpr std::string_view kSortingLayerName = "Popup";
};

inline constexpr std::string_view kUnderlayTemplate = "WindowUnderlay";

// Registers (or re-registers) every template above. Call once at start-up, and after Templates::Reset in tests.
void RegisterDialogTemplates();

}  // namespace Nubra::UI
