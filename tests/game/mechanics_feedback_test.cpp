// The player's feedback pieces: the progress ring's fill and its action, the animation-state clip player, and the
// indicators over characters that keep turned to the follow camera.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/ui/widgets.h"
#include "engine/scene/transform.h"
#include "game/presentation/feedback.h"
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

// The wanted-goods bubble and the progress ring turn to the camera each frame, and skip the turn when nothing it
// depends on moved. Whatever moves (the camera, the character carrying them, the character turning on the spot, the
// indicator itself), they must face the camera exactly as a fresh turn would.
TEST_F(MechanicsTest, IndicatorsOverCharactersFaceTheCameraWhateverMoved) {
  engine::SceneObject* camera = Object("camera", {0, 8, -6});
  market->virtualCamera = camera;
  engine::SceneObject* walker = Object("customer", {3, 0, 2});
  engine::SceneObject* bubbleObj = Object("bubble", {3, 2, 2}, walker);
  auto* bubble = bubbleObj->AddComponent<M::Item>();
  bubble->offset = {0, 0.5f, 0};
  engine::SceneObject* ringObj = Object("ring", {3.5f, 1.5f, 2}, walker);
  auto* ring = ringObj->AddComponent<Progress>();
  ring->offset = {0.25f, 0, 0};
  // Where a fresh turn puts an indicator: the same place, parentless, turned once.
  auto expectFacing = [&](engine::SceneObject* o, const glm::vec3& offset, const char* what) {
    engine::SceneObject* probe = world.CreateObject("probe");
    probe->transform().SetPosition(o->transform().position());
    probe->transform().LookAt(camera->transform().position() + offset);
    const glm::quat want = probe->transform().rotation(), got = o->transform().rotation();
    EXPECT_NEAR(std::abs(glm::dot(want, got)), 1.0f, 1e-5f) << what;
    world.DestroyImmediate(probe);
  };
  auto expectBoth = [&](const char* what) {
    expectFacing(bubbleObj, bubble->offset, what);
    expectFacing(ringObj, ring->offset, what);
  };

  Frame();
  expectBoth("first frame");
  const uint64_t still = bubbleObj->transform().version();
  const glm::quat facing = bubbleObj->transform().localRotation();
  Frames(3);
  EXPECT_EQ(bubbleObj->transform().version(), still) << "nothing moved: the bubble is not marked changed";
  EXPECT_EQ(bubbleObj->transform().localRotation(), facing);

  camera->transform().SetPosition({-4, 8, -6});
  Frame();
  expectBoth("after the camera moved");
  walker->transform().SetPosition({6, 0, -1});
  Frame();
  expectBoth("after the customer walked");
  walker->transform().SetRotation(engine::LookRotation({1, 0, 0}));
  Frame();
  expectBoth("after the customer turned on the spot (the indicators did not move)");
  bubbleObj->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
  ringObj->transform().SetLocalPosition({0, 3, 0});
  Frame();
  expectBoth("after the indicators themselves were moved");
  bubble->offset = {0, 1.5f, 0};
  Frame();
  expectFacing(bubbleObj, bubble->offset, "after its offset changed");
}

}  // namespace
