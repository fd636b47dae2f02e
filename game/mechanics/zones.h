#pragma once
// Trigger zones. `Zone` is the base of every trigger-zone component (the transfer zones here, the shop zone, the
// cashier and money zones, the unlock and upgrade zones); it hears colliders entering and leaving its volume.
//
// Transfer zones sit at stations. When a carrier walks in, the zone tells the carrier's holder (its zone-entry
// callback, with the zone) and starts a routine that calls the sending side's Transport at the zone's pace; when
// the carrier walks out the routine stops. A zone never moves an item itself: each transfer is one synchronous
// Transport call, so stopping between two steps never leaves one half done.
//
// One routine per carrier, keyed by the carrier's holder (receive zones) or the entering holder (send zones):
//   Idle --enter, passes the checks--> Serving --routine ends by itself--> Finished
//   Serving or Finished --carrier leaves--> Idle (routine stopped, entry removed)
// A Finished carrier is not served again until it leaves and comes back, whatever happens to its holder meanwhile;
// the entry callback still fires on every accepted entry. Entries of carriers destroyed while inside are dropped
// (their routines stopped) the next time the zone is entered or left, and a zone switched off with its object
// forgets every entry, so that carriers standing in it are served again once it is back and they re-enter.
//
// Pace (the game's throughput):
//   BoxHolderReceiveZone    one box every 0.2 s, the first in the frame of entry
//   BoxHolderZoneSend       one box every 0.2 s, the first 0.2 s after entry
//   ToyHolderZoneSend       one item every 0.2 s, the first 3.2 s after entry
//   Bag/ToyHolderReceiveZone at most one call every two frames (a 0.001 s wait, then a frame), from entry on
//
// Owners wire the zones when they initialise (the stand, the shelf, the cashier); a zone without its holder or
// sender logs an error and ignores carriers.
#include <vector>

#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/interfaces.h"

namespace engine {
class Collider;
}

namespace Tovaro::Mechanics {

class Table;

class Zone : public engine::Component {
 public:
  void OnTriggerEnter(engine::Collider& other) override = 0;
  void OnTriggerExit(engine::Collider& other) override = 0;
};

using BoxTransporter = ITransporter<BoxInstance, BoxHolder>;
using ToyTransporter = ITransporter<ShopItemInstance, ToyHolder>;
using BagTransporter = ITransporter<BagInstance, BagHolder>;

// The routines a zone runs, one per key (a holder component). Keys are held by handle: an entry whose key is gone
// is dropped, and its routine stopped, by Prune.
class TransportMap {
 public:
  bool Contains(const engine::Component* key) const;
  void Add(engine::Component* key, engine::RoutineHandle handle);
  // The entry's handle, removed from the map; an empty handle when there was none (or its routine had finished).
  bool Take(const engine::Component* key, engine::RoutineHandle* handle);
  void Prune(engine::Component& host);
  void Clear(engine::Component& host);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    engine::Ref<engine::Component> key;
    const engine::Component* raw;
    engine::RoutineHandle handle;
  };
  std::vector<Entry> entries_;
};

// The shared part of the six transfer zones: forgetting entries when switched off with the object.
class TransferZone : public Zone {
 public:
  void OnDisable() override;
  // Carriers being served or finished (for tools and tests).
  size_t ServedCount() const { return _transportersMap.size(); }

 protected:
  TransportMap _transportersMap;
};

// Boxes from a carrier (the player, a worker) into a stand's box holder.
class BoxHolderReceiveZone : public TransferZone {
 public:
  static constexpr float kStepSeconds = 0.2f;  // between two boxes

  engine::Ref<BoxHolder> _boxHolder;  // set by the owning stand when it initialises
  void SetBoxHolder(BoxHolder* boxHolder) { _boxHolder = boxHolder; }

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void StartTransport(BoxTransporter* transporter);
  void StopTransporting(BoxTransporter* transporter);
  engine::Routine TransportRoutine(engine::Ref<BoxTransporter> transporter);
};

// Boxes from a box shelf into the box holder of whoever walks in. An empty-handed carrier takes the shelf's kind on
// entry and gives it back (None) when it leaves still empty-handed.
class BoxHolderZoneSend : public TransferZone {
 public:
  static constexpr float kStepSeconds = 0.2f;  // before each box, the first included

  engine::Ref<BoxHolder> _boxHolder;               // the sending station's holder (the kind check)
  engine::Ref<BoxTransporter> _transporter;        // the sending station
  void SetTransporter(BoxTransporter* table, BoxHolder* boxHolder) {
    _transporter = table;
    _boxHolder = boxHolder;
  }

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void StartTransport(BoxHolder* targetBoxHolder);
  void StopTransporting(BoxHolder* targetBoxHolder);
  engine::Routine TransportRoutine(engine::Ref<BoxHolder> targetBoxHolder);
};

// Goods from a stand into the toy holder of whoever walks in (customers).
class ToyHolderZoneSend : public TransferZone {
 public:
  static constexpr float kFirstWaitSeconds = 3.0f;  // before anything moves
  static constexpr float kStepSeconds = 0.2f;       // before each item

  engine::Ref<ToyTransporter> _transporter;  // the sending stand
  void SetTransporter(ToyTransporter* toyHolder) { _transporter = toyHolder; }

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void StartTransport(ToyHolder* targetHolder);
  void StopTransporting(ToyHolder* targetHolder);
  engine::Routine TransportRoutine(engine::Ref<ToyHolder> targetHolder);
};

// Bags from a customer into the cashier's bag holder, while canTransport is set.
class BagHolderReceiveZone : public TransferZone {
 public:
  static constexpr float kStepSeconds = 0.001f;  // after a call, before the extra frame

  engine::Ref<BagHolder> _bagHolder;  // the cashier's, set when it initialises
  bool canTransport = false;          // rewritten every frame by the cashier
  void SetPaperHolder(BagHolder* table) { _bagHolder = table; }

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void StartTransport(BagTransporter* transporter);
  void StopTransporting(BagTransporter* transporter);
  engine::Routine TransportRoutine(engine::Ref<BagTransporter> transporter);
};

// Goods from a carrier into a toy holder, while canTransport is set. Both are level values.
class ToyHolderReceiveZone : public TransferZone {
 public:
  static constexpr float kStepSeconds = 0.001f;

  engine::Ref<ToyHolder> _toyHolder;
  bool canTransport = false;
  void SetPaperHolder(ToyHolder* table) { _toyHolder = table; }

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void StartTransport(ToyTransporter* transporter);
  void StopTransporting(ToyTransporter* transporter);
  engine::Routine TransportRoutine(engine::Ref<ToyTransporter> transporter);
};

}  // namespace Tovaro::Mechanics
