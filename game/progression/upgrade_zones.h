#pragma once
// The floor zones that open the upgrade dialogs when the player walks in. Both react only to a collider with an
// IUpgradable (the player) on itself or below it.
//
// UpgradeZone: the player's own zone. Entering opens the player upgrade dialog ("Upgrade", "Choose What You Want
// To Upgrade", unless another dialog is showing: one that is already fading out does not count); its result is only
// logged. Leaving closes it.
//
// StorageUpgradeZone: a shop's upgrade area. Entering schedules DisablePlayerInput, switches the shop's upgrade
// camera on and opens the shop's upgrade dialog on the staff tab ("upgrade", "Choose What You Want To Upgrade",
// unless another dialog is showing, as above); its result is logged. Leaving closes the dialog and switches the camera off
// (without EnablePlayerInput: only the dialog's own close button schedules that).
#include <memory>

#include "engine/scene/object.h"
#include "game/mechanics/zones.h"

class Shop;
class UpgradeSystem;

namespace Tovaro::Mechanics {

class UpgradeZone : public Zone {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};

class StorageUpgradeZone : public Zone {
 public:
  engine::Ref<Shop> shop;  // whose staff the dialog sells, and whose upgradeCam frames it

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};

// An editor component that only holds a reference to the upgrade system.
class UpgradeSyetemtest : public engine::Component {
 public:
  std::shared_ptr<UpgradeSystem> upgradeSyetem;
};

}  // namespace Tovaro::Mechanics
