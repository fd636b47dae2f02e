#pragma once
// The one scene-wide record of the level's references: camera, factories, shops, the upgrade system and the
// feedback manager. It is the instance in the registry (Simulation::GetModel<MarketModel>()); the level fills that
// instance when it builds the game scene, before any component of the scene wakes, and nothing assigns its fields
// afterwards. A field the level leaves empty fails at its first use, in the code that reads it.
//
// Data assets (factories, organizers, the upgrade system) are shared by reference with whoever else holds them;
// scene objects and components are held by handles that read empty once their target is destroyed.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/object.h"
#include "game/core/factories.h"
#include "game/core/forward.h"

namespace Tovaro::Model {

class MarketModel {
 public:
  // The follow camera's object: world-space labels turn toward its position every frame.
  engine::Ref<engine::SceneObject> virtualCamera;
  engine::Ref<PlayerMovementController> player;
  // Where customers are made, and where they walk back to when leaving.
  engine::Ref<engine::SceneObject> CustomerSpawnPoint;
  // Its template box's mesh bounds and scale are the size reference for stacking.
  std::shared_ptr<Factory::BoxFactory> boxFactory;
  // Toys on stands; also any box type other than the two shoe types.
  std::shared_ptr<Factory::ShopItemFactory> toyFactory;
  std::shared_ptr<Factory::ShopItemFactory> boyShoeFactory;
  std::shared_ptr<Factory::ShopItemFactory> girlShoeFactory;
  std::shared_ptr<Factory::BagFactory> bagFactory;
  std::shared_ptr<Utility::BoxOrganizer> boxStackOrganizer;
  std::shared_ptr<Utility::BoxOrganizer> boxGridOrganizer;
  std::shared_ptr<Factory::TokenFactory> tokenFactory;
  std::shared_ptr<Factory::CashierFactory> cashierFactory;
  std::shared_ptr<Utility::TokenOrganizer> tokenGridOrganizer;
  std::shared_ptr<Factory::StandFactory> straightStandFactory;
  std::shared_ptr<Factory::StandFactory> circleStandFactory;
  std::shared_ptr<Factory::StandFactory> crossStandFactory;
  // Holds the player's and the customers' current parameters; SetAllData is called on it at start.
  std::shared_ptr<UpgradeSystem> upgradeSystem;
  std::shared_ptr<Factory::StandFactory> straightGirlShoeStandFactory;
  std::shared_ptr<Factory::StandFactory> straightBoyShoeStandFactory;
  std::shared_ptr<Factory::TutorialChainFactory> tutorialChainFactory;
  engine::Ref<Shop> toyShop;
  engine::Ref<Shop> shoeShop;
  // Customer kinds: one is picked uniformly at random per customer.
  std::vector<std::shared_ptr<Factory::CustomerFactory>> customerFactory;
  std::shared_ptr<Factory::WorkerFactory> workerFactory;
  std::vector<std::shared_ptr<Factory::EmojiFactory>> happyEmojiFactory;
  std::vector<std::shared_ptr<Factory::EmojiFactory>> sadEmojiFactory;
  // Icon names, one per box type: entry type - 1 for box type `type` (None has no icon).
  std::vector<std::string> shopSp;
  engine::Ref<Mechanics::FeedBackManager> feedBackManager;
};

}  // namespace Tovaro::Model
