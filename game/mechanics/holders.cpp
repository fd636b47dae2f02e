/*
 * Stacks of boxes, goods, bags and tokens that give back the last item first. Pushing an item
 * appends it to the holder's list and then places it by the new count n, which starts at 1, so the
 * append has to come before the placement. Popping removes the entry but leaves the object where
 * it is, still a child of the holder, for the caller to move or destroy. The lists hold Refs, so
 * an object destroyed elsewhere leaves a dead entry behind, which the pops trim from the end.
 * Helpers in the unnamed namespace carry the rules that the holders share.
 */
#include "game/mechanics/holders.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "game/core/factories.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/organizers.h"

namespace Tovaro::Mechanics {

namespace {

using Model::MarketModel;
using Utility::TemplateMeasure;

constexpr float kPopDestroyDelay = 0.5f;  // seconds a popped-and-destroyed item stays before it goes

MarketModel* Market() { return Core::Simulation::GetModel<MarketModel>(); }

// The box template's measure: the size reference of boxes (and of straight stands' goods).
TemplateMeasure BoxTemplate() {
  MarketModel* m = Market();
  if (!m || !m->boxFactory) {
    engine::Log::Error("MarketModel.boxFactory is not set: items are stacked without spacing");
    return {};
  }
  return Utility::MeasureTemplate(m->boxFactory->box);
}

// The toy template's measure: the pop-in scale of every good, and the size reference of cross stands.
TemplateMeasure ToyTemplate() {
  MarketModel* m = Market();
  if (!m || !m->toyFactory) {
    engine::Log::Error("MarketModel.toyFactory is not set: goods are stacked without spacing");
    return {};
  }
  return Utility::MeasureTemplate(m->toyFactory->toy);
}

// The anchor of slot 0; a holder without one anchors on itself (and keeps that).
engine::Transform& Anchor(engine::Ref<engine::SceneObject>& anchor, engine::Component& holder) {
  if (!anchor) anchor = engine::Ref<engine::SceneObject>(&holder.gameObject());
  return anchor->transform();
}

// For the debug lines that name a holder by its parent object (its own name when it has none).
const std::string& ParentName(const engine::Component& c) {
  const engine::Transform* p = c.transform().parent();
  return p ? p->gameObject().name() : c.gameObject().name();
}

// Drops items destroyed behind the holder's back from the end of the list, so that Pop never hands out a dead item.
template <class T>
void TrimDead(std::vector<engine::Ref<T>>& items) {
  while (!items.empty() && !items.back()) items.pop_back();
}

// Running tweens are stopped before the holder takes the item over; one still in flight would go
// on changing the transform while the holder places it.
template <class T>
void Adopt(T& item, engine::Component& holder) {
  engine::Tweens::Kill(item.transform(), false);
  item.transform().SetParent(&holder.transform(), true);
}

// The shared pop of the box, goods and bag holders, up to the item's removal.
template <class T>
T* PopLast(std::vector<engine::Ref<T>>& items, Callback& onHolderEmpty) {
  // Only dead entries at the end are dropped. One further down stays in the list, and in its size,
  // until the items above it are popped.
  TrimDead(items);
  if (items.empty()) {
    // Marks an attempt on an empty holder, not the removal of the last item. With one item held,
    // the first Pop ends in onEndPop and the second comes here.
    onHolderEmpty.Invoke();
    return nullptr;
  }
  T* item = items.back().Get();
  items.pop_back();
  return item;
}

// Expects the count after the removal, so it fires when the last item has just left. Without a
// listener nothing is logged either.
void EndPopIfEmpty(size_t count, Callback& onEndPop) {
  if (count == 0 && !onEndPop.Empty()) {
    engine::Log::Info("OnEndPop");
    onEndPop.Invoke();
  }
}

// The item must already be off its list: the holder stops counting it at once, while the object
// lives on for the delay. A null item, as an empty Pop returns, gives false.
template <class T>
bool PopAndDestroyLater(T* item, float delay) {
  if (!item) return false;
  item->world().Destroy(&item->gameObject(), delay);
  return true;
}

// The PopDestroy of the box, goods and bag holders: the top item goes after kPopDestroyDelay (it is still seen
// leaving); an empty holder says so through its OnHolderEmpty instead and reports false.
template <class H, class T>
bool PopDestroyTop(H& holder, std::vector<engine::Ref<T>>& items) {
  TrimDead(items);
  if (items.empty()) {
    holder.OnHolderEmpty.Invoke();
    // Leaving here keeps Pop from running on the empty list, where it would fire OnHolderEmpty a
    // second time.
    return false;
  }
  return PopAndDestroyLater(holder.Pop(), kPopDestroyDelay);
}

// Full as soon as either the real count or the fake one reaches the capacity: with capacity 5, 3
// items and a fake count of 5 are full. The size is made signed before the comparison, since a
// negative capacity would otherwise turn into a huge unsigned number.
bool IsFull(bool unlimited, size_t count, int32_t fake, int32_t capacity) {
  return !unlimited && (int64_t(count) >= capacity || fake >= capacity);
}

}  // namespace

// ---- BoxHolder ----

bool BoxHolder::HasBox() const { return !boxHolderModel.boxes.empty(); }

bool BoxHolder::ReachMaxBox() const {
  return IsFull(_isUnlimitCapacity, boxHolderModel.boxes.size(), FakeListCount, capacity);
}

// OnPushBox fires before the box is listed, so its listeners still see the old count; OnStartPush
// fires after, when the list holds exactly one. The capacity is not checked here: a caller that
// cares asks ReachMaxBox first.
void BoxHolder::Push(BoxInstance* box) {
  if (!box) return;
  engine::Transform& anchor = Anchor(boxHolderModel.firstItemPosition, *this);
  OnPushBox.Invoke();
  auto& boxes = boxHolderModel.boxes;
  boxes.emplace_back(box);
  const int32_t n = int32_t(boxes.size());
  if (n == 1) OnStartPush.Invoke();
  Adopt(*box, *this);
  // Spacing and final scale come from the factory's template, not from this box, so the scale it
  // arrives with has no influence. Organizer indices start at 0, hence n - 1 for the n-th box.
  const TemplateMeasure ref = BoxTemplate();
  glm::vec3 target = anchor.position();
  if (boxHolderModel.organizer)
    target = boxHolderModel.organizer->Get3DGridPositionAtIndex(ref.bounds, anchor.position(), n - 1);
  else
    engine::Log::Error("BoxHolder on \"{}\" has no organizer: boxes pile at its anchor", gameObject().name());
  box->gameObject().SetName(fmt::format("Box {}", n));
  ObjectStackJuicy::Creat(box->transform(), target, ref.scale);
}

BoxInstance* BoxHolder::Pop() {
  BoxInstance* box = PopLast(boxHolderModel.boxes, OnHolderEmpty);
  if (!box) return nullptr;
  EndPopIfEmpty(boxHolderModel.boxes.size(), OnEndPop);
  return box;
}

bool BoxHolder::PopDestroy() { return PopDestroyTop(*this, boxHolderModel.boxes); }

// Removes the top box without the delay of PopDestroy. On an empty holder Pop fires OnHolderEmpty
// and returns null, which is ignored here.
void BoxHolder::Destroy() { PopAndDestroyLater(Pop(), 0.0f); }

// The fake count moves only with these two actions. Push and Pop do not invoke them, so it can
// differ from the number of boxes in the list.
void BoxHolder::OnEnable() {
  pushSubscription_ = pushAction.Subscribe([this] { ++FakeListCount; });
  popSubscription_ = popAction.Subscribe([this] { --FakeListCount; });
}

// Counting stops while the holder is disabled. The count itself is kept and goes on from the same
// value after the next OnEnable.
void BoxHolder::OnDisable() {
  pushSubscription_.Reset();
  popSubscription_.Reset();
}

// ---- ToyHolder ----

bool ToyHolder::HasToy() const { return !_toyHolderModel.toys.empty(); }

bool ToyHolder::ReachMaxToy() const {
  return IsFull(_isUnlimitCapacity, _toyHolderModel.toys.size(), FakeListCount, capacity);
}

// Restarts GetPos at the first slot. Goods already placed are not moved; the new type applies to
// positions computed from now on.
void ToyHolder::Initialized(StandType type) {
  standType = type;
  posCounter = 0;
}

// Computes where the n-th good belongs, n counting from 1, without moving anything. zArm reports a
// good on the second arm of a cross, which SetPosition has to turn. Being const, it cannot store a
// default anchor, so it falls back on the holder's own transform for that call.
glm::vec3 ToyHolder::SlotPosition(int32_t n, bool* zArm) const {
  *zArm = false;
  const auto& m = _toyHolderModel;
  engine::Transform& anchor = m.firstItemPosition ? m.firstItemPosition->transform() : transform();
  auto missing = [&](const char* which) {
    engine::Log::Error("ToyHolder on \"{}\" has no {}: goods are placed at its anchor", gameObject().name(), which);
    return anchor.position();
  };
  switch (standType) {
    case StandType::Circle: {
      if (!m.organizerXMode) return missing("organizerXMode");
      const glm::vec3 a = anchor.position();
      const glm::vec3 here = transform().position();
      // The ring is centred on the holder but lies at the anchor's height, so the radius is purely
      // horizontal: a holder at (0, 0, 0) and an anchor at (3, 1, 4) give the centre (0, 1, 0) and
      // radius 5.
      const glm::vec3 centre(here.x, a.y, here.z);
      const float radius = glm::length(glm::vec2(a.x - centre.x, a.z - centre.z));
      // A top ring index of 0 would divide by zero: it leaves one ring of every item at the same angle instead.
      const int32_t perRing = Utility::detail::Div(capacity, m.organizerXMode->_page);
      // The angle between neighbours in whole degrees: a capacity of 12 over a divisor of 2 gives
      // 6 per ring, 60 degrees apart.
      const int32_t step = Utility::detail::Div(360, perRing);
      return m.organizerXMode->GetGridPositionAtIndex(centre, n - 1, anchor, radius, float(step), perRing);
    }
    case StandType::Cross: {
      // Goods alternate between the arms, and each pair shares an index: n = 1, 2, 3, 4 become x
      // 0, z 0, x 1, z 1. Without a second anchor both arms start from the first.
      const bool odd = (n % 2) != 0;
      const auto& org = odd ? m.organizerXMode : m.organizerZMode;
      if (!org) return missing(odd ? "organizerXMode" : "organizerZMode");
      *zArm = !odd;
      engine::Transform& armAnchor =
          odd ? anchor : (m.secendItemPosition ? m.secendItemPosition->transform() : anchor);
      return org->Get3DGridPositionAtIndexUp(ToyTemplate().bounds, armAnchor, (n - 1) / 2);
    }
    case StandType::StraightZMode:
      if (!m.organizerZMode) return missing("organizerZMode");
      return m.organizerZMode->Get3DGridPositionAtIndexUp(BoxTemplate().bounds, anchor, n - 1);
    case StandType::StraightXMode:
      if (!m.organizerXMode) return missing("organizerXMode");
      return m.organizerXMode->Get3DGridPositionAtIndexUp(BoxTemplate().bounds, anchor, n - 1);
  }
  return anchor.position();
}

// Hands out slots in turn, regardless of how many goods are held. With capacity 3, successive
// calls use n = 1, 2, 3 and then 1 again.
glm::vec3 ToyHolder::GetPos() {
  Anchor(_toyHolderModel.firstItemPosition, *this);
  bool zArm = false;
  const glm::vec3 p = SlotPosition(posCounter + 1, &zArm);
  posCounter = (posCounter + 1 >= capacity) ? 0 : posCounter + 1;
  return p;
}

void ToyHolder::Push(ShopItemInstance* item) {
  if (!item || !_canPush) return;
  Anchor(_toyHolderModel.firstItemPosition, *this);
  OnPushToy.Invoke();
  auto& toys = _toyHolderModel.toys;
  // Listed before SetPosition, which reads the slot from the list's size; in the other order the
  // first good would be placed as n = 0.
  toys.emplace_back(item);
  engine::Log::Info("{} pushToy", ParentName(*this));
  const int32_t n = int32_t(toys.size());
  if (n == 1) OnStartPush.Invoke();
  Adopt(*item, *this);
  SetPosition(item);
  item->gameObject().SetName(fmt::format("Toy {}", n));
}

void ToyHolder::SetPosition(ShopItemInstance* item) {
  if (!item) return;
  Anchor(_toyHolderModel.firstItemPosition, *this);
  // The slot is that of the last listed good, whichever item is passed, so the item should be the
  // one just pushed.
  const int32_t n = int32_t(_toyHolderModel.toys.size());
  bool zArm = false;
  const glm::vec3 target = SlotPosition(n, &zArm);
  const glm::vec3 scale = ToyTemplate().scale;
  engine::Transform& t = item->transform();
  // Goods on the z arm get a quarter turn about y and keep their other two angles. The angles are
  // relative to the holder, which Push has already made the parent.
  if (zArm) {
    const glm::vec3 e = t.localEulerAngles();
    t.SetLocalEulerAngles({e.x, -90.0f, e.z});
  }
  // Sets the position at once and animates only the scale, so the facing below can be worked out
  // from the final place.
  ObjectStackJuicy::Creat(t, target, scale);
  if (standType == StandType::Circle) {
    // Face the stand's centre, level.
    glm::vec3 toCentre = transform().position() - t.position();
    toCentre.y = 0.0f;
    // A good directly above or below the centre has no level direction; normalizing a zero vector
    // would give NaN, so its rotation is left alone.
    if (glm::dot(toCentre, toCentre) > 1e-12f) t.SetRotation(engine::LookRotation(glm::normalize(toCentre)));
  } else if (standType == StandType::StraightZMode) {
    t.SetRotation(engine::LookRotation(transform().forward()));
  }
}

ShopItemInstance* ToyHolder::Pop() {
  ShopItemInstance* item = PopLast(_toyHolderModel.toys, OnHolderEmpty);
  if (!item) return nullptr;
  engine::Log::Info("{} popToy", ParentName(*this));
  EndPopIfEmpty(_toyHolderModel.toys.size(), OnEndPop);
  return item;
}

bool ToyHolder::PopDestroy() { return PopDestroyTop(*this, _toyHolderModel.toys); }

void ToyHolder::OnEnable() {
  pushSubscription_ = pushAction.Subscribe([this] { ++FakeListCount; });
  popSubscription_ = popAction.Subscribe([this] { --FakeListCount; });
}

void ToyHolder::OnDisable() {
  pushSubscription_.Reset();
  popSubscription_.Reset();
}

// ---- BagHolder ----

bool BagHolder::HasBag() const { return !_bagHolderModel.bags.empty(); }

bool BagHolder::ReachMaxToy() const {
  return IsFull(_isUnlimitCapacity, _bagHolderModel.bags.size(), FakeListCount, capacity);
}

void BagHolder::Push(BagInstance* bag) {
  if (!bag) return;
  engine::Log::Info(bag->gameObject().name());
  engine::Transform& first = Anchor(_bagHolderModel.firstItemPosition, *this);
  // Unlike boxes and goods, a bag is refused here when the holder is full, before any callback. An
  // accepted one also makes the holder invoke pushAction itself.
  if (ReachMaxToy()) return;
  OnPushToy.Invoke();
  engine::Log::Info(bag->gameObject().name());
  auto& bags = _bagHolderModel.bags;
  bags.emplace_back(bag);
  pushAction.Invoke();
  const int32_t n = int32_t(bags.size());
  if (n == 1) OnStartPush.Invoke();
  Adopt(*bag, *this);
  // Bags fan out in pairs around the first: n = 1 gives k = 0, n = 2 and 3 give k = 1, n = 4 and 5
  // give k = 2. Even bags add and odd ones subtract, so the offsets run 0, +1, -1, +2, -2 steps.
  const int32_t k = n / 2;
  const glm::vec3 e = transform().localEulerAngles();
  // The holder's Euler numbers (degrees as stored) are taken as radians, so each pair fans out by kBagFanStep rad.
  const bool odd = (n % 2) != 0;
  engine::Transform& slot =
      odd ? first : (_bagHolderModel.secendItemPosition ? _bagHolderModel.secendItemPosition->transform() : first);
  const float z = odd ? e.z - kBagFanStep * float(k) : e.z + kBagFanStep * float(k);
  bag->transform().SetLocalPosition(slot.localPosition());
  bag->transform().SetLocalRotation(engine::EulerToQuat(glm::degrees(glm::vec3(e.x, e.y, z))));
  bag->gameObject().SetName(fmt::format("Bag {}", n));
  const engine::Transform* parent = bag->transform().parent();
  engine::Log::Info(parent ? parent->gameObject().name() : std::string());
}

// Adds a new, inactive bag to the list and does nothing else: no capacity check, callback,
// parenting or placement. The bag counts for HasBag, and Pop hands it out still inactive.
void BagHolder::Push() {
  MarketModel* m = Market();
  if (!m || !m->bagFactory) {
    engine::Log::Error("MarketModel.bagFactory is not set: no bag is made");
    return;
  }
  BagInstance* bag = m->bagFactory->Create();
  if (!bag) return;
  bag->gameObject().SetActive(false);
  _bagHolderModel.bags.emplace_back(bag);
}

BagInstance* BagHolder::Pop() {
  BagInstance* bag = PopLast(_bagHolderModel.bags, OnHolderEmpty);
  if (!bag) return nullptr;
  engine::Log::Info("{} popBag", ParentName(*this));
  // Fired after the bag has left the list and before a possible OnEndPop, so listeners already see
  // the reduced count.
  popAction.Invoke();
  EndPopIfEmpty(_bagHolderModel.bags.size(), OnEndPop);
  return bag;
}

bool BagHolder::PopDestroy() { return PopDestroyTop(*this, _bagHolderModel.bags); }

// ---- TokenHolder ----

bool TokenHolder::HasToken() const { return !_tokenHolderModel.tokens.empty(); }

// Index 0 is the oldest token. Null can mean an index out of range or a listed token that has
// since been destroyed.
TokenInstance* TokenHolder::Item(int32_t index) const {
  const auto& tokens = _tokenHolderModel.tokens;
  if (index < 0 || size_t(index) >= tokens.size()) return nullptr;
  return tokens[size_t(index)].Get();
}

bool TokenHolder::Contains(const TokenInstance* token) const {
  // Null has to be ruled out first, because a dead entry also yields null and would match it.
  if (!token) return false;
  for (const auto& t : _tokenHolderModel.tokens)
    if (t.Get() == token) return true;
  return false;
}

void TokenHolder::Destroy(TokenInstance* token) {
  if (!Contains(token)) return;
  // The token may sit anywhere in the list, and every entry for it goes, so one pushed twice
  // leaves nothing behind. The others keep their positions.
  std::erase_if(_tokenHolderModel.tokens, [token](const engine::Ref<TokenInstance>& t) { return t.Get() == token; });
  token->world().Destroy(&token->gameObject());
}

void TokenHolder::Push(TokenInstance* token) {
  if (!token) return;
  engine::Transform& anchor = Anchor(_tokenHolderModel.firstItemPosition, *this);
  auto& tokens = _tokenHolderModel.tokens;
  tokens.emplace_back(token);
  const int32_t n = int32_t(tokens.size());
  token->transform().SetParent(&transform(), true);
  // Tokens are spaced by the bounds of their own renderer rather than by a factory template; one
  // without a renderer passes default bounds to the organizer.
  engine::Bounds size;
  if (engine::MeshRenderer* r = token->Renderer()) size = r->bounds();
  glm::vec3 target = anchor.position();
  if (_tokenHolderModel.organizer)
    target = _tokenHolderModel.organizer->Get3DGridPositionAtIndex(size, anchor.position(), n - 1);
  else
    engine::Log::Error("TokenHolder on \"{}\" has no organizer: tokens pile at its anchor", gameObject().name());
  token->transform().SetPosition(target);
  token->gameObject().SetName(fmt::format("token {}", n));
}

TokenInstance* TokenHolder::Pop() {
  auto& tokens = _tokenHolderModel.tokens;
  TrimDead(tokens);
  if (tokens.empty()) {
    engine::Log::Error("There is no token to transport");
    return nullptr;
  }
  TokenInstance* token = tokens.back().Get();
  tokens.pop_back();
  return token;
}

bool TokenHolder::PopDestroy() {
  TrimDead(_tokenHolderModel.tokens);
  // Tested before Pop, which logs an error on an empty holder; here being empty is an ordinary
  // false.
  if (_tokenHolderModel.tokens.empty()) return false;
  return PopAndDestroyLater(Pop(), 0.0f);
}

int32_t TokenHolder::GetFullRawAmount() const {
  return _tokenHolderModel.organizer ? _tokenHolderModel.organizer->FullRawAmount() : 0;
}

// Strictly more than one full raw: with an amount of 6, six tokens give false and seven give true.
// Without an organizer the amount is 0, so a single token is enough.
bool TokenHolder::OneRawStacked() const { return TokensCount() > GetFullRawAmount(); }

// ---- ObjectStackJuicy ----

void ObjectStackJuicy::Creat(engine::Transform& stackObject, const glm::vec3& targetPos, const glm::vec3& scl) {
  // Shrunk to nothing before the move, so that the object grows in at its target instead of
  // appearing there at full size.
  stackObject.SetLocalScale(glm::vec3(0.0f));
  stackObject.SetPosition(targetPos);
  engine::Tweens::Scale(stackObject, scl, kPopInSeconds);
}

void ObjectStackJuicy::StackAndHide(engine::Transform& stackObject, const glm::vec3& targetPos,
                                    std::function<void()> onComplete) {
  // The jump ends later, when the object may already be gone, so the callback keeps a Ref instead
  // of the reference it was given.
  engine::Ref<engine::SceneObject> object(&stackObject.gameObject());
  engine::Tweens::Jump(stackObject, targetPos, kJumpHeight, 1, kJumpSeconds)
      .OnComplete([object, onComplete = std::move(onComplete)] {
        // Runs before the destruction, so the callback can still use the object. The Ref is
        // resolved only afterwards, in case the callback destroyed it.
        if (onComplete) onComplete();
        if (engine::SceneObject* o = object.Get()) o->world().Destroy(o);
      });
}

}  // namespace Tovaro::Mechanics
