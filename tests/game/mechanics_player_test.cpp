// The player: joystick movement and touch notices, carrying and the stand-still hand-over, the carried-box
// countdown outside the shop, upgrades, animation choice, and the first playable loop end to end.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/input/joystick.h"
#include "engine/ui/widgets.h"
#include "game/core/game_controller.h"
#include "game/core/gameplay_events.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/presentation/animation_controller.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/progress.h"
#include "game/progression/upgrade_system.h"
#include "mechanics_fixture.h"

namespace {

using namespace mechanics_testing;
using M::BoxType;
namespace G = Tovaro::Gameplay;
using Anim = AnimationController::AnimationType;

constexpr float kSpeed = 250.0f;  // x 0.02 s: 5 scene units per second at full tilt

// Clears the input's this-frame flags at the end of every frame, as the platform does before the next one, so that
// what a test feeds between two frames is read by the next.
struct InputFrameEnd : engine::Subsystem {
  void OnLateStep(engine::World&, float) override { engine::Input::BeginFrame(); }
};

// Each test gets one fully wired player at the origin, with speed 250 and capacity 3 in its data.
// Input, mixer records and event handlers are reached through static calls, so they outlive a test
// and have to be reset or removed by hand.
class PlayerTest : public MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    engine::Input::Reset();
    // Registered by address, so TearDown has to take it off the world before this fixture member
    // goes away.
    world.AddSubsystem(&inputFrames);
    // Played counts records since this call. Without it, sounds from an earlier test would be
    // counted too.
    engine::Audio::BuiltInNullMixer().Clear();
    Object("ticker")->AddComponent<EventTicker>();
    market->upgradeSystem = std::make_shared<UpgradeSystem>();
    // Speed first, then capacity. The 3 is what the capacity checks below expect, as the stacks
    // themselves are made with 0.
    market->upgradeSystem->playerData = std::make_shared<PlayerData>(PlayerData{kSpeed, 3});

    // Played finds a clip by this name, so the strings here and in the tests must match.
    putClip = engine::AudioClip("put_paper", 1000, 1, std::vector<float>(100, 0.1f));
    collectClip = engine::AudioClip("collect_paper", 1000, 1, std::vector<float>(100, 0.1f));
    engine::SceneObject* audio = Object("audio");
    auto* manager = audio->AddComponent<AudioManager>();
    manager->soundEffectAudioSource = audio->AddComponent<engine::AudioSource>();
    // The table holds the addresses of the fixture's clips, which lets a test compare an event's
    // clip with &putClip directly.
    manager->sounds = {{AudioType::PutPaper, &putClip}, {AudioType::CollectPaper, &collectClip}};

    // Comes last, so the upgrade data and the sounds are in place before the player's components
    // wake.
    MakePlayer({0, 0, 0});
  }
  void TearDown() override {
    world.RemoveSubsystem(&inputFrames);
    // Some tests end with a key or a pointer still down, such as Up in the velocity test. Without
    // this reset it would still be held when the next test starts.
    engine::Input::Reset();
    MechanicsTest::TearDown();
  }

  void MakePlayer(glm::vec3 at) {
    // Components added inside the scope wake together when it closes, by which time the references
    // below are set. Outside a scope they wake as soon as they are added, which the late player
    // test relies on.
    engine::BuildScope scope(world);
    stick = Object("joystick")->AddComponent<engine::Joystick>();
    engine::SceneObject* root = Object("player", at);
    rb = root->AddComponent<engine::Rigidbody>();
    root->AddComponent<engine::CircleCollider>()->radius = 0.35f;
    mover = root->AddComponent<PlayerMovementController>();
    mover->variableJoystick = stick;
    mover->rb = rb;
    auto graph = std::make_shared<engine::AnimatorController>("character");
    // The tests read the two parameters and not the state being played, so one state is enough for
    // the graph.
    graph->AddInt("State").AddFloat("Speed", 1.0f).AddState("Idle", 1.0f);
    animator = root->AddComponent<engine::Animator>();
    animator->SetController(graph);
    anim = root->AddComponent<AnimationController>();
    player = root->AddComponent<M::Player>();
    // Capacity 0 is a placeholder: at start the player sets it from the player data, here to 3.
    player->boxHolder = MakeBoxHolder("stack", 0, at + glm::vec3(0, 1, -0.5f), root);
    engine::SceneObject* ringObject = Object("ring", at + glm::vec3(0, 2, 0), root);
    ring = ringObject->AddComponent<Progress>();
    ring->progressImg = ringObject->AddComponent<engine::Image>();
    // Made without a parent, so the label moves with the player only through _follow and offset.
    engine::SceneObject* labelObject = Object("max label", at);
    label = labelObject->AddComponent<PlayerMaxLabel>();
    label->_follow = root;
    label->offset = {0, 2.5f, 0};
    label->_renderer = labelObject->AddComponent<engine::MeshRenderer>();
    player->_playerMovementController = mover;
    player->_animationController = anim;
    player->_maxLabel = label;
    player->progress = ring;
  }

  void Hold(engine::Key key) { engine::Input::OnKey(key, true); }
  void Release(engine::Key key) { engine::Input::OnKey(key, false); }

  // Builds a trigger cube that feeds a bare holder. No stand is behind it, so nothing unpacks the
  // dropped boxes and they stay in the holder's count.
  M::BoxHolderReceiveZone* MakeDropZone(M::BoxHolder* into, glm::vec3 at, float size) {
    engine::SceneObject* o = Object("drop", at);
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = glm::vec3(size);
    auto* zone = o->AddComponent<M::BoxHolderReceiveZone>();
    zone->SetBoxHolder(into);
    return zone;
  }

  // Puts n boxes straight onto the stack, past zones and Transport. The pushes still count as
  // arrivals, so each one plays the collect sound, but they leave FakeListCount alone.
  void Carry(int n, BoxType type = BoxType::Toy) {
    player->boxHolder->boxType = type;
    Fill(*player->boxHolder, n);
  }

  float VelocityLength() const { return glm::length(rb->velocity()); }
  size_t Played(const char* clip) const {
    const auto& r = engine::Audio::BuiltInNullMixer().records;
    return size_t(std::count_if(r.begin(), r.end(), [&](const auto& rec) {
      return rec.call == engine::NullMixer::Call::PlayEffect && rec.clip == clip;
    }));
  }

  InputFrameEnd inputFrames;
  engine::AudioClip putClip, collectClip;
  engine::Joystick* stick = nullptr;
  engine::Rigidbody* rb = nullptr;
  PlayerMovementController* mover = nullptr;
  engine::Animator* animator = nullptr;
  AnimationController* anim = nullptr;
  M::Player* player = nullptr;
  Progress* ring = nullptr;
  PlayerMaxLabel* label = nullptr;
};

// ---- movement ----

TEST_F(PlayerTest, VelocityIsTheAxesTimesSpeedTimesThePhysicsStep) {
  // The speed is copied from the player data at start, so frames must run before it can be read.
  Frames(2);
  EXPECT_FLOAT_EQ(mover->speed, kSpeed) << "taken from the player data at start";
  struct Case {
    engine::Key key;
    glm::vec3 velocity;
  } cases[] = {
      {engine::Key::Up, {0, 0, kSpeed * 0.02f}},      // joystick vertical: world forward (+z)
      {engine::Key::Right, {kSpeed * 0.02f, 0, 0}},   // joystick horizontal: world right (+x)
      {engine::Key::Down, {0, 0, -kSpeed * 0.02f}},
  };
  for (const Case& c : cases) {
    Hold(c.key);
    // A frame is 1/60 s and a physics step 0.02 s, so one frame can pass without a step, while
    // three frames (0.05 s) span at least two.
    Frames(3);
    ExpectVec(rb->velocity(), c.velocity, "moving");
    ExpectVec(player->transform().forward(), glm::normalize(c.velocity), "faces where it walks");
    EXPECT_FALSE(player->Stopped());
    Release(c.key);
    Frames(3);
    ExpectVec(rb->velocity(), glm::vec3(0.0f), "joystick at rest");
    ExpectVec(player->transform().forward(), glm::normalize(c.velocity), "keeps its last facing");
    EXPECT_TRUE(player->Stopped());
  }
  // Scales the velocity on top of the speed: 2 x 250 x 0.02 = 10 units per second instead of 5.
  mover->moveIndicator = 2;
  Hold(engine::Key::Up);
  Frames(3);
  ExpectVec(rb->velocity(), {0, 0, 2 * kSpeed * 0.02f}, "the multiplier");
}

TEST_F(PlayerTest, TouchNoticesFollowPressHoldAndRelease) {
  std::vector<std::string> heard;
  mover->OnStartMove.Add([&] { heard.push_back("start"); });
  mover->OnMove.Add([&] { heard.push_back("move"); });
  mover->OnStop.Add([&] { heard.push_back("stop"); });
  Frame();
  EXPECT_TRUE(mover->isStop) << "still from enabling until the first touch";
  EXPECT_TRUE(heard.empty());
  // The press frame raises start alone and the held frame raises move. The two frames after the
  // release add a single stop between them, so resting repeats no notice.
  engine::Input::OnPointerDown(1, {100, 100});
  Frame();
  Frame();
  engine::Input::OnPointerUp(1, {100, 100});
  Frame();
  Frame();
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "move", "stop"}));
  EXPECT_TRUE(mover->isStop);
  // A different pointer id begins a new cycle, so the notices are not tied to the first finger.
  engine::Input::OnPointerDown(2, {50, 50});
  Frame();
  EXPECT_EQ(heard.back(), "start");
  EXPECT_FALSE(mover->isStop);
}

TEST_F(PlayerTest, KeyboardMoverForTryingThingsOut) {
  auto* m = Object("tester", {0, 0, 0})->AddComponent<Movement>();
  // Half a second at 6 units per second is 3 units. One frame is 0.1 units, so the 0.11 tolerance
  // allows the key to act one frame more or less, and 0.22 does the same for two legs.
  m->speed = 6;
  m->transform().SetEulerAngles({0, 90, 0});  // its own right is world -z
  Hold(engine::Key::W);
  RunFor(0.5f);
  Release(engine::Key::W);
  EXPECT_NEAR(m->transform().position().z, -3.0f, 0.11f) << "W goes toward -z";
  Hold(engine::Key::D);
  RunFor(0.5f);
  Release(engine::Key::D);
  EXPECT_NEAR(m->transform().position().z, -6.0f, 0.22f) << "D goes along its own right";
  // Turned by 90 degrees, the object's own forward lies along world x. An x that stays at 0 shows
  // that W does not follow the object's own forward.
  EXPECT_NEAR(m->transform().position().x, 0.0f, 1e-3f);
}

// ---- hand-over ----

TEST_F(PlayerTest, BoxesAreDroppedOnlyWhileStandingStill) {
  M::BoxHolder* stand = MakeBoxHolder("stand boxes", 10, {4, 0, 0});
  stand->boxType = BoxType::Toy;
  // Six units wide around x = 4, the zone spans x = 1 to 7, so the player starts outside it at 0.
  MakeDropZone(stand, {4, 0, 0}, 6.0f);
  Carry(3);
  Frame();
  // Set after the first frame, because the start would overwrite it with the player data. In the 4
  // s below the player covers about 1.6 units, which takes its centre past the zone's edge at x =
  // 1.
  mover->speed = 20.0f;  // 0.4 scene units per second: a slow walk through a wide zone
  Hold(engine::Key::Right);
  RunFor(4.0f);
  EXPECT_GT(player->transform().position().x, 1.0f) << "well inside the zone";
  EXPECT_EQ(stand->Count(), 0) << "walking through drops nothing";
  Release(engine::Key::Right);
  RunFor(1.0f);
  EXPECT_EQ(stand->Count(), 3) << "standing still, the stack empties into the stand";
  EXPECT_EQ(player->boxHolder->boxType, BoxType::None) << "an empty stack carries no kind";
}

TEST_F(PlayerTest, TransportHandsOneHiddenBoxOverWithItsNoticesAndEvents) {
  // Lets the player start before the stack is filled and handed over.
  Frame();
  Carry(2);
  M::BoxHolder* stand = MakeBoxHolder("stand boxes", 2);
  G::BoxTransportToHolderStart* started = nullptr;
  int paperEvents = 0;
  // The notices are static and these handlers capture locals, so both tokens are removed before
  // the test returns. A handler left behind would write to dead variables.
  auto t1 = G::BoxTransportToHolderStart::OnExecute.Add([&](G::BoxTransportToHolderStart& e) { started = &e; });
  auto t2 = G::PlayerTransportingPaper::OnExecute.Add([&](G::PlayerTransportingPaper&) { ++paperEvents; });
  // The stack gives up its last box first, so the back of the list is the one to follow.
  M::BoxInstance* top = player->boxHolder->GetBoxesList().back().Get();
  player->Transport(stand);
  // The box changes hands inside the call, while the events, the sound among them, run in the next
  // frame.
  ASSERT_EQ(stand->Count(), 1);
  EXPECT_EQ(stand->GetBoxesList()[0].Get(), top);
  EXPECT_FALSE(top->gameObject().activeSelf()) << "hidden until the stand unpacks it";
  // FakeListCount follows the hand-over notices and not the list. The stand goes from 0 to 1. The
  // player's goes from 0 to -1, because Carry filled the stack without raising notices.
  EXPECT_EQ(stand->FakeListCount, 1);
  EXPECT_EQ(player->boxHolder->FakeListCount, -1);
  Frame();
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->paper.Get(), top);
  EXPECT_EQ(started->FromBoxHolder.Get(), player->boxHolder.Get());
  EXPECT_EQ(started->ToBoxHolder.Get(), stand);
  EXPECT_EQ(started->clip, &putClip);
  EXPECT_EQ(paperEvents, 1);
  EXPECT_EQ(Played("put_paper"), 1u) << "the event plays the put-down sound";

  // Raises the stand's FakeListCount from 1 to 2, its capacity, while its list still holds one
  // box. The refusal below therefore shows that fullness is judged by the notices and not by the
  // list.
  stand->pushAction.Invoke();  // the stand's stock is full now (2 handed over)
  player->Transport(stand);
  EXPECT_EQ(stand->Count(), 1) << "a full stand takes nothing";
  G::BoxTransportToHolderStart::OnExecute.Remove(t1);
  G::PlayerTransportingPaper::OnExecute.Remove(t2);
}

TEST_F(PlayerTest, EveryBoxArrivingOnTheStackPlaysTheCollectSound) {
  Frame();
  // The boxes are pushed directly and no hand-over runs, so the sound hangs on the stack's own
  // arrival notice.
  Carry(2);
  EXPECT_EQ(Played("collect_paper"), 2u);
}

TEST_F(PlayerTest, WiringGivenAfterThePlayerWokeIsTakenUpAtStart) {
  auto* late = Object("late player")->AddComponent<M::Player>();  // awake and enabled with nothing wired
  // Assigned after the component woke, so subscriptions made on waking cannot have covered this
  // stack. The first frame has to pick it up.
  late->boxHolder = MakeBoxHolder("late stack", 0, {0, 0, 0}, &late->gameObject());
  late->_maxLabel = label;
  Frame();
  EXPECT_EQ(late->boxHolder->capacity, 3);
  late->boxHolder->Push(NewBox());
  // Exactly one: a stack subscribed to twice would play the sound twice for one push.
  EXPECT_EQ(Played("collect_paper"), 1u);
  // Raised by hand, since one box is short of the capacity of 3.
  late->boxHolder->OnReachMaximumCapacity.Invoke();
  EXPECT_TRUE(label->_renderer->enabled());
  late->boxHolder->Pop();
  EXPECT_EQ(late->boxHolder->boxType, BoxType::None);
}

TEST_F(PlayerTest, AFullStackShowsTheMaxLabelForTwoSeconds) {
  Frames(2);
  auto* r = label->_renderer.Get();
  EXPECT_FALSE(r->enabled()) << "hidden before its first frame";
  // The notice is invoked directly on an empty stack, so the label depends on the notice and not
  // on a count of boxes.
  player->boxHolder->OnReachMaximumCapacity.Invoke();
  EXPECT_TRUE(r->enabled());
  RunFor(1.9f);
  EXPECT_TRUE(r->enabled());
  ExpectVec(label->transform().position(), player->transform().position() + glm::vec3(0, 2.5f, 0), "follows");
  // Brings the time since the notice to 2.1 s, just past the two seconds. The check at 1.9 s holds
  // the other side.
  RunFor(0.2f);
  EXPECT_FALSE(r->enabled());
}

TEST_F(PlayerTest, ACapacityUpgradeLetsTheNextShelfVisitFillTheLargerStack) {
  // A shelf of toy boxes with its send zone to the left.
  engine::SceneObject* shelfRoot = Object("shelf", {-5, 0, 0});
  auto* sender = shelfRoot->AddComponent<M::BoxShelf>();
  sender->boxHolder = MakeBoxHolder("shelf boxes", 10, {-5, 0, 0}, shelfRoot);
  sender->boxHolder->boxType = BoxType::Toy;
  engine::SceneObject* pick = Object("pick up", {-5, 0, 0}, shelfRoot);
  // The zone will be 2 units wide around x = -5, from -6 to -4, so the player at the origin starts
  // outside it.
  pick->AddComponent<engine::BoxCollider>()->isTrigger = true;
  pick->GetComponent<engine::BoxCollider>()->size = glm::vec3(2.0f);
  auto* zone = pick->AddComponent<M::BoxHolderZoneSend>();
  // This shelf is given no zone of its own, so the link is made by hand.
  zone->SetTransporter(sender, sender->boxHolder.Get());
  // Eight boxes cover both visits, 3 and then 2 more, with 3 to spare. No generator refills this
  // shelf, so supply must not be what stops the second fill.
  Fill(*sender->boxHolder, 8);

  Frame();
  player->transform().SetPosition({-5, 0, 0});
  RunFor(1.5f);
  EXPECT_EQ(player->boxHolder->Count(), 3) << "up to the old capacity";
  EXPECT_EQ(player->boxHolder->boxType, BoxType::Toy);

  market->upgradeSystem->playerData->capacity = 5;
  // The notice carries no value: the player reads the data again when it runs, so the data must be
  // changed first.
  Simulation::Schedule<G::ManagerUpgradeCapacity>(0.0f);
  Frame();
  EXPECT_EQ(player->boxHolder->capacity, 5);
  // Leaves the zone and comes back, which makes the second fill a new visit. The 0.2 s spans about
  // ten physics steps, time for the exit to be noticed.
  player->transform().SetPosition({5, 0, 5});
  RunFor(0.2f);
  player->transform().SetPosition({-5, 0, 0});
  RunFor(1.5f);
  EXPECT_EQ(player->boxHolder->Count(), 5);

  market->upgradeSystem->playerData->speed = 300.0f;
  Simulation::Schedule<G::ManagerUpgradeSpeed>(0.0f);
  Frame();
  EXPECT_FLOAT_EQ(mover->speed, 300.0f);
}

// The player listens to its own stack and to the upgrade notices. Whichever side goes first, nothing is left
// behind: a stack destroyed under an enabled player leaves handles that end nothing, and a destroyed player leaves
// no handler on the static notices (under ASan, a left-behind one would touch the freed player at the next upgrade).
TEST_F(PlayerTest, SubscriptionsEndWithWhicheverSideGoesFirst) {
  // Takes the player's own handler off the count. No frame has run yet, so the player must have
  // subscribed when it was enabled. The same number is later compared with the speed notice, which
  // holds while both have equally many other handlers.
  const size_t others = G::ManagerUpgradeCapacity::OnExecute.Count() - 1;
  world.Destroy(&player->boxHolder->gameObject());
  Frame();
  // Switching off and on makes the player drop and take up its subscriptions once with no stack to
  // listen to. A handler added twice here would show up in the counts below.
  player->gameObject().SetActive(false);  // its stack's events are gone with the stack
  player->gameObject().SetActive(true);
  Frame();
  world.Destroy(&player->gameObject());
  Frame();
  EXPECT_EQ(G::ManagerUpgradeCapacity::OnExecute.Count(), others);
  EXPECT_EQ(G::ManagerUpgradeSpeed::OnExecute.Count(), others);
  Simulation::Schedule<G::ManagerUpgradeCapacity>(0.0f);
  Simulation::Schedule<G::ManagerUpgradeSpeed>(0.0f);
  Frame();
}

// ---- the carried-box countdown ----

class ShopFloorTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    shop = Object("shop")->AddComponent<Shop>();
    engine::SceneObject* floor = Object("floor", {0, 0, 0});
    auto* box = floor->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    // The floor spans x = -5 to 5 and the bin x = 19 to 21. The tests use three spots: 0 in the
    // shop, 8 in neither and 20 in the bin.
    box->size = glm::vec3(10.0f);
    floor->AddComponent<M::ShopZone>()->_shop = shop;
    engine::SceneObject* bin = Object("trash", {20, 0, 0});
    auto* binBox = bin->AddComponent<engine::BoxCollider>();
    binBox->isTrigger = true;
    binBox->size = glm::vec3(2.0f);
    bin->AddComponent<M::TrashZone>();
    Frames(3);  // the player starts inside the shop
  }
  // Moves the player at once, without walking, then gives the triggers three frames to notice.
  // Those 0.05 s already count toward a countdown that the move starts.
  void Place(glm::vec3 at) {
    player->transform().SetPosition(at);
    Frames(3);
  }
  Shop* shop = nullptr;
};

TEST_F(ShopFloorTest, BoxesCarriedOutOfTheShopGoAfterTwoSecondsUnlessThePlayerComesBack) {
  Carry(3);
  Place({8, 0, 0});  // out of the shop
  EXPECT_TRUE(ring->gameObject().activeSelf()) << "the ring fills";
  RunFor(1.0f);
  Place({0, 0, 0});  // back in time
  EXPECT_FALSE(ring->gameObject().activeSelf());
  // Longer than a whole countdown, so one that was hidden but still running would have emptied the
  // stack by now.
  RunFor(2.5f);
  EXPECT_EQ(player->boxHolder->Count(), 3);

  Place({8, 0, 0});
  // With the 0.05 s inside Place the player has been out for about 2.15 s.
  RunFor(2.1f);
  EXPECT_EQ(player->boxHolder->Count(), 0) << "staying out two seconds destroys the stack";
  EXPECT_EQ(player->boxHolder->boxType, BoxType::None);
  EXPECT_FALSE(ring->gameObject().activeSelf());
}

TEST_F(ShopFloorTest, EmptyHandsStartNoCountdown) {
  Place({8, 0, 0});
  EXPECT_FALSE(ring->gameObject().activeSelf());
}

TEST_F(ShopFloorTest, TheTrashZoneDestroysCarriedBoxesUnlessLeftInTime) {
  Carry(2);
  Place({20, 0, 0});  // leaving the shop and entering the bin both start the ring; the bin keeps it going
  RunFor(1.0f);
  // This spot is outside the shop too, but that exit was noticed on the way to the bin, so nothing
  // starts the countdown again.
  Place({8, 0, 0});  // out of the bin before the ring is full: the ring is hidden, the boxes stay
  RunFor(2.5f);
  EXPECT_EQ(player->boxHolder->Count(), 2);
  Place({20, 0, 0});
  // The first second in the bin does not carry over: a new entry needs its full two seconds.
  RunFor(2.1f);
  EXPECT_EQ(player->boxHolder->Count(), 0);
}

TEST_F(ShopFloorTest, EnteringAShopMakesItTheCurrentOne) {
  engine::SceneObject* gc = nullptr;
  {
    engine::BuildScope scope(world);
    gc = Object("controller");
    Simulation::SetModel<Tovaro::Core::GameController>(gc->AddComponent<Tovaro::Core::GameController>());
    gc->SetActive(false);  // registered, but its start-up does not run here
  }
  // The player already stood in the shop when the controller was registered. It has to leave
  // first, so that coming back counts as entering.
  Place({8, 0, 0});
  Place({0, 0, 0});
  EXPECT_EQ(Simulation::GetModel<Tovaro::Core::GameController>()->_shop.Get(), shop);
}

// ---- animation ----

TEST_F(PlayerTest, AnimationFollowsMotionAndLoad) {
  struct Case {
    bool walking, carrying;
    Anim want;
  } cases[] = {
      {false, false, Anim::Idle},
      {false, true, Anim::Collect},
      {true, false, Anim::Walk},
      {true, true, Anim::WalkWithBag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.want));
    while (player->boxHolder->HasBox()) player->boxHolder->Destroy();
    if (c.carrying) Carry(1);
    if (c.walking) Hold(engine::Key::Up);
    Frames(3);
    // The State parameter holds the number of the animation type itself.
    EXPECT_EQ(animator->GetInteger("State"), int(c.want));
    // Also runs for the standing cases, where it changes nothing. The frames after it bring the
    // player to rest before the next case.
    Release(engine::Key::Up);
    Frames(3);
  }
  anim->SetSpeed(1.5f);
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 1.5f);
}

// ---- editor-wired operations ----

TEST_F(PlayerTest, UnlockPushBackAndStackVisibility) {
  Frame();
  // Made without being scheduled, so no handler on the notice runs and the operation is called
  // directly. The test owns the event and deletes it below.
  auto* ev = Simulation::New<G::UnlockNewItem>();
  ev->pushPlayerToPosition = Object("outside", {3, 0, -4});
  player->RetransformPlayerPosition(*ev);
  ExpectVec(player->transform().position(), {3, 0, -4});
  ev->pushPlayerToPosition.Reset();
  player->RetransformPlayerPosition(*ev);
  ExpectVec(player->transform().position(), {3, 0, -4}, "no point: stays");
  delete ev;

  player->DeactiveBoxHolder();
  EXPECT_FALSE(player->boxHolder->gameObject().activeSelf());
  player->ActiveBoxHolder();
  EXPECT_TRUE(player->boxHolder->gameObject().activeSelf());
}

// ---- the first playable loop ----

TEST_F(PlayerTest, PickUpAtTheShelfStockTheStandAndSeeGoodsAppear) {
  Shop* shop = Object("shop")->AddComponent<Shop>();
  // Stations are listed under the entry for their box type, so the shop needs a toy entry before
  // the shelf and the stand register.
  shop->workerZoneList.push_back(WorkerZone{BoxType::Toy, {}, {}});
  M::Stand* stand = nullptr;
  M::BoxShelf* shelf = nullptr;
  {
    engine::BuildScope scope(world);
    // Shelf and generator to the left.
    engine::SceneObject* shelfRoot = Object("shelf", {-6, 0, 0});
    shelf = shelfRoot->AddComponent<M::BoxShelf>();
    shelf->boxHolder = MakeBoxHolder("shelf boxes", 4, {-6, 0, 0}, shelfRoot);
    shelf->boxHolder->boxType = BoxType::Toy;
    engine::SceneObject* pick = Object("pick up", {-6, 0, 0}, shelfRoot);
    auto* pickBox = pick->AddComponent<engine::BoxCollider>();
    pickBox->isTrigger = true;
    pickBox->size = glm::vec3(2.0f);
    shelf->_boxSendHolderZone = pick->AddComponent<M::BoxHolderZoneSend>();
    auto* gen = Object("generator", {-7, 0, 0})->AddComponent<M::BoxGenerator>();
    gen->_shop = shop;
    gen->_shelf = shelf;
    // Generator and shelf share one holder: what is produced lands directly on the shelf.
    gen->boxHolder = shelf->boxHolder;
    gen->boxFactory = market->boxFactory;
    // A straight stand to the right.
    engine::SceneObject* standRoot = Object("stand", {6, 0, 0});
    stand = standRoot->AddComponent<M::Stand>();
    stand->boxHolder = MakeBoxHolder("stand boxes", 6, {6, 0, 0}, standRoot);
    auto* goods = Object("goods", {6, 1, 0}, standRoot)->AddComponent<M::ToyHolder>();
    goods->capacity = 6;
    goods->_toyHolderModel.organizerXMode = Organizer(1, 6, 1);
    stand->_toyHolder = goods;
    engine::SceneObject* drop = Object("drop", {6, 0, 0}, standRoot);
    auto* dropBox = drop->AddComponent<engine::BoxCollider>();
    dropBox->isTrigger = true;
    dropBox->size = glm::vec3(2.0f);
    stand->boxHolderReceiveZone = drop->AddComponent<M::BoxHolderReceiveZone>();
    // Set aside at z = 4, off the line z = 0 along which the player walks.
    engine::SceneObject* take = Object("take", {6, 0, 4}, standRoot);
    take->AddComponent<engine::BoxCollider>()->isTrigger = true;
    stand->toySendHolderZone = take->AddComponent<M::ToyHolderZoneSend>();
    stand->_shop = shop;
    stand->_standType = M::StandType::StraightXMode;
    stand->_boxType = BoxType::Toy;
  }
  // Boxes come about 0.83 s apart with the first one soon after the start, so three seconds bring
  // at least the three that the player can carry.
  RunFor(3.0f);  // the shelf fills
  ASSERT_GE(shelf->boxHolder->Count(), 3);

  Hold(engine::Key::Left);
  StepUntil([&] { return player->transform().position().x < -6.0f; }, 5.0f);
  Release(engine::Key::Left);
  RunFor(1.5f);
  EXPECT_EQ(player->boxHolder->Count(), 3) << "a full stack of the player's capacity";
  EXPECT_EQ(player->boxHolder->boxType, BoxType::Toy);

  Hold(engine::Key::Right);
  // Twelve units at 5 units per second take about 2.4 s, well under the 5.0f given. The walk ends
  // near the middle of the drop zone, which spans x = 5 to 7.
  StepUntil([&] { return player->transform().position().x > 6.0f; }, 5.0f);
  Release(engine::Key::Right);
  RunFor(1.5f);
  EXPECT_EQ(player->boxHolder->Count(), 0);
  EXPECT_EQ(stand->_toyHolder->Count(), 3) << "every box became one item of goods";
  // Three notices came in and unpacking raises none, so the stock still reads 3 although the
  // holder itself is empty.
  EXPECT_EQ(stand->boxHolder->FakeListCount, 3);
  // Boxes arrive at the stand hidden, but the goods made from them have to be visible.
  for (const auto& item : stand->_toyHolder->GetToysList()) EXPECT_TRUE(item->gameObject().activeSelf());
}

}  // namespace
