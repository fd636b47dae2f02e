#pragma once
// The economy library's own model registry: one instance per type, made by T's default construction the first
// time the type's slot is used. Separate from the game's registry (Tovaro::Core::Simulation): a model stored in
// one is not seen by the other.
//
// DestroyModel leaves the slot empty for good: a later GetModel returns nothing and does not make a new instance
// until SetModel stores one. ResetForTests forgets every slot, so that the next GetModel makes a fresh instance.
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace Nubra::Economy {

class Simulation {
 public:
  template <class T>
  static std::shared_ptr<T> GetModel() {
    auto& slot = InstanceRegister<T>();
    if (!slot.setUp) {
      slot.setUp = true;
      slot.instance = std::make_shared<T>();
    }
    return std::static_pointer_cast<T>(slot.instance);
  }
  template <class T>
  static void SetModel(std::shared_ptr<T> instance) {
    auto& slot = InstanceRegister<T>();
    slot.setUp = true;
    slot.instance = std::move(instance);
  }
  template <class T>
  static void DestroyModel() {
    auto& slot = InstanceRegister<T>();
    slot.setUp = true;
    slot.instance.reset();
  }
  static void ResetForTests() { Slots().clear(); }

 private:
  struct Slot {
    bool setUp = false;
    std::shared_ptr<void> instance;
  };
  static std::unordered_map<std::type_index, Slot>& Slots() {
    static std::unordered_map<std::type_index, Slot> slots;
    return slots;
  }
  // The per-type holder.
  template <class T>
  static Slot& InstanceRegister() {
    return Slots()[std::type_index(typeid(T))];
  }
};

}  // namespace Nubra::Economy
