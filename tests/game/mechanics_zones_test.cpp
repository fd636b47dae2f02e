// Transfer zones: who is served, when, at what pace, and the per-carrier lifecycle, with carriers walking in and out
// of trigger volumes in the physics world.
#include <gtest/gtest.h>

#include <vector>

#include "game/mechanics/zones.h"
#include "mechanics_fixture.h"

namespace {

using namespace mechanics_testing;
using M::BoxType;

// The checks below treat 0.2 s as 12 of these steps. A wait can only end on a frame boundary, so
// pace checks allow one step of lateness.
constexpr float kFrame = testing_support::WorldRig::kDt;
// Outside every trigger volume in these tests: the zones are 2 units wide and the nearest
// coordinates used are z = 0 and z = -10, so a carrier here touches none of them.
const glm::vec3 kAway(30.0f, 0.0f, 30.0f);

// A carrier of boxes (the player or a worker, for the zone): hands one box over per call when the target has room,
// with the hand-over notices, and records when it was asked.
class BoxCarrier : public engine::Component, public M::ITransporter<M::BoxInstance, M::BoxHolder> {
 public:
  engine::Ref<M::BoxHolder> holder;
  std::vector<float> calls;
  M::BoxHolder* Holder() override { return holder.Get(); }
  void Transport(M::BoxHolder* to) override {
    // The time is noted before the refusal check, so a refused call counts as a call too. The
    // full-stand test relies on this to see that the zone keeps asking.
    calls.push_back(float(world().clock().time));
    if (to->ReachMaxBox() || !holder->HasBox()) return;
    to->Push(holder->Pop());
    // Both notices follow the move, so listeners on either side see the counts after the
    // hand-over.
    holder->popAction.Invoke();
    to->pushAction.Invoke();
  }
};

// A sender of goods (a stand, for the zone).
class GoodsSender : public engine::Component, public M::ITransporter<M::ShopItemInstance, M::ToyHolder> {
 public:
  engine::Ref<M::ToyHolder> holder;
  std::vector<float> calls;
  M::ToyHolder* Holder() override { return holder.Get(); }
  void Transport(M::ToyHolder* to) override {
    calls.push_back(float(world().clock().time));
    // An empty sender or a full target leaves both holders as they were, but the call is already
    // on record.
    if (!holder->HasToy() || to->ReachMaxToy()) return;
    to->Push(holder->Pop());
  }
};

// A bag carrier (a customer, for the zone): one bag per call.
class BagCarrier : public engine::Component, public M::ITransporter<M::BagInstance, M::BagHolder> {
 public:
  engine::Ref<M::BagHolder> holder;
  std::vector<uint64_t> callFrames;
  M::BagHolder* Holder() override { return holder.Get(); }
  void Transport(M::BagHolder* to) override {
    // Frame numbers instead of seconds, because the bag zone's pace is checked in whole frames.
    callFrames.push_back(world().clock().frameCount);
    // There is no check for an empty holder or a full target here. The zone has to stop asking
    // once the last bag is gone, and tests must give the tray enough capacity.
    to->Push(holder->Pop());
  }
};

// Shared by all the zone tests. Zones and carriers are real physics objects, so entries and exits
// normally come from moving a carrier and stepping the world, not from calling the zone directly.
class ZoneTest : public MechanicsTest {
 protected:
  // A trigger volume 2 x 2 at `at` carrying the zone component.
  template <class Z>
  Z* MakeZone(const std::string& name, glm::vec3 at) {
    engine::SceneObject* o = Object(name, at);
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = glm::vec3(2.0f);
    return o->AddComponent<Z>();
  }
  // A body the zones see, away from everything, with its holder on a child (as the player's stack is).
  template <class Carrier, class Holder>
  Carrier* MakeCarrier(const std::string& name) {
    // Starting far away matters: a carrier created inside a zone could be served before the test
    // has filled its holder or added its listeners.
    engine::SceneObject* o = Object(name, kAway);
    o->AddComponent<engine::Rigidbody>();
    o->AddComponent<engine::CircleCollider>()->radius = 0.3f;
    auto* c = o->AddComponent<Carrier>();
    c->holder = Object(name + " stack", kAway, o)->template AddComponent<Holder>();
    return c;
  }
  // Moves the carrier and steps until the physics world has seen the move.
  void WalkTo(engine::Component& carrier, glm::vec3 at) {
    carrier.transform().SetPosition(at);
    // Three frames are enough for the entry to be seen and a receive zone's first call to be made,
    // yet well short of the 12 frames before a second one. Tests can therefore expect exactly one
    // call right after WalkTo.
    const uint64_t until = world.clock().frameCount + 3;
    while (world.clock().frameCount < until) Frame();
  }
  // No stepping here: a test that needs the exact frame of entry moves the carrier this way and
  // then steps with StepUntil.
  void Teleport(engine::Component& carrier, glm::vec3 at) { carrier.transform().SetPosition(at); }
  // The gaps between successive calls are the zone's pace, to within a frame.
  static void ExpectPace(const std::vector<float>& calls, float step) {
    // Fewer than two calls give no gap to check and pass silently, so callers also check the
    // number of calls or the boxes moved. For a 0.2 s step a gap may be 12 or 13 frames; the 1e-4
    // absorbs float rounding.
    for (size_t i = 1; i < calls.size(); ++i) {
      EXPECT_GE(calls[i] - calls[i - 1], step - 1e-4f) << "call " << i;
      EXPECT_LE(calls[i] - calls[i - 1], step + kFrame + 1e-4f) << "call " << i;
    }
  }
};

// ---- boxes into a stand ----

TEST_F(ZoneTest, ReceiveZoneTakesOneBoxAtEntryThenEveryFifthOfASecondUntilTheCarrierIsEmpty) {
  auto* zone = MakeZone<M::BoxHolderReceiveZone>("drop", {0, 0, 0});
  M::BoxHolder* stand = MakeBoxHolder("stand boxes", 10, {0, 0, 0});
  stand->boxType = BoxType::Toy;
  zone->SetBoxHolder(stand);
  auto* carrier = MakeCarrier<BoxCarrier, M::BoxHolder>("player");
  Fill(*carrier->holder, 3);
  carrier->holder->boxType = BoxType::Toy;
  float enteredAt = -1.0f;
  carrier->holder->OnEnterBoxReciveZone.Add([&](M::Zone* z) {
    EXPECT_EQ(z, zone);
    enteredAt = Now();
  });
  Counter empty;
  carrier->holder->OnHolderEmpty.Add(empty.Fn());

  // WalkTo would run past the entry frame; stepping until the callback fires stops on it, so the
  // call count of one and the equal times below are meaningful.
  Teleport(*carrier, {0, 0, 0});
  StepUntil([&] { return enteredAt >= 0.0f; }, 1.0f);
  ASSERT_GE(enteredAt, 0.0f);
  ASSERT_EQ(carrier->calls.size(), 1u);
  EXPECT_FLOAT_EQ(carrier->calls[0], enteredAt) << "the first box moves in the frame of entry";
  EXPECT_EQ(stand->Count(), 1);

  // One second has room for five more steps of 0.2 s. Ending at three calls shows that the routine
  // stopped because the carrier ran out, not because time did.
  RunFor(1.0f);
  EXPECT_EQ(carrier->calls.size(), 3u);
  ExpectPace(carrier->calls, M::BoxHolderReceiveZone::kStepSeconds);
  // Stricter than ExpectPace, which would also let a 13-frame gap through.
  for (size_t i = 1; i < carrier->calls.size(); ++i)
    EXPECT_EQ(FramesBetween(carrier->calls[i - 1], carrier->calls[i]), 12) << "0.2 s, call " << i;
  EXPECT_EQ(stand->Count(), 3);
  EXPECT_EQ(stand->FakeListCount, 3);
  EXPECT_EQ(empty.n, 1) << "the empty carrier is told once and the routine ends";
  EXPECT_EQ(zone->ServedCount(), 1u) << "a finished carrier stays listed until it leaves";

  WalkTo(*carrier, kAway);
  EXPECT_EQ(zone->ServedCount(), 0u);
}

TEST_F(ZoneTest, ReceiveZoneTellsAnEmptyCarrierAtOnceAndServesItAgainOnlyAfterItLeft) {
  auto* zone = MakeZone<M::BoxHolderReceiveZone>("drop", {0, 0, 0});
  zone->SetBoxHolder(MakeBoxHolder("stand boxes", 10));
  auto* carrier = MakeCarrier<BoxCarrier, M::BoxHolder>("player");
  Counter entered, empty;
  carrier->holder->OnEnterBoxReciveZone.Add([&](M::Zone*) { ++entered.n; });
  carrier->holder->OnHolderEmpty.Add(empty.Fn());
  // The carrier's holder is still empty, so entry leads straight to the empty notice and Transport
  // is not called at all.
  WalkTo(*carrier, {0, 0, 0});
  EXPECT_EQ(entered.n, 1);
  EXPECT_EQ(empty.n, 1);
  EXPECT_TRUE(carrier->calls.empty());

  // Entering again without having left: the callback fires, the finished entry is not served again, even with
  // boxes now on the carrier.
  Fill(*carrier->holder, 2);
  // Called by hand because the carrier has not moved, so this stands for a second entry with no
  // exit in between.
  zone->OnTriggerEnter(*carrier->gameObject().GetComponent<engine::Collider>());
  RunFor(0.5f);
  EXPECT_EQ(entered.n, 2);
  EXPECT_TRUE(carrier->calls.empty());

  // The exit has to be seen before the re-entry, since it is what removes the finished entry. Each
  // WalkTo gives the physics world its three frames for that.
  WalkTo(*carrier, kAway);
  WalkTo(*carrier, {0, 0, 0});
  EXPECT_EQ(carrier->calls.size(), 1u) << "back in after leaving: served again";
}

TEST_F(ZoneTest, ReceiveZoneKeepsTryingAFullStandAndStopsWhenTheCarrierLeaves) {
  auto* zone = MakeZone<M::BoxHolderReceiveZone>("drop", {0, 0, 0});
  // Room for one box only: the first call fills the stand and every later one is refused by the
  // carrier's own check.
  M::BoxHolder* stand = MakeBoxHolder("stand boxes", 1);
  zone->SetBoxHolder(stand);
  auto* carrier = MakeCarrier<BoxCarrier, M::BoxHolder>("player");
  Fill(*carrier->holder, 3);
  WalkTo(*carrier, {0, 0, 0});
  RunFor(1.0f);
  EXPECT_EQ(stand->Count(), 1);
  EXPECT_GE(carrier->calls.size(), 5u) << "refused, but asked again every 0.2 s";
  ExpectPace(carrier->calls, M::BoxHolderReceiveZone::kStepSeconds);
  WalkTo(*carrier, kAway);
  // Taken after the exit has been seen, so any later call would be a routine still running for a
  // carrier that has left.
  const size_t asked = carrier->calls.size();
  RunFor(1.0f);
  EXPECT_EQ(carrier->calls.size(), asked);
  EXPECT_EQ(carrier->holder->Count(), 2);
}

TEST_F(ZoneTest, ReceiveZoneTurnsAwayCarriersOfAnotherKind) {
  // A carrier with no kind yet is accepted by any of these stands; otherwise the kinds must be
  // equal.
  struct Case {
    BoxType carried, stand;
    bool served;
  } cases[] = {
      {BoxType::GirlShoe, BoxType::Toy, false},
      {BoxType::None, BoxType::Toy, true},
      {BoxType::Toy, BoxType::Toy, true},
      {BoxType::BoyShoe, BoxType::BoyShoe, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    // Zones from earlier rounds stay in the world, so each round gets its own place: x = 0, 10, 20
    // and 30. With volumes 2 wide, a carrier can only meet the zone of its own round.
    const glm::vec3 at(10.0f * float(i++), 0.0f, -10.0f);
    auto* zone = MakeZone<M::BoxHolderReceiveZone>("drop", at);
    M::BoxHolder* stand = MakeBoxHolder("stand boxes", 10);
    stand->boxType = c.stand;
    zone->SetBoxHolder(stand);
    auto* carrier = MakeCarrier<BoxCarrier, M::BoxHolder>("carrier");
    carrier->holder->boxType = c.carried;
    Fill(*carrier->holder, 1);
    Counter entered;
    carrier->holder->OnEnterBoxReciveZone.Add([&](M::Zone*) { ++entered.n; });
    WalkTo(*carrier, at);
    // A refused carrier does not even get the entry notice, so the kind is checked before the
    // callback.
    EXPECT_EQ(entered.n, c.served ? 1 : 0);
    EXPECT_EQ(stand->Count(), c.served ? 1 : 0);
    WalkTo(*carrier, kAway);  // the exit of a refused carrier finds nothing to stop
    EXPECT_EQ(zone->ServedCount(), 0u);
  }
}

TEST_F(ZoneTest, OneZoneServesTwoCarriersEachAtItsOwnPace) {
  auto* zone = MakeZone<M::BoxHolderReceiveZone>("drop", {0, 0, 0});
  M::BoxHolder* stand = MakeBoxHolder("stand boxes", 10);
  zone->SetBoxHolder(stand);
  auto* a = MakeCarrier<BoxCarrier, M::BoxHolder>("player");
  auto* b = MakeCarrier<BoxCarrier, M::BoxHolder>("worker");
  Fill(*a->holder, 3);
  Fill(*b->holder, 3);
  // At x = 0.5 and -0.5 with a radius of 0.3 the two bodies do not touch, and both are inside the
  // volume, which reaches from -1 to 1.
  WalkTo(*a, {0.5f, 0, 0});
  // Six more frames, so the second carrier enters partway through the first one's 12-frame step
  // and the two schedules do not coincide.
  RunFor(0.1f);
  WalkTo(*b, {-0.5f, 0, 0});
  EXPECT_EQ(zone->ServedCount(), 2u);
  WalkTo(*a, kAway);  // the first leaves; the second goes on
  RunFor(1.0f);
  EXPECT_EQ(b->holder->Count(), 0);
  // Only a lower bound: the first carrier was inside for about 12 frames, so its second call may
  // or may not fall before the exit is seen.
  EXPECT_GE(a->holder->Count(), 1);
  ExpectPace(b->calls, M::BoxHolderReceiveZone::kStepSeconds);
}

TEST_F(ZoneTest, CarriersThatGoAwayInsideAZoneAreForgottenAndAZoneSwitchedOffServesAgainWhenBack) {
  auto* zone = MakeZone<M::BoxHolderReceiveZone>("drop", {0, 0, 0});
  // Capacity 20 for at most ten boxes, so a full stand can never be the reason that the count
  // stops growing.
  M::BoxHolder* stand = MakeBoxHolder("stand boxes", 20);
  zone->SetBoxHolder(stand);
  auto* gone = MakeCarrier<BoxCarrier, M::BoxHolder>("worker");
  Fill(*gone->holder, 5);
  WalkTo(*gone, {0, 0, 0});
  // The worker is destroyed while standing inside and never walks out, so its entry cannot depend
  // on a normal exit to be cleared.
  world.Destroy(&gone->gameObject());
  RunFor(0.5f);
  EXPECT_EQ(stand->Count(), 1) << "nothing more from a destroyed carrier";

  auto* player = MakeCarrier<BoxCarrier, M::BoxHolder>("player");
  Fill(*player->holder, 5);
  WalkTo(*player, {0, 0, 0});
  EXPECT_EQ(zone->ServedCount(), 1u) << "the destroyed carrier's entry is dropped";
  // The player still has boxes left after its first hand-over, so a count that stays put while the
  // zone is off means that service really paused.
  const int before = stand->Count();

  zone->gameObject().SetActive(false);
  RunFor(0.5f);
  EXPECT_EQ(stand->Count(), before) << "a switched-off zone serves nobody";
  // The player has not moved since entering. Service has to resume from the contact that already
  // exists, without a walk out and back in.
  zone->gameObject().SetActive(true);
  RunFor(0.5f);
  EXPECT_GT(stand->Count(), before) << "the carrier still inside is served again";
}

// ---- boxes from a shelf ----

class ShelfSender : public engine::Component, public M::ITransporter<M::BoxInstance, M::BoxHolder> {
 public:
  engine::Ref<M::BoxHolder> holder;
  std::vector<float> calls;
  M::BoxHolder* Holder() override { return holder.Get(); }
  void Transport(M::BoxHolder* to) override {
    calls.push_back(float(world().clock().time));
    if (holder->HasBox()) to->Push(holder->Pop());
  }
};

// Here the roles are turned round: the shelf is the transporter that moves the boxes, and the
// carrier only lends its holder as the target. BoxCarrier::Transport plays no part in these tests.
class SendZoneTest : public ZoneTest {
 protected:
  void SetUp() override {
    ZoneTest::SetUp();
    zone = MakeZone<M::BoxHolderZoneSend>("pick up", {0, 0, 0});
    shelf = Object("shelf", {0, 0, -3})->AddComponent<ShelfSender>();
    shelf->holder = MakeBoxHolder("shelf boxes", 6, {0, 0, -3});
    shelf->holder->boxType = BoxType::Toy;
    zone->SetTransporter(shelf, shelf->holder.Get());
    carrier = MakeCarrier<BoxCarrier, M::BoxHolder>("player");
    // Less than the six boxes the shelf can hold, so the carrier fills up while the shelf still
    // has stock.
    carrier->holder->capacity = 3;
    carrier->holder->OnEnterBoxSendZone.Add([this](M::Zone*) { enteredAt = Now(); });
  }
  M::BoxHolderZoneSend* zone = nullptr;
  ShelfSender* shelf = nullptr;
  BoxCarrier* carrier = nullptr;
  // Negative means that no entry has been reported yet.
  float enteredAt = -1.0f;
};

TEST_F(SendZoneTest, EmptyHandsTakeTheShelfKindAtOnceAndBoxesComeEveryFifthOfASecondUntilFull) {
  Fill(*shelf->holder, 6);
  Counter full;
  carrier->holder->OnReachMaximumCapacity.Add(full.Fn());
  Teleport(*carrier, {0, 0, 0});
  StepUntil([&] { return enteredAt >= 0.0f; }, 1.0f);
  // Still the entry frame: the kind is taken over immediately, while the first box is one step
  // away.
  EXPECT_EQ(carrier->holder->boxType, BoxType::Toy) << "before any box arrives";
  EXPECT_EQ(carrier->holder->Count(), 0);
  RunFor(1.0f);
  ASSERT_EQ(shelf->calls.size(), 3u);
  // Unlike the receive zone, which moves a box on entry, this zone waits one full step first. With
  // entry at time 0 the three calls come at about 0.2, 0.4 and 0.6 s.
  EXPECT_GE(shelf->calls[0] - enteredAt, M::BoxHolderZoneSend::kStepSeconds - 1e-4f);
  EXPECT_LE(shelf->calls[0] - enteredAt, M::BoxHolderZoneSend::kStepSeconds + kFrame + 1e-4f);
  ExpectPace(shelf->calls, M::BoxHolderZoneSend::kStepSeconds);
  EXPECT_EQ(carrier->holder->Count(), 3);
  EXPECT_EQ(full.n, 1) << "a full carrier is told and the routine ends";
  EXPECT_EQ(shelf->holder->Count(), 3);
}

TEST_F(SendZoneTest, AnEmptyShelfKeepsTheCarrierWaitingForBoxes) {
  WalkTo(*carrier, {0, 0, 0});
  RunFor(0.7f);
  // Calls at about 0.2, 0.4 and 0.6 s after entry, each finding the shelf empty. An empty shelf
  // does not end the routine.
  EXPECT_GE(shelf->calls.size(), 3u);
  EXPECT_EQ(carrier->holder->Count(), 0);
  Fill(*shelf->holder, 1);
  // Slightly longer than one step, so at least one call falls in this window whatever the phase of
  // the routine.
  RunFor(0.25f);
  EXPECT_EQ(carrier->holder->Count(), 1);
}

TEST_F(SendZoneTest, ACarrierOfAnotherKindIsIgnored) {
  Fill(*shelf->holder, 2);
  carrier->holder->boxType = BoxType::GirlShoe;
  WalkTo(*carrier, {0, 0, 0});
  RunFor(0.5f);
  EXPECT_LT(enteredAt, 0.0f);
  EXPECT_EQ(carrier->holder->boxType, BoxType::GirlShoe);
  EXPECT_TRUE(shelf->calls.empty());
}

TEST_F(SendZoneTest, LeavingEmptyHandedGivesTheKindBackSoAShelfOfAnotherKindServesTheCarrier) {
  // The toy shelf is empty: the carrier takes its kind on entry and walks off with nothing.
  WalkTo(*carrier, {0, 0, 0});
  EXPECT_EQ(carrier->holder->boxType, BoxType::Toy);
  // The kind was only borrowed on entry. If it stayed on empty hands, the carrier would be ignored
  // by shelves of any other kind from now on.
  WalkTo(*carrier, kAway);
  EXPECT_EQ(carrier->holder->boxType, BoxType::None);

  auto* shoeZone = MakeZone<M::BoxHolderZoneSend>("shoe pick up", {8, 0, 0});
  auto* shoes = Object("shoe shelf", {8, 0, -3})->AddComponent<ShelfSender>();
  shoes->holder = MakeBoxHolder("shoe boxes", 6, {8, 0, -3});
  shoes->holder->boxType = BoxType::GirlShoe;
  Fill(*shoes->holder, 2);
  shoeZone->SetTransporter(shoes, shoes->holder.Get());
  WalkTo(*carrier, {8, 0, 0});
  // Long enough for the calls at 0.2 and 0.4 s, which empty this shelf of its two boxes.
  RunFor(0.5f);
  EXPECT_EQ(carrier->holder->boxType, BoxType::GirlShoe) << "the shelf of another kind serves it";
  EXPECT_EQ(carrier->holder->Count(), 2);
  WalkTo(*carrier, kAway);
  EXPECT_EQ(carrier->holder->boxType, BoxType::GirlShoe) << "leaving with boxes keeps their kind";
}

// ---- goods from a stand ----

class GoodsZoneTest : public ZoneTest {
 protected:
  void SetUp() override {
    ZoneTest::SetUp();
    zone = MakeZone<M::ToyHolderZoneSend>("take goods", {0, 0, 0});
    stand = Object("stand", {0, 0, -3})->AddComponent<GoodsSender>();
    stand->holder = Object("display", {0, 0, -3})->AddComponent<M::ToyHolder>();
    stand->holder->capacity = 8;
    stand->holder->boxType = BoxType::GirlShoe;
    stand->holder->_toyHolderModel.organizerXMode = Organizer(1, 8, 1);
    stand->holder->Initialized(M::StandType::StraightXMode);
    // Four items against a customer capacity of two, so the transfer ends because the customer is
    // full and not because the stand runs out.
    for (int i = 0; i < 4; ++i) stand->holder->Push(NewToy());
    zone->SetTransporter(stand);
    customer = MakeCarrier<GoodsSender, M::ToyHolder>("customer");
    customer->holder->capacity = 2;
    customer->holder->OnEnterToySendZone.Add([this](M::Zone*) { enteredAt = Now(); });
  }
  M::ToyHolderZoneSend* zone = nullptr;
  GoodsSender* stand = nullptr;
  GoodsSender* customer = nullptr;
  float enteredAt = -1.0f;
};

TEST_F(GoodsZoneTest, TheFirstItemComesThreePointTwoSecondsAfterEntry) {
  Teleport(*customer, {0, 0, 0});
  StepUntil([&] { return enteredAt >= 0.0f; }, 1.0f);
  EXPECT_EQ(customer->holder->boxType, BoxType::GirlShoe) << "takes the stand's kind on entry";
  RunFor(3.0f);
  EXPECT_TRUE(stand->calls.empty());
  // Up to about 4 s after entry: calls at 3.2 and 3.4 s, then the customer is full and a third
  // call at 3.6 s must not come.
  RunFor(1.0f);
  ASSERT_EQ(stand->calls.size(), 2u);
  EXPECT_GE(stand->calls[0] - enteredAt, 3.2f - 1e-4f);
  // Two waits run one after the other, 3 s and 0.2 s, and each may end a frame late, hence two
  // frames of slack.
  EXPECT_LE(stand->calls[0] - enteredAt, 3.2f + 2 * kFrame + 1e-4f);
  EXPECT_EQ(FramesBetween(enteredAt, stand->calls[0]), 180 + 12) << "3 s, then the first 0.2 s step";
  ExpectPace(stand->calls, M::ToyHolderZoneSend::kStepSeconds);
  EXPECT_EQ(FramesBetween(stand->calls[0], stand->calls[1]), 12);
  EXPECT_EQ(customer->holder->Count(), 2);
}

TEST_F(GoodsZoneTest, LeavingWithinThreeSecondsGetsNothing) {
  WalkTo(*customer, {0, 0, 0});
  // About 2.55 s inside with the walk included, which is short of the 3 s wait. The 2 s after
  // leaving carry the clock past the 3.2 s mark, where a routine left running would have made its
  // first call.
  RunFor(2.5f);
  WalkTo(*customer, kAway);
  RunFor(2.0f);
  EXPECT_TRUE(stand->calls.empty());
  EXPECT_EQ(customer->holder->Count(), 0);
}

TEST_F(GoodsZoneTest, AFullCustomerIsToldAfterThreeSecondsAndGetsNothing) {
  customer->holder->Push(NewToy());
  customer->holder->Push(NewToy());
  Counter full;
  customer->holder->OnReachMaximumCapacity.Add(full.Fn());
  WalkTo(*customer, {0, 0, 0});
  // With the three frames of WalkTo this is about 177 frames, just under the 180 of the wait. The
  // next 0.3 s crosses it.
  RunFor(2.9f);
  EXPECT_EQ(full.n, 0);
  RunFor(0.3f);
  EXPECT_EQ(full.n, 1);
  RunFor(1.0f);
  EXPECT_TRUE(stand->calls.empty());
  EXPECT_EQ(stand->holder->Count(), 4);
}

// ---- bags to the cashier ----

TEST_F(ZoneTest, BagsWaitForTheCashierAndThenMoveEveryOtherFrame) {
  auto* zone = MakeZone<M::BagHolderReceiveZone>("counter", {0, 0, 0});
  auto* tray = Object("cashier bags")->AddComponent<M::BagHolder>();
  tray->capacity = 10;
  zone->SetPaperHolder(tray);
  auto* customer = MakeCarrier<BagCarrier, M::BagHolder>("customer");
  customer->holder->capacity = 10;
  for (int i = 0; i < 3; ++i) customer->holder->Push(NewBag());
  Counter entered, empty;
  // The bag zone reports entry through the holder's toy event, so that is the one to listen to
  // here.
  customer->holder->OnEnterToyReciveZone.Add([&](M::Zone*) { ++entered.n; });
  customer->holder->OnHolderEmpty.Add(empty.Fn());

  WalkTo(*customer, {0, 0, 0});
  EXPECT_EQ(entered.n, 1);
  RunFor(0.5f);
  EXPECT_TRUE(customer->callFrames.empty()) << "no cashier: the bags wait";
  EXPECT_EQ(customer->holder->Count(), 3);

  zone->canTransport = true;
  // Read with no step in between, so the first call can be tied to the very next frame.
  const uint64_t flagFrame = world.clock().frameCount;
  // Calls fall on frames 1, 3 and 5 after the flag. The remaining frames would expose a fourth
  // call and leave time for the empty notice.
  Frames(8);
  ASSERT_EQ(customer->callFrames.size(), 3u);
  EXPECT_EQ(customer->callFrames[0], flagFrame + 1) << "the first frame after the flag turns true";
  EXPECT_EQ(customer->callFrames[1] - customer->callFrames[0], 2u);
  EXPECT_EQ(customer->callFrames[2] - customer->callFrames[1], 2u);
  EXPECT_EQ(tray->Count(), 3);
  EXPECT_EQ(empty.n, 1);
}

TEST_F(ZoneTest, GoodsReceiveZoneIsTheTwinOfTheBagZone) {
  auto* zone = MakeZone<M::ToyHolderReceiveZone>("return", {0, 0, 0});
  auto* into = Object("bin")->AddComponent<M::ToyHolder>();
  into->capacity = 10;
  into->_toyHolderModel.organizerXMode = Organizer(1, 8, 1);
  into->Initialized(M::StandType::StraightXMode);
  zone->SetPaperHolder(into);
  // Set before the carrier arrives, so there is no waiting phase and service can begin during
  // WalkTo. Its three frames and the six below cover two items at one every other frame.
  zone->canTransport = true;
  auto* carrier = MakeCarrier<GoodsSender, M::ToyHolder>("carrier");
  carrier->holder->capacity = 5;
  carrier->holder->_toyHolderModel.organizerXMode = Organizer(1, 8, 1);
  carrier->holder->Initialized(M::StandType::StraightXMode);
  carrier->holder->Push(NewToy());
  carrier->holder->Push(NewToy());
  Counter empty;
  carrier->holder->OnHolderEmpty.Add(empty.Fn());
  WalkTo(*carrier, {0, 0, 0});
  Frames(6);
  EXPECT_EQ(into->Count(), 2);
  EXPECT_EQ(empty.n, 1);
}

TEST_F(ZoneTest, UnwiredZonesIgnoreCarriers) {
  auto* zone = MakeZone<M::BoxHolderReceiveZone>("drop", {0, 0, 0});
  auto* carrier = MakeCarrier<BoxCarrier, M::BoxHolder>("player");
  // With a box in hand, the lack of calls can only come from the zone having no holder, not from
  // an empty carrier.
  Fill(*carrier->holder, 1);
  // Created after the setup, so it catches the error raised while the carrier walks in.
  engine::LogCapture log;
  WalkTo(*carrier, {0, 0, 0});
  EXPECT_TRUE(carrier->calls.empty());
  EXPECT_EQ(zone->ServedCount(), 0u);
  EXPECT_TRUE(log.Contains("has no box holder", engine::LogLevel::Error));
}

}  // namespace
