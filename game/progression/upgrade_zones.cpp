/*
 * Opens an upgrade dialog when the player steps into a trigger zone and closes it when the player
 * steps out. Each handler starts with the same player test, so other colliders have no effect.
 * Entry picks the show type from the window current at that moment; exit closes by window type, so
 * no zone keeps a handle to its dialog.
 */
#include "game/progression/upgrade_zones.h"

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "game/core/gameplay_events.h"
#include "game/core/simulation.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/stations.h"
#include "game/ui/upgrade_popup.h"
#include "game/ui/window.h"
#include "game/ui/window_controller.h"
#include "game/ui/window_helper.h"

namespace Tovaro::Mechanics {

namespace {

constexpr const char* kChoose = "Choose What You Want To Upgrade";

bool IsPlayer(engine::Collider& other) { return other.gameObject().GetComponentInChildren<IUpgradable>() != nullptr; }

// Unless another dialog is showing. One that is only fading out (the player stepped out and straight back in) no
// longer counts: discarding the new dialog because of it would leave the player in the zone with no dialog.
Nubra::UI::WindowShowType UnlessOthersShowing() {
  // The cast gives null both when there is no current window and when it is not a
  // Nubra::UI::Window; either way the stricter show type is returned.
  auto* current = dynamic_cast<Nubra::UI::Window*>(Nubra::UI::WindowController::currentWindow.Get());
  return current && current->isClosing() ? Nubra::UI::WindowShowType::OVER_CURRENT
                                         : Nubra::UI::WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING;
}

void SetCamera(Shop& shop, bool on) {
  if (engine::SceneObject* cam = shop.upgradeCam.Get()) cam->SetActive(on);
}

}  // namespace

void UpgradeZone::OnTriggerEnter(engine::Collider& other) {
  if (!IsPlayer(other)) return;
  UI::WindowHelper::ShowPlayerUpgradeDialog(
      "Upgrade", kChoose, [](UI::UpgradePlayerPopup::Result r) { engine::Log::Info("{}", UI::ToString(r)); },
      UnlessOthersShowing());
}

void UpgradeZone::OnTriggerExit(engine::Collider& other) {
  if (!IsPlayer(other)) return;
  Nubra::UI::WindowController::CloseDialog(Nubra::UI::WindowType::UpgradePlayer);
}

void StorageUpgradeZone::OnTriggerEnter(engine::Collider& other) {
  if (!IsPlayer(other)) return;
  Shop* s = shop.Get();
  // Returning here, before the input event is scheduled, keeps a zone without a shop from
  // disabling the player's input with no dialog to show.
  if (!s) {
    engine::Log::Error("StorageUpgradeZone '{}': no shop to upgrade; no dialog", gameObject().name());
    return;
  }
  Core::Simulation::Schedule<Gameplay::DisablePlayerInput>(0.0f);
  SetCamera(*s, true);
  UI::WindowHelper::ShowManagerUpgradeDialog(
      "upgrade", kChoose, [](UI::UpgradePopup::Result r) { engine::Log::Info("{}", UI::ToString(r)); },
      UnlessOthersShowing(), s);
}

void StorageUpgradeZone::OnTriggerExit(engine::Collider& other) {
  if (!IsPlayer(other)) return;
  // Closed before the shop is looked up, so the dialog goes even when the shop no longer exists.
  Nubra::UI::WindowController::CloseDialog(Nubra::UI::WindowType::Upgrade);
  if (Shop* s = shop.Get()) SetCamera(*s, false);
}

}  // namespace Tovaro::Mechanics
