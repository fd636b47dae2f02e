// Feedback effects and footsteps: doors that count who is in the doorway, PlayAudioClip per loop and per entry,
// punches, shakes and the spin, and a synthesised clip for every kind of sound.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <set>
#include <string>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/tween/tween.h"
#include "fixtures/world_fixture.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/feedback_effects.h"
#include "game/presentation/play_audio_clip.h"
#include "game/presentation/sound_set.h"

namespace {

using namespace Tovaro::Utility;

// Puts a recording mixer in place of real sound output, so tests can count the effects that were
// played by clip name.
class EffectsTest : public testing_support::WorldTest {
 protected:
  EffectsTest() {
    // Mixer time follows the simulated world clock, so it advances with the frames a test steps
    // and not with real time.
    mixer.SetClock([this] { return world.clock().time; });
    engine::Audio::SetMixer(&mixer);
  }
  // The mixer is a member of this fixture but is reachable through a global pointer. The pointer
  // is cleared before the member is destroyed, otherwise it would dangle into the next test.
  ~EffectsTest() override { engine::Audio::SetMixer(nullptr); }

  size_t Played(std::string_view clip) const {
    size_t n = 0;
    // Each comparison adds 0 or 1. Other kinds of mixer calls for the same clip are not counted.
    for (const auto& r : mixer.records) n += r.call == engine::NullMixer::Call::PlayEffect && r.clip == clip;
    return n;
  }

  engine::NullMixer mixer;
};

// ---- doors ----

class DoorTest : public EffectsTest {
 protected:
  DoorTest() {
    engine::SceneObject* audioObject = world.CreateObject("Audio");
    audio = audioObject->AddComponent<AudioManager>();
    audio->soundEffectAudioSource = audioObject->AddComponent<engine::AudioSource>();
    // The manager gets the real synthesised set, whose door clips carry the names door_open and
    // door_close that the tests count.
    audio->sounds = SynthesisedSounds();
    engine::SceneObject* doorway = world.CreateObject("Doorway");
    door = doorway->AddComponent<Door>();
    leaf = world.CreateObject("Leaf", &doorway->transform());
    door->obj = leaf;
    door->endOpenValue = {0, 90, 0};
    // Shorter than the 0.4 s the tests run after each change, so the swing has finished when the
    // yaw is checked.
    door->duration = 0.3f;
    // Plain colliders that only serve as identities: the tests call the door's trigger methods
    // directly, without moving anything through the physics world.
    first = world.CreateObject("First")->AddComponent<engine::BoxCollider>();
    second = world.CreateObject("Second")->AddComponent<engine::BoxCollider>();
  }
  // Local to the doorway, so 0 is closed and 90 is fully open.
  float LeafYaw() const { return leaf->transform().localEulerAngles().y; }

  AudioManager* audio = nullptr;
  Door* door = nullptr;
  engine::SceneObject* leaf = nullptr;
  engine::Collider* first = nullptr;
  engine::Collider* second = nullptr;
};

TEST_F(DoorTest, ClosesOnlyWhenTheLastOfTwoLeaves) {
  door->OnTriggerEnter(*first);
  RunFor(0.4f);
  EXPECT_NEAR(LeafYaw(), 90.0f, 0.5f);
  door->OnTriggerEnter(*second);
  door->OnTriggerExit(*first);  // the first leaves while the second still stands in the doorway
  RunFor(0.4f);
  EXPECT_TRUE(door->isOpen());
  EXPECT_NEAR(LeafYaw(), 90.0f, 0.5f);
  door->OnTriggerExit(*second);
  RunFor(0.4f);
  EXPECT_FALSE(door->isOpen());
  EXPECT_NEAR(LeafYaw(), 0.0f, 0.5f);
  EXPECT_EQ(Played("door_open"), 1u) << "a second visitor does not swing an open door again";
  EXPECT_EQ(Played("door_close"), 1u);
}

TEST_F(DoorTest, AVisitorDestroyedInTheDoorwayNoLongerHoldsItOpen) {
  door->OnTriggerEnter(*first);
  door->OnTriggerEnter(*second);
  world.Destroy(&first->gameObject());
  // Destruction needs a frame to take effect before the door is asked again.
  Frame();
  // Two entries but only one exit: a bare counter would stop at 1 and keep the door open. The door
  // has to drop the destroyed visitor from its count.
  door->OnTriggerExit(*second);
  // No time has passed since the exit. The open state changes at once, while the leaf would still
  // need its 0.3 s to swing.
  EXPECT_FALSE(door->isOpen());
  EXPECT_EQ(door->visitors(), 0u);
}

// ---- footsteps ----

class FootstepTest : public EffectsTest {
 protected:
  // A looping one-second "Walk" state (the default) with a footstep at its middle, and "Idle"; "State" switches.
  void Make(float modulus) {
    auto controller = std::make_shared<engine::AnimatorController>("Steps");
    // Starts at 1, which matches the default Walk state; with 0 the first transition would lead
    // straight into Idle.
    controller->AddInt("State", 1);
    controller->AddState("Walk", 1.0f, true).AddBehaviour<PlayAudioClip>(
        std::function<void(PlayAudioClip&)>([this, modulus](PlayAudioClip& p) {
          // Half of a one-second state, so the sound is due 0.5 s into each loop.
          p.t = 0.5f;
          p.modulus = modulus;
          p.clip = &clip;
        }));
    controller->AddState("Idle", 1.0f, true);
    controller->AddTransition("Walk", "Idle").When("State", engine::ConditionMode::Equals, 0);
    controller->AddTransition("Idle", "Walk").When("State", engine::ConditionMode::Equals, 1);
    animator = world.CreateObject("Walker")->AddComponent<engine::Animator>();
    animator->SetController(controller);
  }

  // 441 samples at 44100 Hz make 10 ms of mono sound. It is a fixture member because the
  // behaviours keep a pointer to it after Make has returned.
  engine::AudioClip clip{"step", 44100, 1, std::vector<float>(441, 0.1f)};
  engine::Animator* animator = nullptr;
};

TEST_F(FootstepTest, ModulusOnePlaysOncePerLoop) {
  // The time is wrapped at 1 before it is compared with t, so 1.5 and 2.5 both count as reaching
  // the middle again.
  Make(1.0f);
  RunFor(0.45f);
  EXPECT_EQ(Played("step"), 0u);
  RunFor(0.1f);
  EXPECT_EQ(Played("step"), 1u);
  RunFor(0.9f);  // 1.45 s: the second loop has not reached its middle
  EXPECT_EQ(Played("step"), 1u);
  RunFor(1.7f);  // 3.15 s: middles at 1.5 and 2.5
  EXPECT_EQ(Played("step"), 3u);
}

TEST_F(FootstepTest, ModulusZeroPlaysOncePerEntry) {
  // Without wrapping, the time passes 0.5 once and then stays above it until the state is entered
  // anew.
  Make(0.0f);
  RunFor(3.2f);
  EXPECT_EQ(Played("step"), 1u) << "the normalized time only grows past t";
  animator->SetInteger("State", 0);
  // Gives the animator time to act on the change and settle in Idle before it is sent back.
  RunFor(0.2f);
  animator->SetInteger("State", 1);  // a new entry into the walk
  // The middle of the new walk lies 0.5 s in; the spare 0.2 s covers the switch back from Idle.
  RunFor(0.7f);
  EXPECT_EQ(Played("step"), 2u);
  RunFor(2.0f);
  EXPECT_EQ(Played("step"), 2u);
}

// ---- punches, shakes, spin, arrows ----

TEST_F(EffectsTest, PunchAndShakeTweenOnlyTheKindsThatMove) {
  struct Case {
    const char* name;
    bool punch;
    // An int because the column holds values of two different enums; each is cast back according
    // to the punch flag.
    int type;
    bool moves;
  };
  const Case cases[] = {
      {"punch position", true, int(PunchType::Position), true},
      {"punch rotation", true, int(PunchType::Rotation), true},
      {"punch scale does nothing", true, int(PunchType::Scale), false},
      {"shake position does nothing", false, int(ShakeType::Position), false},
      {"shake rotation", false, int(ShakeType::Rotation), true},
      {"shake scale does nothing", false, int(ShakeType::Scale), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::SceneObject* o = world.CreateObject(c.name);
    if (c.punch) {
      auto* p = o->AddComponent<DoPunchJuciy>();
      p->type = PunchType(c.type);
      p->punch = {0.3f, 20.0f, 0.3f};
      p->ShowAnim(false);
    } else {
      auto* s = o->AddComponent<DoShakeJuciy>();
      s->type = ShakeType(c.type);
      s->strenght = {10.0f, 10.0f, 10.0f};
      s->ShowAnim(false);
    }
    // Checked without a step in between, so the tween must already exist when ShowAnim returns.
    EXPECT_EQ(engine::Tweens::IsTweening(o->transform()), c.moves);
    // Longer than one round of 0.5 s, so a single run is over by now.
    RunFor(0.6f);
    EXPECT_FALSE(engine::Tweens::IsTweening(o->transform())) << "without the loop it ends";
    EXPECT_NEAR(glm::length(o->transform().localPosition()), 0.0f, 1e-3f) << "back where it started";
  }
}

TEST_F(EffectsTest, LoopedPunchAndShakeGoOnUntilSwitchedOff) {
  engine::SceneObject* a = world.CreateObject("a");
  auto* punch = a->AddComponent<DoPunchJuciy>();
  punch->punch = {0.0f, 0.3f, 0.0f};
  punch->ShowAnim(true);
  engine::SceneObject* b = world.CreateObject("b");
  auto* rot = b->AddComponent<DoPunchJuciy>();
  rot->type = PunchType::Rotation;
  rot->punch = {0.0f, 15.0f, 0.0f};
  rot->ShowAnim(true);
  engine::SceneObject* c = world.CreateObject("c");
  auto* shake = c->AddComponent<DoShakeJuciy>();
  shake->strenght = {5.0f, 5.0f, 5.0f};
  shake->ShowAnim(true);
  // With rounds of 0.5 s this stops 0.1 s into the fifth, when the objects are normally away from
  // rest. Switching them off there shows that they are put back and not merely halted.
  RunFor(2.1f);  // four durations and a bit: mid-way through a round
  for (engine::SceneObject* o : {a, b, c}) {
    EXPECT_TRUE(engine::Tweens::IsTweening(o->transform())) << o->name();
    o->SetActive(false);
    EXPECT_FALSE(engine::Tweens::IsTweening(o->transform())) << o->name();
    EXPECT_NEAR(glm::length(o->transform().localPosition()), 0.0f, 1e-4f) << o->name() << ": left displaced";
    // A quaternion and its negative describe the same rotation, so w may be 1 or -1 for an object
    // that is not turned.
    EXPECT_NEAR(std::abs(o->transform().localRotation().w), 1.0f, 1e-4f) << o->name() << ": left turned";
  }
  // A loop that restarted itself after being switched off would show up within these frames.
  Frames(3);
  for (engine::SceneObject* o : {a, b, c}) EXPECT_FALSE(engine::Tweens::IsTweening(o->transform())) << o->name();
}

TEST_F(EffectsTest, SpinWithAPositiveSpeedTurnsTowardNegativeAngles) {
  struct Case {
    Rotation_Juci::RotateDirection direction;
    glm::vec3 axis;
  };
  for (const Case& c : {Case{Rotation_Juci::RotateDirection::Xpos, {1, 0, 0}},
                        Case{Rotation_Juci::RotateDirection::Ypos, {0, 1, 0}},
                        Case{Rotation_Juci::RotateDirection::Zpos, {0, 0, 1}}}) {
    engine::SceneObject* o = world.CreateObject("spin");
    o->transform().SetEulerAngles({10.0f, 20.0f, 30.0f});  // overwritten
    auto* spin = o->AddComponent<Rotation_Juci>();
    spin->direction = c.direction;
    spin->speed = 90.0f;
    RunFor(0.5f);
    // Built from the component's own angle, so this checks only the axis and that the starting
    // angles are gone. The next line ties the angle to speed and time.
    const glm::quat expected = glm::angleAxis(glm::radians(spin->t), c.axis);
    // 90 degrees per second for 0.5 s gives 45, with a minus sign. One frame turns 1.5 degrees, so
    // 1.6 allows for a frame more or less.
    EXPECT_NEAR(spin->t, -45.0f, 1.6f);
    EXPECT_NEAR(std::abs(glm::dot(o->transform().rotation(), expected)), 1.0f, 1e-4f);
  }
}

TEST_F(EffectsTest, ArrowAnimationSwitchesItsOwnObject) {
  engine::SceneObject* o = world.CreateObject("arrow");
  auto* arrow = o->AddComponent<ArrowAnimation>();
  arrow->EndAnim();
  EXPECT_FALSE(o->activeSelf());
  // The object is inactive at this point, so ShowAnim has to work when called on a switched-off
  // object.
  arrow->ShowAnim();
  EXPECT_TRUE(o->activeSelf());
}

// ---- sounds ----

TEST(SoundSet, EveryAudioTypeHasItsOwnClip) {
  const std::vector<SoundsInfo> sounds = SynthesisedSounds();
  // The table is indexed by the enum value, with CloseDoor as the last one. A kind added after it
  // would need this bound moved as well as a new entry.
  ASSERT_EQ(sounds.size(), size_t(AudioType::CloseDoor) + 1);
  // Compares addresses, so two kinds pointing at the same clip object collapse into one element
  // and the final count falls short.
  std::set<const engine::AudioClip*> clips;
  for (size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE(ToString(AudioType(i)));
    EXPECT_EQ(sounds[i].type, AudioType(i));
    // Stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(sounds[i].soundEffect, nullptr);
    EXPECT_GT(sounds[i].soundEffect->length(), 0.0f);
    clips.insert(sounds[i].soundEffect);
  }
  EXPECT_EQ(clips.size(), sounds.size()) << "two kinds share a clip";
}

}  // namespace
