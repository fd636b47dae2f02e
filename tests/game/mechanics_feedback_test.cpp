// The player's feedback pieces: the progress ring's fill and its action, and the animation-state clip player.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/ui/widgets.h"
#include "game/presentation/play_audio_clip.h"
#include "game/presentation/progress.h"
#include "mechanics_fixture.h"

namespace {

using namespace mechanics_testing;

class ProgressTest : public MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    engine::SceneObject* o = Object("ring");
    ring = o->AddComponent<Progress>();
    img = o->AddComponent<engine::Image>();
    ring->progressImg = img;
    ring->Hide();
  }
  Progress* ring = nullptr;
  engine::Image* img = nullptr;
};

TEST_F(ProgressTest, FillsOverTheGivenTimeThenRunsTheActionAndHides) {
  int done = 0;
  ring->SetProgress(2.0f, [&] { ++done; });
  EXPECT_TRUE(ring->gameObject().activeSelf());
  EXPECT_FLOAT_EQ(img->fillAmount, 0.0f);
  RunFor(1.0f);
  EXPECT_GT(img->fillAmount, 0.2f);
  EXPECT_LT(img->fillAmount, 1.0f);
  EXPECT_EQ(done, 0);
  RunFor(1.05f);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(img->fillAmount, 1.0f);
  EXPECT_FALSE(ring->gameObject().activeSelf());
}

TEST_F(ProgressTest, HidingDuringTheFillCancelsTheAction) {
  int done = 0;
  ring->SetProgress(1.0f, [&] { ++done; });
  RunFor(0.5f);
  ring->Hide();
  RunFor(1.0f);
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(ring->gameObject().activeSelf());
}

TEST_F(ProgressTest, ASecondFillReplacesTheAction) {
  int first = 0, second = 0;
  ring->SetProgress(1.0f, [&] { ++first; });
  RunFor(0.5f);
  ring->SetProgress(1.0f, [&] { ++second; });
  RunFor(0.55f);
  // The first fill ends first, runs the action now in place and hides the ring, which stops the second fill.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  RunFor(1.0f);
  EXPECT_EQ(second, 1);
}

TEST_F(ProgressTest, WithoutItsImageTheActionStillRunsOnTime) {
  ring->progressImg.Reset();
  int done = 0;
  ring->SetProgress(0.5f, [&] { ++done; });
  RunFor(0.4f);
  EXPECT_EQ(done, 0);
  RunFor(0.15f);
  EXPECT_EQ(done, 1);
}

// ---- the clip on an animation state ----

class ClipOnStateTest : public MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    engine::Audio::BuiltInNullMixer().Clear();
    step = engine::AudioClip("step", 1000, 1, std::vector<float>(10, 0.1f));
  }
  engine::Animator* MakeWalker(float modulus) {
    auto graph = std::make_shared<engine::AnimatorController>("walker");
    graph->AddTrigger("Rest").AddTrigger("Go");
    const engine::AudioClip* clip = &step;
    graph->AddState("Walk", 0.5f, true).AddBehaviour<PlayAudioClip>(std::function<void(PlayAudioClip&)>(
        [clip, modulus](PlayAudioClip& b) {
          b.clip = clip;
          b.modulus = modulus;
        }));
    graph->AddState("Idle", 1.0f, true);
    graph->AddTransition("Walk", "Idle").When("Rest", engine::ConditionMode::If);
    graph->AddTransition("Idle", "Walk").When("Go", engine::ConditionMode::If);
    engine::SceneObject* o = Object("walker", {2, 0, 3});
    auto* a = o->AddComponent<engine::Animator>();
    a->SetController(graph);
    return a;
  }
  size_t Steps() const {
    const auto& r = engine::Audio::BuiltInNullMixer().records;
    return size_t(std::count_if(r.begin(), r.end(), [](const auto& rec) {
      return rec.call == engine::NullMixer::Call::PlayEffect && rec.clip == "step" && rec.positioned;
    }));
  }
  engine::AudioClip step;
};

TEST_F(ClipOnStateTest, WithModulusOneItPlaysOncePerLoopAtTheMiddle) {
  MakeWalker(1.0f);
  RunFor(0.2f);
  EXPECT_EQ(Steps(), 0u) << "not before t = 0.5 of the pass";
  RunFor(0.1f);
  EXPECT_EQ(Steps(), 1u);
  RunFor(1.7f);  // 2.0 s: four passes of 0.5 s
  EXPECT_EQ(Steps(), 4u);
  const auto& last = engine::Audio::BuiltInNullMixer().records.back();
  ExpectVec(last.position, {2, 0, 3}, "at the animated object");
}

TEST_F(ClipOnStateTest, WithModulusZeroItPlaysOncePerEntry) {
  engine::Animator* a = MakeWalker(0.0f);
  RunFor(2.0f);
  EXPECT_EQ(Steps(), 1u) << "the normalized time grows past t and stays past it";
  a->SetTrigger("Rest");
  Frames(2);
  a->SetTrigger("Go");
  RunFor(1.0f);
  EXPECT_EQ(Steps(), 2u);
}

}  // namespace
