#pragma once
// The small contracts shared by items, holders, carriers and stations.
//
// A carrier (ITransporter<T, H>) is whatever moves items of kind T out of its own holder of kind H: the player,
// workers, generators and shelves move boxes, stands move goods, customers bags, the cashier tokens. Transfer zones
// decide when a carrier hands one over; Transport decides whether it can, moves the item and schedules the
// hand-over's gameplay event.
#include <string>

#include "game/economy/economy.h"

namespace Tovaro::Mechanics {

// Told when a carrier starts and ends moving the item. ITransportable<> is the plain contract; ITransportable<T>
// adds the item's renderer of kind T.
template <class T = void>
class ITransportable;

template <>
class ITransportable<void> {
 public:
  virtual ~ITransportable() = default;
  virtual void OnTransportStart() = 0;
  virtual void OnTransportFinish() = 0;
};

template <class T>
class ITransportable : public ITransportable<void> {
 public:
  // The item's own renderer (null when it has none).
  virtual T* Renderer() = 0;
};

// A pile that items of kind T are pushed onto and popped from.
template <class T>
class ITransportableHolder {
 public:
  virtual ~ITransportableHolder() = default;
  virtual void Push(T* bag) = 0;
  // The last item, or null when the holder is empty.
  virtual T* Pop() = 0;
};

template <class T, class H>
class ITransporter {
 public:
  virtual ~ITransporter() = default;
  // The carrier's own holder.
  virtual H* Holder() = 0;
  // Hands one item of kind T over to `holder`, when the carrier's rules allow it.
  virtual void Transport(H* holder) = 0;
};

class IUnlockable {
 public:
  virtual ~IUnlockable() = default;
  virtual bool IsUnlocked() const = 0;
  virtual void CheckItemIsUnlocked() = 0;
  virtual void OnUnlockingItem(Nubra::Economy::Economy::Result result, const std::string& status) = 0;
};

// Markers, found by component lookup: upgrade zones recognise the player by IUpgradable; ICashier is whoever can
// work a cashier counter (the player, a cashier worker).
class IUpgradable {
 public:
  virtual ~IUpgradable() = default;
};

class ICashier {
 public:
  virtual ~ICashier() = default;
};

}  // namespace Tovaro::Mechanics
