// Item holders: slots, names, pop-in, callbacks, the hand-over balance and the stand shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "game/mechanics/holders.h"
#include "mechanics_fixture.h"

namespace {

using namespace mechanics_testing;
using M::BoxType;
using M::StandType;

// These tests push boxes, shop goods, bags and tokens into holders and compare the slot, name,
// scale, parent and callbacks that result with values worked out by hand. Items come from the
// factories that the fixture wires into the market model, so a template's side length (0.5 for a
// box, 0.25 for a toy) sets the expected spacing. Positions are final as soon as a push returns,
// while growth and delayed removal need the clock stepped with RunFor or Frame. The goods and bag
// sections add their own fixtures, which build a holder with two anchors under a named parent.
class HolderTest : public MechanicsTest {};

TEST_F(HolderTest, BoxesStackAtTheirSlotsNamedByCountAndPopIn) {
  M::BoxHolder* h = MakeBoxHolder("stack", 10, {1, 0, 2});
  // Object sets a world position after parenting, so this anchor is 1 above the holder, not offset
  // by the holder's own (1, 0, 2).
  engine::SceneObject* anchor = Object("anchor", {1, 1, 2}, &h->gameObject());
  h->boxHolderModel.firstItemPosition = anchor;
  M::BoxInstance* boxes[3];
  for (auto& b : boxes) {
    b = NewBox();
    h->Push(b);
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(boxes[i]->gameObject().name(), "Box " + std::to_string(i + 1));
    EXPECT_EQ(boxes[i]->transform().parent(), &h->transform());
    // A column of box-template-sized steps up from the anchor, final from the first frame.
    ExpectVec(boxes[i]->transform().position(), {1, 1 + kBoxSide * i, 2});
    // No frame has run since the push, so the growth tween is still at its start although the
    // position is already the final slot.
    ExpectVec(boxes[i]->transform().localScale(), glm::vec3(0.0f), "grows from nothing");
  }
  RunFor(0.31f);
  ExpectVec(boxes[2]->transform().localScale(), glm::vec3(kBoxSide), "the box template's scale");

  // After a pop, the next box takes the freed number and slot.
  EXPECT_EQ(h->Pop(), boxes[2]);
  // Two boxes remain, so this one gets index 2: name "Box 3" and height 1 + 2 * 0.5 = 2.
  M::BoxInstance* again = NewBox();
  h->Push(again);
  EXPECT_EQ(again->gameObject().name(), "Box 3");
  ExpectVec(again->transform().position(), {1, 1 + 2 * kBoxSide, 2});
}

TEST_F(HolderTest, HolderWithoutAnchorAnchorsOnItself) {
  M::BoxHolder* h = MakeBoxHolder("stack", 10, {3, 0, 0});
  h->Push(NewBox());
  // The push itself fills in the missing anchor, which is why the field is read after it and not
  // before.
  EXPECT_EQ(h->boxHolderModel.firstItemPosition.Get(), &h->gameObject());
  ExpectVec(h->GetBoxesList()[0]->transform().position(), {3, 0, 0});
  h->Push(nullptr);  // ignored
  EXPECT_EQ(h->Count(), 1);
}

TEST_F(HolderTest, PushAndPopCallbacks) {
  M::BoxHolder* h = MakeBoxHolder("stack", 10);
  Counter pushed, started, ended, empty;
  h->OnPushBox.Add(pushed.Fn());
  h->OnStartPush.Add(started.Fn());
  h->OnEndPop.Add(ended.Fn());
  h->OnHolderEmpty.Add(empty.Fn());
  // Starting at -1 keeps a notice that never ran apart from one that saw an empty list.
  int countSeenByPushNotice = -1;
  // Each push overwrites the value, so after two pushes it holds what the second one saw: the one
  // box already there.
  h->OnPushBox.Add([&] { countSeenByPushNotice = h->Count(); });

  Fill(*h, 2);
  EXPECT_EQ(pushed.n, 2);
  EXPECT_EQ(started.n, 1) << "only the push that makes the count 1";
  EXPECT_EQ(countSeenByPushNotice, 1) << "the push notice comes before the item is added";

  engine::LogCapture log;
  EXPECT_NE(h->Pop(), nullptr);
  // One box is left, and OnEndPop waits for the pop that takes the last one.
  EXPECT_EQ(ended.n, 0);
  EXPECT_NE(h->Pop(), nullptr);
  EXPECT_EQ(ended.n, 1);
  EXPECT_TRUE(log.Contains("OnEndPop"));
  // Popping an empty holder returns null and raises OnHolderEmpty, but not OnEndPop, which marks
  // the change from one box to none.
  EXPECT_EQ(h->Pop(), nullptr);
  EXPECT_EQ(ended.n, 1);
  EXPECT_EQ(empty.n, 1);
  // PopDestroy reports an empty holder by returning false, and raises OnHolderEmpty again.
  EXPECT_FALSE(h->PopDestroy());
  EXPECT_EQ(empty.n, 2);
  // The count goes from 0 to 1 a second time, so OnStartPush fires again; it isn't a
  // once-per-holder event.
  Fill(*h, 1);
  EXPECT_EQ(started.n, 2);
}

TEST_F(HolderTest, FullnessCountsTheListOrTheHandOverBalance) {
  struct Case {
    int capacity, boxes, handOversIn;
    bool unlimited, full;
  } cases[] = {
      {5, 3, 5, false, true},   // three boxes, but five handed over: full
      {5, 3, 4, false, false},
      {5, 5, 0, false, true},
      {5, 9, 9, true, false},   // never full
      {0, 0, 0, false, true},   // no room at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.boxes << "/" << c.handOversIn);
    // A new holder per case starts the hand-over balance at 0, so no case inherits the previous
    // one's notices.
    M::BoxHolder* h = MakeBoxHolder("h", c.capacity);
    h->_isUnlimitCapacity = c.unlimited;
    Fill(*h, c.boxes);
    // The notice is raised by hand because Push leaves the balance alone: in the second case 3
    // boxes and 4 notices stay below 5, where a sum of 7 would be full.
    for (int i = 0; i < c.handOversIn; ++i) h->pushAction.Invoke();
    EXPECT_EQ(h->ReachMaxBox(), c.full);
  }
}

TEST_F(HolderTest, HandOverBalanceFollowsTheNoticesOnlyWhileEnabled) {
  M::BoxHolder* h = MakeBoxHolder("h", 5);
  h->pushAction.Invoke();
  h->pushAction.Invoke();
  h->popAction.Invoke();
  // Two push notices less one pop notice: 1 + 1 - 1 = 1.
  EXPECT_EQ(h->FakeListCount, 1);
  h->SetEnabled(false);
  h->pushAction.Invoke();
  EXPECT_EQ(h->FakeListCount, 1);
  // Enabling resumes from the kept balance of 1 and neither resets it nor replays the notice
  // missed while disabled, so the next one gives 2.
  h->SetEnabled(true);
  h->pushAction.Invoke();
  EXPECT_EQ(h->FakeListCount, 2);
  // Emptying the list by other means leaves it alone.
  Fill(*h, 2);
  h->Destroy();
  h->PopDestroy();
  EXPECT_EQ(h->FakeListCount, 2);

  M::ToyHolder* t = Object("t")->AddComponent<M::ToyHolder>();
  t->pushAction.Invoke();
  EXPECT_EQ(t->FakeListCount, 1);
}

TEST_F(HolderTest, PopDestroyRemovesTheBoxHalfASecondLaterDestroyAtTheFrameEnd) {
  M::BoxHolder* h = MakeBoxHolder("h", 5);
  Fill(*h, 2);
  // The references are taken while the boxes are still listed, because the holder drops a box at
  // once but its object dies later. A Ref turns false when its object is gone, so it can be tested
  // after that.
  engine::Ref<M::BoxInstance> top = h->GetBoxesList()[1];
  engine::Ref<M::BoxInstance> bottom = h->GetBoxesList()[0];
  EXPECT_TRUE(h->PopDestroy());
  EXPECT_EQ(h->Count(), 1);
  RunFor(0.4f);
  EXPECT_TRUE(top) << "still there before 0.5 s";
  // 0.4 + 0.15 = 0.55 s in total, just past the half second.
  RunFor(0.15f);
  EXPECT_FALSE(top);
  h->Destroy();
  EXPECT_EQ(h->Count(), 0);
  Frame();
  EXPECT_FALSE(bottom);
}

TEST_F(HolderTest, ItemsDestroyedBehindTheHoldersBackAreNotHandedOut) {
  M::BoxHolder* h = MakeBoxHolder("h", 5);
  Fill(*h, 2);
  // The world destroys the upper box without telling the holder, so its list still has an entry
  // for a dead object. Pop has to pass over that entry and return the live box below it.
  world.Destroy(&h->GetBoxesList()[1]->gameObject());
  Frame();
  M::BoxInstance* b = h->Pop();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->gameObject().name(), "Box 1");
  EXPECT_EQ(h->Pop(), nullptr);
}

// ---- goods ----

class ToyHolderTest : public MechanicsTest {
 protected:
  // Builds stand > shelf > display with the holder on the display, since the push and pop logs use
  // the name of the holder's parent. The anchors are at world (0, 2, 0) and (5, 2, 0). A second
  // call makes a new stand and repoints holder, first and second to it.
  M::ToyHolder* MakeStand(StandType type, int capacity) {
    engine::SceneObject* o = Object("stand", {0, 0, 0});
    engine::SceneObject* shelf = Object("shelf", {0, 1, 0}, o);
    holder = Object("display", {0, 0, 0}, shelf)->AddComponent<M::ToyHolder>();
    holder->capacity = capacity;
    holder->Initialized(type);
    first = Object("first", {0, 2, 0}, &holder->gameObject());
    second = Object("second", {5, 2, 0}, &holder->gameObject());
    holder->_toyHolderModel.firstItemPosition = first;
    holder->_toyHolderModel.secendItemPosition = second;
    holder->_toyHolderModel.organizerXMode = Organizer(1, 4, 3);
    holder->_toyHolderModel.organizerZMode = Organizer(4, 1, 3);
    return holder;
  }
  M::ToyHolder* holder = nullptr;
  engine::SceneObject* first = nullptr;
  engine::SceneObject* second = nullptr;
};

TEST_F(ToyHolderTest, CrossStandAlternatesArmsAndTurnsTheZArm) {
  MakeStand(StandType::Cross, 8);
  M::ShopItemInstance* items[4];
  for (auto& it : items) {
    it = NewToy();
    holder->Push(it);
  }
  // X arm: a row of toy-sized steps along +X from the first anchor; Z arm: along +Z from the second, turned -90.
  ExpectVec(items[0]->transform().position(), {0, 2, 0}, "X arm 0");
  // Even indices go to the X arm and odd ones to the Z arm, and each arm counts its own slots as
  // index / 2. Item 3 is therefore slot 1 of the Z arm, at z = 1 * 0.25.
  ExpectVec(items[1]->transform().position(), {5, 2, 0}, "Z arm 0");
  ExpectVec(items[2]->transform().position(), {kToySide, 2, 0}, "X arm 1");
  ExpectVec(items[3]->transform().position(), {5, 2, kToySide}, "Z arm 1");
  ExpectVec(items[1]->transform().forward(), {-1, 0, 0}, "Z arm turned -90");
  ExpectVec(items[3]->transform().forward(), {-1, 0, 0}, "Z arm turned -90");
  ExpectVec(items[0]->transform().forward(), {0, 0, 1}, "X arm as made");
  EXPECT_EQ(items[3]->gameObject().name(), "Toy 4");
  RunFor(0.31f);
  ExpectVec(items[3]->transform().localScale(), glm::vec3(kToySide), "the toy template's scale");
}

TEST_F(ToyHolderTest, StraightStandsUseBoxSizedStepsDownward) {
  MakeStand(StandType::StraightXMode, 8);
  // Two columns instead of four make the third item wrap: index 2 is column 0 of layer 1, at y = 2
  // - 0.5.
  holder->_toyHolderModel.organizerXMode = Organizer(1, 2, 3);
  M::ShopItemInstance* items[3];
  for (auto& it : items) {
    it = NewToy();
    holder->Push(it);
  }
  ExpectVec(items[1]->transform().position(), {kBoxSide, 2, 0});
  ExpectVec(items[2]->transform().position(), {0, 2 - kBoxSide, 0}, "layers go down");

  MakeStand(StandType::StraightZMode, 8);
  holder->transform().SetEulerAngles({0, 90, 0});  // the stand faces +X
  M::ShopItemInstance* item = NewToy();
  holder->Push(item);
  ExpectVec(item->transform().forward(), {1, 0, 0}, "faces where the stand faces");
}

TEST_F(ToyHolderTest, CircleStandPlacesGoodsOnARingFacingTheCentre) {
  MakeStand(StandType::Circle, 8);
  holder->_toyHolderModel.organizerXMode = Organizer(1, 1, 2);  // 8 / 2 = 4 per ring, 90 degrees apart
  // Centre (0, 2, 0) under the anchor's height, radius 2; the ring starts at the anchor's z (2) read as radians.
  first->transform().SetPosition({0, 2, 2});
  M::ShopItemInstance* items[5];
  for (auto& it : items) {
    it = NewToy();
    holder->Push(it);
  }
  const float r = 2.0f;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // 0.017453292 turns degrees into radians. For i = 0 theta is 2, which puts the item at about x
    // = -1.82, z = -0.83.
    const float theta = 2.0f + float(i) * 90.0f * 0.017453292f;
    // Four items fill a ring, so the fifth is back at the first one's angle, 0.22 lower.
    const float y = i < 4 ? 2.0f : 2.0f - 0.22f;
    ExpectVec(items[i]->transform().position(), {std::sin(-theta) * r, y, std::cos(theta) * r});
    // The ring's centre is on the world's Y axis, so the negated position points at it once the
    // height is dropped.
    glm::vec3 toCentre = -items[i]->transform().position();
    toCentre.y = 0;
    ExpectVec(items[i]->transform().forward(), glm::normalize(toCentre), "faces the centre");
  }
}

TEST_F(ToyHolderTest, CircleStandWithNoRingCountDoesNotDivideByZero) {
  MakeStand(StandType::Circle, 8);
  holder->_toyHolderModel.organizerXMode = Organizer(1, 1, 0);
  first->transform().SetPosition({0, 2, 0});
  M::ShopItemInstance* item = NewToy();
  holder->Push(item);
  // The check is that the push completes and the item is held; where it lands is left open.
  EXPECT_EQ(holder->Count(), 1);
}

TEST_F(ToyHolderTest, RefusesPushesWhileClosed) {
  MakeStand(StandType::StraightXMode, 8);
  Counter pushed;
  holder->OnPushToy.Add(pushed.Fn());
  M::ShopItemInstance* item = NewToy();
  // A spot far from every slot, so that any move by the refused push would show.
  item->transform().SetPosition({9, 9, 9});
  holder->SetCanPush(false);
  holder->Push(item);
  EXPECT_EQ(holder->Count(), 0);
  EXPECT_EQ(pushed.n, 0);
  EXPECT_EQ(item->transform().parent(), nullptr);
  ExpectVec(item->transform().position(), {9, 9, 9});
  holder->SetCanPush(true);
  holder->Push(item);
  EXPECT_EQ(holder->Count(), 1);
}

TEST_F(ToyHolderTest, LookAheadSlotsCycleThroughCapacity) {
  MakeStand(StandType::StraightXMode, 3);
  const glm::vec3 want[] = {{0, 2, 0}, {kBoxSide, 2, 0}, {2 * kBoxSide, 2, 0}, {0, 2, 0}, {kBoxSide, 2, 0}};
  // GetPos advances a counter of its own that wraps at the capacity: with 3, the fourth call is
  // back at slot 0.
  for (int i = 0; i < 5; ++i) ExpectVec(holder->GetPos(), want[i], "slot");
  holder->GetPos();
  holder->Initialized(StandType::StraightXMode);
  ExpectVec(holder->GetPos(), want[0], "reset");
  EXPECT_EQ(holder->Count(), 0) << "looking ahead places nothing";

  // A cross stand's look-ahead alternates arms as its goods do.
  MakeStand(StandType::Cross, 4);
  ExpectVec(holder->GetPos(), {0, 2, 0}, "X arm");
  ExpectVec(holder->GetPos(), {5, 2, 0}, "Z arm");
  ExpectVec(holder->GetPos(), {kToySide, 2, 0}, "X arm 1");
}

TEST_F(ToyHolderTest, PushAndPopLogTheStandName) {
  MakeStand(StandType::StraightXMode, 3);
  engine::LogCapture log;
  holder->Push(NewToy());
  EXPECT_TRUE(log.Contains("shelf pushToy"));
  holder->Pop();
  EXPECT_TRUE(log.Contains("shelf popToy"));
}

// ---- bags ----

class BagHolderTest : public MechanicsTest {
 protected:
  void SetUp() override {
    // The base set-up must come first, as it registers the templates and fills the market
    // factories that NewBag uses.
    MechanicsTest::SetUp();
    holder = Object("tray", {0, 1, 0}, Object("customer"))->AddComponent<M::BagHolder>();
    holder->capacity = 3;
    holder->_bagHolderModel.firstItemPosition = Object("left", {-1, 1, 0}, &holder->gameObject());
    holder->_bagHolderModel.secendItemPosition = Object("right", {1, 1, 0}, &holder->gameObject());
  }
  M::BagHolder* holder = nullptr;
};

TEST_F(BagHolderTest, BagsAlternateSidesAndFanOutByPairs) {
  Counter notices;
  holder->pushAction.Add(notices.Fn());
  M::BagInstance* bags[3];
  for (auto& b : bags) {
    b = NewBag();
    holder->Push(b);
  }
  // The left anchor is at world (-1, 1, 0) and the tray at (0, 1, 0), so the local position is
  // (-1, 0, 0).
  ExpectVec(bags[0]->transform().localPosition(), {-1, 0, 0}, "odd: the first anchor");
  ExpectVec(bags[1]->transform().localPosition(), {1, 0, 0}, "even: the second anchor");
  ExpectVec(bags[2]->transform().localPosition(), {-1, 0, 0});
  // Roll about Z in radians: bag 1 k=0, bag 2 k=1 (+0.35), bag 3 k=1 (-0.35).
  auto roll = [](M::BagInstance* b) {
    float deg = b->transform().localEulerAngles().z;
    // Euler angles may be reported from 0 to 360: a roll of -0.35 rad can read as about 339.95
    // degrees, which this turns back into -20.05.
    if (deg > 180.0f) deg -= 360.0f;
    return glm::radians(deg);
  };
  EXPECT_NEAR(roll(bags[0]), 0.0f, 1e-4f);
  EXPECT_NEAR(roll(bags[1]), 0.35f, 1e-4f);
  EXPECT_NEAR(roll(bags[2]), -0.35f, 1e-4f);
  EXPECT_EQ(bags[2]->gameObject().name(), "Bag 3");
  // Unlike a box holder, a bag holder raises pushAction itself, once per bag pushed here.
  EXPECT_EQ(notices.n, 3);
  EXPECT_EQ(holder->FakeListCount, 0) << "a bag holder does not count its notices";
}

TEST_F(BagHolderTest, AFullHolderLeavesTheBagWhereItIs) {
  for (int i = 0; i < 3; ++i) holder->Push(NewBag());
  M::BagInstance* extra = NewBag();
  extra->transform().SetPosition({7, 0, 7});
  Counter pushed;
  holder->OnPushToy.Add(pushed.Fn());
  holder->Push(extra);
  EXPECT_EQ(holder->Count(), 3);
  EXPECT_EQ(pushed.n, 0);
  // A refused bag is neither parented nor moved, and OnPushToy stays silent, so the caller still
  // has it as it was.
  EXPECT_EQ(extra->transform().parent(), nullptr);
  ExpectVec(extra->transform().position(), {7, 0, 7});
}

TEST_F(BagHolderTest, PopRaisesItsNoticeAndEmptyPushMakesAHiddenBag) {
  Counter pops, started;
  holder->popAction.Add(pops.Fn());
  holder->OnStartPush.Add(started.Fn());
  // Push without an argument has the holder make its own bag, inactive but counted like any other.
  holder->Push();
  ASSERT_EQ(holder->Count(), 1);
  EXPECT_FALSE(holder->GetToysList()[0]->gameObject().activeSelf());
  EXPECT_EQ(started.n, 0) << "no callbacks for a made bag";
  engine::LogCapture log;
  EXPECT_NE(holder->Pop(), nullptr);
  EXPECT_EQ(pops.n, 1);
  EXPECT_TRUE(log.Contains("customer popBag"));
}

// ---- tokens ----

TEST_F(HolderTest, TokensAreLaidOutAtOnceByTheirOwnSize) {
  auto* h = Object("money", {2, 0, 0})->AddComponent<M::TokenHolder>();
  // Built by hand because the fixture's Organizer helper makes box organizers.
  auto org = std::make_shared<Tovaro::Utility::TokenOrganizer>();
  org->_row = 2;
  org->_col = 2;
  org->_page = 5;
  h->_tokenHolderModel.organizer = org;
  M::TokenInstance* tokens[5];
  for (auto& t : tokens) {
    t = market->tokenFactory->Create();
    h->Push(t);
  }
  // In a 2 x 2 layer index 3 is column 1, row 1, and index 4 opens the layer above; the steps are
  // the token's side of 0.2.
  ExpectVec(tokens[3]->transform().position(), {2 + 0.2f, 0, 0.2f});
  ExpectVec(tokens[4]->transform().position(), {2, 0.2f, 0}, "next layer");
  EXPECT_EQ(tokens[4]->gameObject().name(), "token 5");
  EXPECT_TRUE(h->OneRawStacked());
  // A full layer is rows times columns, 2 * 2 = 4, which the five tokens exceed.
  EXPECT_EQ(h->GetFullRawAmount(), 4);
  EXPECT_EQ(h->Item(4), tokens[4]);
  EXPECT_EQ(h->Item(5), nullptr);
  EXPECT_EQ(h->Item(-1), nullptr);
  EXPECT_TRUE(h->Contains(tokens[0]));

  EXPECT_THROW(tokens[1]->OnTransportStart(), Tovaro::NotImplementedError);
  h->Destroy(tokens[0]);
  EXPECT_FALSE(h->Contains(tokens[0]));
  EXPECT_EQ(h->TokensCount(), 4);
  // Drains the remaining four; the loop ends because PopDestroy returns false once nothing is
  // left.
  while (h->PopDestroy()) {
  }
  engine::LogCapture log;
  EXPECT_EQ(h->Pop(), nullptr);
  EXPECT_TRUE(log.Contains("There is no token to transport", engine::LogLevel::Error));
}

TEST_F(HolderTest, StackAndHideJumpsThenCallsBackAndDestroys) {
  engine::SceneObject* o = Object("note", {0, 0, 0});
  // The object is destroyed at the end of the jump, so the last check must go through this
  // reference and not through the raw pointer.
  engine::Ref<engine::SceneObject> ref(o);
  int calls = 0;
  M::ObjectStackJuicy::StackAndHide(o->transform(), {4, 0, 0}, [&] { ++calls; });
  RunFor(0.1f);
  EXPECT_GT(o->transform().position().y, 0.1f) << "it hops";
  EXPECT_EQ(calls, 0);
  // 0.22 s in all: by now the jump has ended, the callback has run once and the object is gone.
  RunFor(0.12f);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(ref);
}

}  // namespace
