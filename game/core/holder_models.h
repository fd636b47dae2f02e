#pragma once
// The plain records inside the item holders and the customer queue. Each belongs to exactly one holder and is
// never shared. The item list starts empty; the anchors and organizers are set by the level. firstItemPosition is
// the anchor of slot 0, from which the organizer computes every other slot.
#include <memory>
#include <vector>

#include "engine/scene/object.h"
#include "game/core/forward.h"

namespace Tovaro::Model {

struct BoxHolderModel {
  std::vector<engine::Ref<Mechanics::BoxInstance>> boxes;
  engine::Ref<engine::SceneObject> firstItemPosition;
  std::shared_ptr<Utility::BoxOrganizer> organizer;
};

struct ToyHolderModel {
  std::vector<engine::Ref<Mechanics::ShopItemInstance>> toys;
  engine::Ref<engine::SceneObject> firstItemPosition;
  engine::Ref<engine::SceneObject> secendItemPosition;
  std::shared_ptr<Utility::BoxOrganizer> organizerXMode;
  std::shared_ptr<Utility::BoxOrganizer> organizerZMode;
};

struct BagHolderModel {
  std::vector<engine::Ref<Mechanics::BagInstance>> bags;
  engine::Ref<engine::SceneObject> firstItemPosition;
  engine::Ref<engine::SceneObject> secendItemPosition;
  std::shared_ptr<Utility::BoxOrganizer> secendOrganizer;
  std::shared_ptr<Utility::BoxOrganizer> firstOrganizer;
};

struct TokenHolderModel {
  std::vector<engine::Ref<Mechanics::TokenInstance>> tokens;
  engine::Ref<engine::SceneObject> firstItemPosition;
  std::shared_ptr<Utility::TokenOrganizer> organizer;
};

struct CustomerHolderModel {
  std::vector<engine::Ref<Mechanics::Customer>> customer;
  engine::Ref<engine::SceneObject> firstItemPosition;
  std::shared_ptr<Utility::CharacterOrganizer> organizer;
};

}  // namespace Tovaro::Model
