#pragma once
// The templates of the game's two upgrade dialogs, registered with engine::Templates under their WindowType member
// names: "Upgrade" (the shop's dialog: a staff and a player tab of three rows each) and "UpgradePlayer" (the
// player zone's two-choice dialog). They have the look of the stock dialogs (dialog_kit.h).
namespace Tovaro::UI {

// Registers (or re-registers) both. RegisterDialogTemplates calls it.
void RegisterUpgradeDialogTemplates();

}  // namespace Tovaro::UI
