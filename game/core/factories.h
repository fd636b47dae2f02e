#pragma once
// Factories: data assets that each make copies of one object template. Create() places a new copy of the template
// in the current world where its builder puts it (the template's own position and rotation, no parent) and returns
// the component of the kind the factory makes, found on the copy's root object. The caller owns the copy.
//
// The template field holds the template's registered name (engine::Templates). An unknown name, or a template
// whose root lacks the component, gives null with an error in the log (a half-made copy is destroyed).
#include <string>

#include "game/core/forward.h"

namespace engine {
class SceneObject;
}

namespace Tovaro::Factory {

template <class T>
class IFactory {
 public:
  virtual ~IFactory() = default;
  virtual T* Create() = 0;
};

template <class T>
class FactorySO : public IFactory<T> {
 public:
  T* Create() override = 0;
};

class BagFactory : public FactorySO<Mechanics::BagInstance> {
 public:
  std::string bag;
  Mechanics::BagInstance* Create() override;
};

class BoxFactory : public FactorySO<Mechanics::BoxInstance> {
 public:
  std::string box;
  Mechanics::BoxInstance* Create() override;
};

class CashierFactory : public FactorySO<Mechanics::Cashier> {
 public:
  std::string stand;
  Mechanics::Cashier* Create() override;
};

class CustomerFactory : public FactorySO<Mechanics::Customer> {
 public:
  std::string customer;
  Mechanics::Customer* Create() override;
};

// Makes a plain scene object (the faces over leaving customers).
class EmojiFactory : public FactorySO<engine::SceneObject> {
 public:
  std::string emoji;
  engine::SceneObject* Create() override;
};

class PaperToMoneyTableFactory : public FactorySO<Mechanics::Stand> {
 public:
  std::string table;
  Mechanics::Stand* Create() override;
};

class ShopItemFactory : public FactorySO<Mechanics::ShopItemInstance> {
 public:
  std::string toy;
  Mechanics::ShopItemInstance* Create() override;
};

class StandFactory : public FactorySO<Mechanics::Stand> {
 public:
  std::string stand;
  Mechanics::Stand* Create() override;
};

class TokenFactory : public FactorySO<Mechanics::TokenInstance> {
 public:
  std::string token;
  Mechanics::TokenInstance* Create() override;
};

class TutorialChainFactory : public FactorySO<Nubra::Tutorial::TutorialChain> {
 public:
  std::string tutorialChain;
  Nubra::Tutorial::TutorialChain* Create() override;
};

class WorkerFactory : public FactorySO<Mechanics::Worker> {
 public:
  std::string worker;
  Mechanics::Worker* Create() override;
};

}  // namespace Tovaro::Factory
