#include "game/mechanics/zones.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"

namespace Tovaro::Mechanics {

namespace {

// The component a carrier brings in: on the collider's object or below it. Leaving carriers are searched among
// switched-off objects too, since a carrier switched off (or being destroyed) leaves the volume as it goes.
template <class T>
T* FindOnEntry(engine::Collider& other) {
  return other.gameObject().GetComponentInChildren<T>();
}
template <class T>
T* FindOnExit(engine::Collider& other) {
  return other.gameObject().GetComponentInChildren<T>(true);
}

template <class H>
engine::Component* KeyOf(H* holder) {
  return holder;
}

void NotWired(const engine::Component& zone, const char* what) {
  engine::Log::Error("{} on \"{}\" has no {}: carriers are ignored", "Transfer zone", zone.gameObject().name(), what);
}

}  // namespace

// ---- TransportMap ----

bool TransportMap::Contains(const engine::Component* key) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [key](const Entry& e) { return e.raw == key && e.key.Get() == key; });
}

void TransportMap::Add(engine::Component* key, engine::RoutineHandle handle) {
  entries_.push_back({engine::Ref<engine::Component>(key), key, handle});
}

bool TransportMap::Take(const engine::Component* key, engine::RoutineHandle* handle) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->raw == key && it->key.Get() == key) {
      *handle = it->handle;
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

void TransportMap::Prune(engine::Component& host) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->key) {
      ++it;
      continue;
    }
    host.StopRoutine(it->handle);
    it = entries_.erase(it);
  }
}

void TransportMap::Clear(engine::Component& host) {
  for (Entry& e : entries_) host.StopRoutine(e.handle);
  entries_.clear();
}

void TransferZone::OnDisable() {
  // Switched off with its object: the routines have ended and the carriers inside will be seen entering again.
  if (!gameObject().activeInHierarchy()) _transportersMap.Clear(*this);
}

// ---- the shared start and stop ----

namespace {

template <class Z, class Arg>
void StartServing(Z& zone, TransportMap& map, engine::Component* key, Arg* arg) {
  map.Prune(zone);
  if (!key || map.Contains(key)) return;
  engine::RoutineHandle handle = zone.StartRoutine(zone.TransportRoutine(engine::Ref<Arg>(arg)));
  map.Add(key, handle);
}

template <class Z>
void StopServing(Z& zone, TransportMap& map, engine::Component* key) {
  map.Prune(zone);
  engine::RoutineHandle handle;
  if (!key || !map.Take(key, &handle)) return;
  zone.StopRoutine(handle);
}

// Entry to the bag and goods receive zones: a carrier that brings a holder is told (its holder's zone-entry
// callback) and served, once the zone's own holder is wired.
template <class Transporter, class Z, class H>
void EnterReceiveZone(Z& zone, engine::Collider& other, const engine::Ref<H>& into, const char* what) {
  Transporter* transporter = FindOnEntry<Transporter>(other);
  if (!transporter) return;
  auto* holder = transporter->Holder();
  if (!holder) return;
  if (!into) return NotWired(zone, what);
  holder->OnEnterToyReciveZone.Invoke(&zone);
  zone.StartTransport(transporter);
}

// The routine of the bag and goods receive zones: while the carrier holds something, one Transport call when the
// zone allows it (canTransport, and its holder wired) followed by a wait of the zone's kStepSeconds, then a frame;
// an empty carrier is told once and the routine ends. The zone is read at every step (the cashier rewrites
// canTransport each frame); the routine is hosted on the zone, which therefore outlives it.
template <class Z, class Item, class H>
engine::Routine ReceiveWhileAllowed(Z* zone, engine::Ref<ITransporter<Item, H>> transporter,
                                    engine::Ref<H> Z::*into, bool (H::*holds)() const) {
  while (true) {
    ITransporter<Item, H>* t = transporter.Get();
    H* from = t ? t->Holder() : nullptr;
    if (!from) co_return;
    if (!(from->*holds)()) {
      from->OnHolderEmpty.Invoke();
      co_return;
    }
    if (zone->canTransport && (zone->*into)) {
      t->Transport((zone->*into).Get());
      co_await engine::WaitSeconds(Z::kStepSeconds);
    }
    co_await engine::NextFrame();
  }
}

}  // namespace

// ---- BoxHolderReceiveZone ----

void BoxHolderReceiveZone::OnTriggerEnter(engine::Collider& other) {
  BoxTransporter* transporter = FindOnEntry<BoxTransporter>(other);
  if (!transporter) return;
  BoxHolder* holder = transporter->Holder();
  if (!holder) return;
  if (!_boxHolder) return NotWired(*this, "box holder");
  // A carrier of another kind is turned away entirely; an empty-handed one always passes.
  if (holder->boxType != _boxHolder->boxType && holder->boxType != BoxType::None) return;
  holder->OnEnterBoxReciveZone.Invoke(this);
  StartTransport(transporter);
}

void BoxHolderReceiveZone::OnTriggerExit(engine::Collider& other) {
  if (BoxTransporter* transporter = FindOnExit<BoxTransporter>(other)) StopTransporting(transporter);
}

void BoxHolderReceiveZone::StartTransport(BoxTransporter* transporter) {
  if (transporter) StartServing(*this, _transportersMap, KeyOf(transporter->Holder()), transporter);
}

void BoxHolderReceiveZone::StopTransporting(BoxTransporter* transporter) {
  if (transporter) StopServing(*this, _transportersMap, KeyOf(transporter->Holder()));
}

engine::Routine BoxHolderReceiveZone::TransportRoutine(engine::Ref<BoxTransporter> transporter) {
  while (true) {
    BoxTransporter* t = transporter.Get();
    BoxHolder* from = t ? t->Holder() : nullptr;
    if (!from || !_boxHolder) co_return;
    if (!from->HasBox()) {
      from->OnHolderEmpty.Invoke();
      co_return;
    }
    // A full stand refuses inside Transport; the carrier keeps trying until it is empty or leaves.
    t->Transport(_boxHolder.Get());
    co_await engine::WaitSeconds(kStepSeconds);
  }
}

// ---- BoxHolderZoneSend ----

void BoxHolderZoneSend::OnTriggerEnter(engine::Collider& other) {
  BoxHolder* target = FindOnEntry<BoxHolder>(other);
  if (!target) return;
  if (!_boxHolder || !_transporter) return NotWired(*this, "shelf");
  if (target->boxType != _boxHolder->boxType && target->boxType != BoxType::None) return;
  // An empty-handed carrier takes on the shelf's kind at once, before any box arrives.
  target->boxType = _boxHolder->boxType;
  target->OnEnterBoxSendZone.Invoke(this);
  StartTransport(target);
}

void BoxHolderZoneSend::OnTriggerExit(engine::Collider& other) {
  BoxHolder* target = FindOnExit<BoxHolder>(other);
  if (!target) return;
  StopTransporting(target);
  // The kind was taken on entry, before any box came. Only a pop that empties the stack gives it back, so a
  // carrier walking off with nothing would be turned away by every shelf of another kind for good.
  if (!target->HasBox()) target->boxType = BoxType::None;
}

void BoxHolderZoneSend::StartTransport(BoxHolder* targetBoxHolder) {
  StartServing(*this, _transportersMap, KeyOf(targetBoxHolder), targetBoxHolder);
}

void BoxHolderZoneSend::StopTransporting(BoxHolder* targetBoxHolder) {
  StopServing(*this, _transportersMap, KeyOf(targetBoxHolder));
}

engine::Routine BoxHolderZoneSend::TransportRoutine(engine::Ref<BoxHolder> targetBoxHolder) {
  while (true) {
    BoxHolder* target = targetBoxHolder.Get();
    if (!target) co_return;
    if (target->ReachMaxBox()) {
      target->OnReachMaximumCapacity.Invoke();
      co_return;
    }
    co_await engine::WaitSeconds(kStepSeconds);
    // An empty shelf refuses inside Transport; the carrier keeps waiting for boxes.
    BoxTransporter* sender = _transporter.Get();
    target = targetBoxHolder.Get();
    if (!sender || !target) co_return;
    sender->Transport(target);
  }
}

// ---- ToyHolderZoneSend ----

void ToyHolderZoneSend::OnTriggerEnter(engine::Collider& other) {
  ToyHolder* target = FindOnEntry<ToyHolder>(other);
  if (!target) return;
  ToyTransporter* sender = _transporter.Get();
  ToyHolder* stock = sender ? sender->Holder() : nullptr;
  if (!stock) return NotWired(*this, "stand");
  target->boxType = stock->boxType;
  target->OnEnterToySendZone.Invoke(this);
  StartTransport(target);
}

void ToyHolderZoneSend::OnTriggerExit(engine::Collider& other) {
  if (ToyHolder* target = FindOnExit<ToyHolder>(other)) StopTransporting(target);
}

void ToyHolderZoneSend::StartTransport(ToyHolder* targetHolder) {
  StartServing(*this, _transportersMap, KeyOf(targetHolder), targetHolder);
}

void ToyHolderZoneSend::StopTransporting(ToyHolder* targetHolder) { StopServing(*this, _transportersMap, KeyOf(targetHolder)); }

engine::Routine ToyHolderZoneSend::TransportRoutine(engine::Ref<ToyHolder> targetHolder) {
  co_await engine::WaitSeconds(kFirstWaitSeconds);
  while (true) {
    ToyHolder* target = targetHolder.Get();
    if (!target) co_return;
    if (target->ReachMaxToy()) {
      target->OnReachMaximumCapacity.Invoke();
      co_return;
    }
    co_await engine::WaitSeconds(kStepSeconds);
    ToyTransporter* sender = _transporter.Get();
    target = targetHolder.Get();
    if (!sender || !target) co_return;
    sender->Transport(target);
  }
}

// ---- BagHolderReceiveZone ----

void BagHolderReceiveZone::OnTriggerEnter(engine::Collider& other) {
  EnterReceiveZone<BagTransporter>(*this, other, _bagHolder, "bag holder");
}

void BagHolderReceiveZone::OnTriggerExit(engine::Collider& other) {
  if (BagTransporter* transporter = FindOnExit<BagTransporter>(other)) StopTransporting(transporter);
}

void BagHolderReceiveZone::StartTransport(BagTransporter* transporter) {
  if (transporter) StartServing(*this, _transportersMap, KeyOf(transporter->Holder()), transporter);
}

void BagHolderReceiveZone::StopTransporting(BagTransporter* transporter) {
  if (transporter) StopServing(*this, _transportersMap, KeyOf(transporter->Holder()));
}

engine::Routine BagHolderReceiveZone::TransportRoutine(engine::Ref<BagTransporter> transporter) {
  return ReceiveWhileAllowed(this, std::move(transporter), &BagHolderReceiveZone::_bagHolder, &BagHolder::HasBag);
}

// ---- ToyHolderReceiveZone ----

void ToyHolderReceiveZone::OnTriggerEnter(engine::Collider& other) {
  EnterReceiveZone<ToyTransporter>(*this, other, _toyHolder, "toy holder");
}

void ToyHolderReceiveZone::OnTriggerExit(engine::Collider& other) {
  if (ToyTransporter* transporter = FindOnExit<ToyTransporter>(other)) StopTransporting(transporter);
}

void ToyHolderReceiveZone::StartTransport(ToyTransporter* transporter) {
  if (transporter) StartServing(*this, _transportersMap, KeyOf(transporter->Holder()), transporter);
}

void ToyHolderReceiveZone::StopTransporting(ToyTransporter* transporter) {
  if (transporter) StopServing(*this, _transportersMap, KeyOf(transporter->Holder()));
}

engine::Routine ToyHolderReceiveZone::TransportRoutine(engine::Ref<ToyTransporter> transporter) {
  return ReceiveWhileAllowed(this, std::move(transporter), &ToyHolderReceiveZone::_toyHolder, &ToyHolder::HasToy);
}

}  // namespace Tovaro::Mechanics
