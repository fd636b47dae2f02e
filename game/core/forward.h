#pragma once
// The game's classes that the core refers to (event fields, the scene model, the factories), declared here with
// the namespaces they are defined in. Each is defined in its own area; keep this list in step with them.
#include <memory>

namespace engine {
class AudioClip;  // engine/audio
class SceneObject;
}  // namespace engine

namespace Nubra::Economy::Model {
class PlayerInventoryItem;  // game/economy/model.h
}

namespace Nubra::Tutorial {
class TutorialChain;  // game/tutorial/tutorial_chain.h
class TutorialModel;  // the hint record of the tutorial chain library
}  // namespace Nubra::Tutorial

namespace Tovaro::Utility {
// Slot layouts (data assets).
class BoxOrganizer;
class TokenOrganizer;
class CharacterOrganizer;
}  // namespace Tovaro::Utility

namespace Tovaro::Mechanics {
// Item components (game/mechanics/items.h).
class BoxInstance;
class ShopItemInstance;
class BagInstance;
class TokenInstance;
// Holders of those items.
class BoxHolder;
class ToyHolder;
class BagHolder;
class TokenHolder;
// Stations (game/mechanics/stations.h).
class BoxShelf;
class Stand;
// Actors (game/actors/).
class Cashier;
class Customer;
class Worker;
// The unlock zones' base.
class Unlockzone;
// Floating feedback texts.
class FeedBackManager;
}  // namespace Tovaro::Mechanics

// Global namespace, as the game names them.
class Shop;
class PlayerMovementController;
class UpgradeSystem;  // game/progression/upgrade_system.h
