/*
 * Turns the template name held by a factory asset into a live object in the current world. Each
 * Create() passes its name field and its own class name, used for the log, to one of two helpers:
 * Copy makes the object, and CopyWith calls Copy and then finds the component to return. Nothing
 * is cached or reused, so callers must be ready for null on any call.
 */
#include "game/core/factories.h"

#include <typeinfo>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/mechanics/items.h"
#include "game/mechanics/stations.h"
#include "game/tutorial/tutorial_chain.h"

namespace Tovaro::Factory {

namespace {

// An empty name is caught here so that the log tells which factory was left unset.
engine::SceneObject* Copy(const std::string& templateName, const char* factory) {
  if (templateName.empty()) {
    engine::Log::Error("{}: no template set", factory);
    return nullptr;
  }
  return engine::World::Current().Instantiate(templateName);  // logs an unknown name
}

// T selects the component that is searched for, while `component` is only its name for the log, so
// change both together.
template <class T>
T* CopyWith(const std::string& templateName, const char* factory, const char* component) {
  engine::SceneObject* root = Copy(templateName, factory);
  // The failure was already logged on the way through Copy, so no second error is added.
  if (!root) return nullptr;
  if (T* c = root->GetComponent<T>()) return c;
  engine::Log::Error("{}: template \"{}\" has no {} on its root object", factory, templateName, component);
  // The caller receives only null and could not remove the copy itself; without this it would stay
  // in the world.
  root->world().Destroy(root);
  return nullptr;
}

}  // namespace

Mechanics::BagInstance* BagFactory::Create() {
  return CopyWith<Mechanics::BagInstance>(bag, "BagFactory", "BagInstance");
}
Mechanics::BoxInstance* BoxFactory::Create() {
  return CopyWith<Mechanics::BoxInstance>(box, "BoxFactory", "BoxInstance");
}
Mechanics::Cashier* CashierFactory::Create() {
  return CopyWith<Mechanics::Cashier>(stand, "CashierFactory", "Cashier");
}
Mechanics::Customer* CustomerFactory::Create() {
  return CopyWith<Mechanics::Customer>(customer, "CustomerFactory", "Customer");
}
// Uses Copy directly: the root object is itself the result, so the template needs no particular
// component.
engine::SceneObject* EmojiFactory::Create() { return Copy(emoji, "EmojiFactory"); }
Mechanics::Stand* PaperToMoneyTableFactory::Create() {
  return CopyWith<Mechanics::Stand>(table, "PaperToMoneyTableFactory", "Stand");
}
Mechanics::ShopItemInstance* ShopItemFactory::Create() {
  return CopyWith<Mechanics::ShopItemInstance>(toy, "ShopItemFactory", "ShopItemInstance");
}
Mechanics::Stand* StandFactory::Create() { return CopyWith<Mechanics::Stand>(stand, "StandFactory", "Stand"); }
Mechanics::TokenInstance* TokenFactory::Create() {
  return CopyWith<Mechanics::TokenInstance>(token, "TokenFactory", "TokenInstance");
}
Nubra::Tutorial::TutorialChain* TutorialChainFactory::Create() {
  return CopyWith<Nubra::Tutorial::TutorialChain>(tutorialChain, "TutorialChainFactory", "TutorialChain");
}
Mechanics::Worker* WorkerFactory::Create() {
  return CopyWith<Mechanics::Worker>(worker, "WorkerFactory", "Worker");
}

}  // namespace Tovaro::Factory
