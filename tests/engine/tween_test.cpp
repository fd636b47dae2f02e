// Tween semantics on the fixed clock: timing and easing, delays, loops, kill with and without completing, kill by
// target, targets destroyed mid-tween, and the shapes of punch, shake, jump and rotate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/random.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "fixtures/world_fixture.h"

using engine::Ease;
using engine::LoopType;
using engine::SceneObject;
using engine::TweenHandle;
using engine::Tweens;

namespace {

constexpr float kEps = 1e-4f;

struct TweenTest : testing_support::WorldTest {
  SceneObject* obj = world.CreateObject("obj");
  engine::Transform& tf = obj->transform();
  int completions = 0;
  std::function<void()> Count() {
    return [this] { ++completions; };
  }
  float X() const { return tf.position().x; }
};

// Holds values the way a UI element does: as members, with itself as their owner.
struct Panel : engine::Component {
  float fill = 0.0f;
  glm::vec4 colour{0.2f, 0.4f, 0.6f, 1.0f};
  glm::vec2 anchored{0.0f, 0.0f};
};

// ---- timing and easing ----

TEST(TweenTiming, EndsExactlyInTheFrameAtOrPastItsDurationAndCallsBackOnce) {
  // 1 s on a 1/60 s clock is 60 frames; on a 0.02 s clock it is 50, although fifty float steps sum to just under 1.
  struct Case {
    float dt;
    int frames;
  };
  for (Case c : {Case{1.0f / 60.0f, 60}, Case{0.02f, 50}, Case{0.1f, 10}}) {
    SCOPED_TRACE(c.dt);
    testing_support::WorldRig rig;
    SceneObject* o = rig.world.CreateObject("o");
    int done = 0;
    Tweens::Move(o->transform(), {10, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    rig.Frames(c.frames - 1, c.dt);
    EXPECT_LT(o->transform().position().x, 10.0f);
    EXPECT_EQ(done, 0);
    rig.Frame(c.dt);
    EXPECT_EQ(o->transform().position().x, 10.0f);
    EXPECT_EQ(done, 1);
    rig.Frames(5, c.dt);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Tweens::IsTweening(*o));
  }
}

TEST_F(TweenTest, DefaultEasingIsOutQuad) {
  Tweens::Move(tf, {10, 0, 0}, 1.0f);
  RunFor(0.25f);
  EXPECT_NEAR(X(), 10.0f * 0.4375f, 1e-3f);
  RunFor(0.25f);
  EXPECT_NEAR(X(), 7.5f, 1e-3f);
}

// A tween made in an Update starts from where the object is then and ends a full duration later.
struct Mover : engine::Component {
  int frame = 0;
  int done = 0;
  void Update() override {
    if (++frame == 10) Tweens::MoveLocal(transform(), {0, 3, 0}, 0.5f).OnComplete([this] { ++done; });
  }
};

TEST_F(TweenTest, TweenMadeInUpdateRunsItsFullDurationFromThatFrame) {
  auto* m = obj->AddComponent<Mover>();
  Frames(10);
  EXPECT_EQ(tf.localPosition().y, 0.0f);
  Frames(29);
  EXPECT_EQ(m->done, 0);
  Frame();
  EXPECT_EQ(m->done, 1);
  EXPECT_EQ(tf.localPosition().y, 3.0f);
}

TEST(TweenEase, StandardCurves) {
  struct Case {
    Ease ease;
    float half;  // value at t = 0.5
  };
  const Case cases[] = {
      {Ease::Linear, 0.5f},       {Ease::InQuad, 0.25f},     {Ease::OutQuad, 0.75f},
      {Ease::InOutQuad, 0.5f},    {Ease::InCubic, 0.125f},   {Ease::OutCubic, 0.875f},
      {Ease::InOutCubic, 0.5f},   {Ease::InBack, -0.0876975f}, {Ease::OutBack, 1.0876975f},
      {Ease::OutBounce, 0.765625f}, {Ease::OutElastic, 1.015625f}, {Ease::InOutSine, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.ease));
    EXPECT_NEAR(engine::ApplyEase(c.ease, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(engine::ApplyEase(c.ease, 1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(engine::ApplyEase(c.ease, 0.5f), c.half, 1e-5f);
  }
  EXPECT_NEAR(engine::ApplyEase(Ease::InOutQuad, 0.25f), 0.125f, 1e-6f);
  EXPECT_NEAR(engine::ApplyEase(Ease::OutBounce, 0.9f), 0.988125f, 1e-5f);
}

// ---- delays and loops ----

TEST_F(TweenTest, DelayedTweenTakesItsStartValueWhenItStarts) {
  Tweens::Move(tf, {10, 0, 0}, 1.0f).SetDelay(0.5f).OnComplete(Count());
  RunFor(0.25f);
  EXPECT_EQ(X(), 0.0f);
  tf.SetPosition({6, 0, 0});  // moved by someone else while the tween waits
  RunFor(0.25f);
  EXPECT_NEAR(X(), 6.0f, 1e-3f);
  RunFor(0.5f);
  EXPECT_NEAR(X(), 6.0f + 4.0f * 0.75f, 1e-3f);
  RunFor(0.5f);
  EXPECT_EQ(X(), 10.0f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, DelayedCallRunsOnceAtItsTimeAndDiesWithItsOwner) {
  Tweens::Delay(0.5f, Count());
  auto* p = obj->AddComponent<Panel>();
  int ownerCalls = 0;
  Tweens::Delay(*p, 0.5f, [&] { ++ownerCalls; });
  Frames(28);
  world.Destroy(p);  // gone at the end of frame 29
  Frame();
  EXPECT_EQ(completions, 0);
  Frame();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(ownerCalls, 0);
  RunFor(1.0f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, LoopsRestartAndYoyo) {
  struct Case {
    LoopType type;
    float at125;  // x at 1.25 s: a quarter into the second pass
    float end;
  };
  for (Case c : {Case{LoopType::Restart, 10.0f * 0.4375f, 10.0f}, Case{LoopType::Yoyo, 10.0f * 0.9375f, 0.0f}}) {
    SCOPED_TRACE(int(c.type));
    testing_support::WorldRig rig;
    engine::Transform& t = rig.world.CreateObject("o")->transform();
    int done = 0;
    Tweens::Move(t, {10, 0, 0}, 1.0f).SetLoops(2, c.type).OnComplete([&] { ++done; });
    rig.RunFor(0.5f);
    EXPECT_NEAR(t.position().x, 7.5f, 1e-3f);
    rig.RunFor(0.75f);
    EXPECT_NEAR(t.position().x, c.at125, 1e-3f);
    EXPECT_EQ(done, 0);
    rig.RunFor(0.75f);
    EXPECT_EQ(t.position().x, c.end);
    EXPECT_EQ(done, 1);
  }
}

TEST_F(TweenTest, EndlessLoopNeverCompletesUntilKilledWithComplete) {
  TweenHandle h = Tweens::Move(tf, {10, 0, 0}, 1.0f).SetLoops(-1, LoopType::Yoyo).SetEase(Ease::Linear);
  h.OnComplete(Count());
  RunFor(20.25f);
  EXPECT_TRUE(h.IsActive());
  EXPECT_EQ(completions, 0);
  EXPECT_NEAR(X(), 2.5f, 1e-2f);
  RunFor(1.0f);  // into an odd (backward) pass
  EXPECT_NEAR(X(), 7.5f, 1e-2f);
  h.Kill(true);  // the end of the backward pass is the start value
  EXPECT_EQ(X(), 0.0f);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(h.IsActive());
}

// ---- kill ----

TEST_F(TweenTest, KillLeavesTheValueWhereItIsKillWithCompleteJumpsToTheEnd) {
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete);
    tf.SetPosition({0, 0, 0});
    completions = 0;
    TweenHandle h = Tweens::Move(tf, {10, 0, 0}, 1.0f).OnComplete(Count());
    RunFor(0.5f);
    const float mid = X();
    h.Kill(complete);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(X(), complete ? 10.0f : mid);
    EXPECT_EQ(completions, complete ? 1 : 0);
    tf.SetPosition({-1, 0, 0});
    RunFor(1.0f);
    EXPECT_EQ(X(), -1.0f);  // nothing drives it any more
    EXPECT_EQ(completions, complete ? 1 : 0);
    h.Kill(true);  // a second kill through a stale handle does nothing
    EXPECT_EQ(completions, complete ? 1 : 0);
  }
}

TEST_F(TweenTest, KillWithCompleteBeforeTheDelayIsOverStillReachesTheEnd) {
  Tweens::Scale(tf, 3.0f, 1.0f).SetDelay(2.0f).OnComplete(Count());
  Frame();
  EXPECT_EQ(Tweens::Kill(tf, true), 1);
  EXPECT_EQ(tf.localScale(), glm::vec3(3.0f));
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, KillByTargetEndsEveryTweenOfThatTargetOnly) {
  SceneObject* other = world.CreateObject("other");
  auto* panel = obj->AddComponent<Panel>();
  Tweens::Move(tf, {10, 0, 0}, 1.0f).OnComplete(Count());
  Tweens::Scale(tf, 2.0f, 1.0f).OnComplete(Count());
  Tweens::Fill(panel->fill, *panel, 1.0f, 1.0f);  // owned by the panel, not by its object
  Tweens::Move(other->transform(), {5, 0, 0}, 1.0f);
  RunFor(0.5f);
  EXPECT_TRUE(Tweens::IsTweening(*obj));
  EXPECT_EQ(Tweens::Kill(*obj), 2);
  EXPECT_FALSE(Tweens::IsTweening(tf));
  EXPECT_TRUE(Tweens::IsTweening(*panel));
  EXPECT_TRUE(Tweens::IsTweening(*other));
  EXPECT_EQ(Tweens::Kill(*panel, true), 1);
  EXPECT_EQ(panel->fill, 1.0f);
  RunFor(0.6f);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(other->transform().position().x, 5.0f);
  EXPECT_EQ(world.tweens().activeCount(), 0u);
}

TEST_F(TweenTest, OnCompleteMayRestartAndKillTweensOfItsTarget) {
  // The looping-punch pattern: each completion starts the next; killing the target from a callback is safe too.
  int started = 0;
  std::function<void()> again = [&] {
    ++started;
    Tweens::PunchPosition(tf, {0, 1, 0}, 0.25f).OnComplete(again);
  };
  again();
  RunFor(1.0f);
  EXPECT_EQ(started, 5);  // at 0, 0.25, 0.5, 0.75 and 1 s: restarts from callbacks do not drift
  Tweens::Move(tf, {9, 0, 0}, 0.1f).OnComplete([&] { Tweens::Kill(tf); });
  RunFor(0.2f);
  EXPECT_FALSE(Tweens::IsTweening(tf));
  EXPECT_EQ(started, 5);
  EXPECT_EQ(X(), 9.0f);
}

TEST_F(TweenTest, ChainOfInstantTweensAdvancesOneLinkPerFrame) {
  // Made in the tween phase, a tween waits for the next frame: a chain of zero-length tweens cannot hang a frame.
  int links = 0;
  std::function<void()> next = [&] {
    if (++links < 100) Tweens::Delay(0.0f, next);
  };
  Tweens::Delay(0.0f, next);
  Frames(3);
  EXPECT_EQ(links, 3);
}

// ---- destroyed targets ----

TEST_F(TweenTest, TweenOnADestroyedTargetEndsQuietly) {
  TweenHandle h = Tweens::Jump(tf, {3, 0, 0}, 1.0f, 2, 1.0f).OnComplete(Count());
  Tweens::ShakeRotation(tf, 1.0f, {0, 0, 30}).OnComplete(Count());
  RunFor(0.5f);
  world.Destroy(obj);
  Frame();  // the object is freed at the end of this frame
  RunFor(1.0f);
  EXPECT_FALSE(h.IsActive());
  h.Kill(true);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(world.tweens().activeCount(), 0u);
}

TEST_F(TweenTest, FadeAndFillOnADestroyedOwnerNeverTouchTheFreedValue) {
  auto* p = obj->AddComponent<Panel>();
  Tweens::Fill(p->fill, *p, 1.0f, 1.0f).OnComplete(Count());
  Tweens::FadeAlpha(p->colour, *p, 0.0f, 1.0f).SetDelay(0.5f).OnComplete(Count());
  RunFor(0.25f);
  world.Destroy(obj);
  Frame();
  RunFor(2.0f);  // under ASan any write into the freed panel fails here
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(Tweens::IsTweening(*obj));
}

// ---- values ----

TEST_F(TweenTest, PlainValuesReachTheirEndsAndTouchNothingElse) {
  auto* p = obj->AddComponent<Panel>();
  float through = 5.0f;
  Tweens::Fill(p->fill, *p, 0.8f, 0.5f);
  Tweens::FadeAlpha(p->colour, *p, 0.0f, 0.5f);
  Tweens::AnchoredPosition(p->anchored, *p, {0, 120}, 0.5f);
  Tweens::To(*p, [&] { return through; }, [&](float v) { through = v; }, 1.0f, 0.5f).SetRelative();
  RunFor(0.25f);
  EXPECT_NEAR(p->fill, 0.8f * 0.75f, 1e-3f);
  RunFor(0.25f);
  EXPECT_EQ(p->fill, 0.8f);
  EXPECT_EQ(p->colour, glm::vec4(0.2f, 0.4f, 0.6f, 0.0f));
  EXPECT_EQ(p->anchored, glm::vec2(0, 120));
  EXPECT_EQ(through, 6.0f);
}

TEST_F(TweenTest, OneAxisMoveLeavesTheOtherAxesToOthers) {
  tf.SetPosition({0, 1, 0});
  Tweens::MoveY(tf, 2.0f, 1.0f).SetRelative().OnComplete(Count());
  RunFor(0.5f);
  tf.SetPosition({4, tf.position().y, -2});
  RunFor(0.5f);
  EXPECT_EQ(tf.position(), glm::vec3(4, 3, -2));
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, JumpPassesItsHeightAndLandsOnItsEndPoint) {
  tf.SetPosition({1, 0.5f, 1});
  Tweens::Jump(tf, {4, 0.5f, 3}, 1.0f, 1, 1.0f);
  float top = 0.0f;
  for (int i = 0; i < 60; ++i) {
    Frame();
    top = std::max(top, tf.position().y);
  }
  EXPECT_NEAR(top, 1.5f, 2e-3f);
  EXPECT_EQ(tf.position(), glm::vec3(4, 0.5f, 3));

  // Two hops land in between (linear easing puts the landing at half time).
  Tweens::Jump(tf, {0, 0.5f, 0}, 1.0f, 2, 1.0f).SetEase(Ease::Linear);
  RunFor(0.25f);
  EXPECT_NEAR(tf.position().y, 1.5f, 1e-3f);
  RunFor(0.25f);
  EXPECT_NEAR(tf.position().y, 0.5f, 1e-3f);
  RunFor(0.5f);
  EXPECT_EQ(tf.position(), glm::vec3(0, 0.5f, 0));
}

TEST_F(TweenTest, PunchSwingsOutAndBackAndReturnsExactlyToStart) {
  // vibrato 4 over 1 s: turning points every 0.25 s at +1, -2/3 x elasticity, +1/3, then home.
  for (float elasticity : {1.0f, 0.5f, 0.0f}) {
    SCOPED_TRACE(elasticity);
    tf.SetLocalPosition({2, 0, 0});
    Tweens::PunchPosition(tf, {0, 1, 0}, 1.0f, 4, elasticity).OnComplete(Count());
    float low = 0.0f;
    for (int i = 1; i <= 60; ++i) {
      Frame();
      low = std::min(low, tf.localPosition().y);
      if (i == 15) {
        EXPECT_NEAR(tf.localPosition().y, 1.0f, kEps);
      } else if (i == 30) {
        EXPECT_NEAR(tf.localPosition().y, -2.0f / 3.0f * elasticity, kEps);
      } else if (i == 45) {
        EXPECT_NEAR(tf.localPosition().y, 1.0f / 3.0f, kEps);
      }
    }
    EXPECT_GE(low, -2.0f / 3.0f * elasticity - kEps);
    EXPECT_EQ(tf.localPosition(), glm::vec3(2, 0, 0));
  }
  EXPECT_EQ(completions, 3);

  const glm::quat start = engine::EulerToQuat({0, 30, 0});
  tf.SetLocalRotation(start);
  Tweens::PunchRotation(tf, {0, 0, 20}, 0.5f).SetLoops(2, LoopType::Yoyo);
  RunFor(0.3f);
  EXPECT_LT(std::abs(glm::dot(tf.localRotation(), start)), 0.9999f);
  RunFor(0.7f);
  EXPECT_NEAR(std::abs(glm::dot(tf.localRotation(), start)), 1.0f, 1e-6f);
}

TEST_F(TweenTest, ShakeStaysWithinItsStrengthEndsAtStartAndRepeatsUnderASeed) {
  const glm::quat start = engine::EulerToQuat({0, 45, 0});
  auto run = [&] {
    engine::Random::Seed(7);
    tf.SetLocalRotation(start);
    Tweens::ShakeRotation(tf, 1.0f, {0, 0, 30}, 10, 90.0f, true).OnComplete(Count());
    std::vector<float> angles;
    for (int i = 0; i < 60; ++i) {
      Frame();
      const glm::quat d = glm::inverse(start) * tf.localRotation();
      angles.push_back(glm::degrees(glm::angle(d)));
    }
    return angles;
  };
  const std::vector<float> a = run();
  EXPECT_EQ(run(), a);
  float top = 0.0f;
  for (float v : a) {
    // Angle near 360 is the same small turn the other way.
    const float turn = std::min(v, 360.0f - v);
    EXPECT_LE(turn, 30.0f + 1e-2f);
    top = std::max(top, turn);
  }
  EXPECT_GT(top, 3.0f);
  EXPECT_NEAR(std::abs(glm::dot(tf.localRotation(), start)), 1.0f, 1e-6f);
  EXPECT_EQ(completions, 2);
}

TEST_F(TweenTest, RotateTakesTheShortWayUnlessAskedForEulerNumbers) {
  tf.SetEulerAngles({0, 10, 0});
  Tweens::Rotate(tf, glm::vec3(0, 350, 0), 1.0f);
  for (int i = 0; i < 60; ++i) {
    Frame();
    ASSERT_GT(tf.forward().z, 0.93f) << "frame " << i;  // within 20 degrees of +z all the way
  }
  EXPECT_NEAR(std::abs(glm::dot(tf.rotation(), engine::EulerToQuat({0, 350, 0}))), 1.0f, 1e-6f);

  tf.SetLocalRotation(glm::quat(1, 0, 0, 0));
  Tweens::RotateLocal(tf, glm::vec3(0, 360, 0), 1.0f, false).SetEase(Ease::Linear);
  RunFor(0.5f);
  EXPECT_NEAR(tf.forward().z, -1.0f, 1e-3f);  // half a turn
  RunFor(0.5f);
  EXPECT_NEAR(tf.forward().z, 1.0f, 1e-5f);
}

}  // namespace
