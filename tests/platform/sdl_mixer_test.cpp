// The SDL2_mixer backend on SDL's dummy driver (no sound card needed): overlapping effects, one music voice that
// loops or replaces the last, stopping, clips that run out, the panning and fall-off of positioned sounds, and
// holding everything while the app is paused.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/sdl_mixer.h"

using platform::SdlMixer;

namespace {

engine::AudioClip Tone(const char* name, float seconds, int rate = 22050) {
  std::vector<float> s(size_t(float(rate) * seconds));
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(float(i) * 0.05f);
  return engine::AudioClip(name, rate, 1, std::move(s));
}

class SdlMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    std::string error;
    mixer = SdlMixer::Open(error);
    if (!mixer) GTEST_SKIP() << "no SDL audio at all: " << error;
  }
  void TearDown() override { mixer.reset(); }
  // Waits (real time: the dummy driver plays at the device rate) until the predicate holds or 2 s pass.
  template <class P>
  bool WaitFor(P p) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!p()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::unique_ptr<SdlMixer> mixer;
};

}  // namespace

TEST_F(SdlMixerTest, EffectsOverlapAndEndOnTheirOwn) {
  const engine::AudioClip shortClip = Tone("blip", 0.05f);
  const engine::AudioClip longClip = Tone("hum", 5.0f);
  const engine::VoiceId a = mixer->PlayEffect(longClip, {});
  const engine::VoiceId b = mixer->PlayEffect(longClip, {});
  const engine::VoiceId c = mixer->PlayEffect(shortClip, {});
  ASSERT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(mixer->IsPlaying(a));
  EXPECT_TRUE(mixer->IsPlaying(b));
  EXPECT_TRUE(WaitFor([&] { return !mixer->IsPlaying(c); })) << "a 50 ms clip ends by itself";
  EXPECT_TRUE(mixer->IsPlaying(a));
  mixer->Stop(a);
  EXPECT_FALSE(mixer->IsPlaying(a));
  EXPECT_TRUE(mixer->IsPlaying(b));
  mixer->Stop(a);   // twice: ignored
  mixer->Stop(999); // unknown: ignored
  mixer->SetVolume(999, 0.5f);
}

// With every effect channel busy, a new effect still plays and the oldest gives way.
TEST_F(SdlMixerTest, ABusyGroupCutsTheOldestEffect) {
  const engine::AudioClip clip = Tone("hum", 5.0f);
  std::vector<engine::VoiceId> ids;
  for (int i = 0; i < SdlMixer::kChannels - 1; ++i) ids.push_back(mixer->PlayEffect(clip, {}));
  for (engine::VoiceId id : ids) ASSERT_TRUE(mixer->IsPlaying(id));
  const engine::VoiceId extra = mixer->PlayEffect(clip, {});
  EXPECT_TRUE(mixer->IsPlaying(extra));
  EXPECT_FALSE(mixer->IsPlaying(ids.front()));
  EXPECT_TRUE(mixer->IsPlaying(ids.back()));
}

TEST_F(SdlMixerTest, OneMusicVoiceLoopsAndIsReplaced) {
  const engine::AudioClip loop = Tone("theme", 0.05f);
  const engine::AudioClip other = Tone("other", 0.05f);
  const engine::VoiceId m1 = mixer->PlayMusic(loop, 0.8f, true);
  ASSERT_NE(m1, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(mixer->IsMusicPlaying()) << "a looping 50 ms clip still plays after 200 ms";
  // Effects never take the music channel.
  const engine::AudioClip fx = Tone("fx", 5.0f);
  for (int i = 0; i < SdlMixer::kChannels + 4; ++i) mixer->PlayEffect(fx, {});
  EXPECT_TRUE(mixer->IsPlaying(m1));
  const engine::VoiceId m2 = mixer->PlayMusic(other, 1.0f, false);
  EXPECT_FALSE(mixer->IsPlaying(m1));
  EXPECT_TRUE(mixer->IsPlaying(m2));
  EXPECT_TRUE(WaitFor([&] { return !mixer->IsMusicPlaying(); })) << "unlooped music ends";
  mixer->PlayMusic(loop, 1.0f, true);
  mixer->StopMusic();
  EXPECT_FALSE(mixer->IsMusicPlaying());
}

TEST(SpatialSound, PansTowardTheSourceAndFadesWithDistance) {
  const glm::quat facingForward{1, 0, 0, 0};  // right is +x
  struct Case {
    glm::vec3 source;
    float gain, left, right;
  } cases[] = {
      {{0, 0, 1}, 1.0f, 1.0f, 1.0f},     // in front, near: full, centred
      {{1.5f, 0, 0}, 1.0f, 0.2f, 1.0f},  // to the right: mostly right
      {{-1.5f, 0, 0}, 1.0f, 1.0f, 0.2f},
      {{0, 0, 21}, 0.5f, 1.0f, 1.0f},    // halfway between 2 and 40
      {{0, 0, 50}, 0.0f, 1.0f, 1.0f},    // beyond the maximum: silent
  };
  for (const Case& c : cases) {
    const platform::Spatial s = platform::SpatialFor({0, 0, 0}, facingForward, c.source, 2.0f, 40.0f);
    EXPECT_NEAR(s.gain, c.gain, 1e-3f);
    EXPECT_NEAR(s.left, c.left, 1e-3f);
    EXPECT_NEAR(s.right, c.right, 1e-3f);
  }
  // A listener turned half round hears the same source on the other side.
  const glm::quat turned = glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0));
  const platform::Spatial s = platform::SpatialFor({0, 0, 0}, turned, {1.5f, 0, 0}, 2.0f, 40.0f);
  EXPECT_LT(s.right, s.left);
}

// The app in the background: every voice holds where it is, a short clip does not run out while held, a voice
// started meanwhile starts held, and all of them go on together when the app comes back.
TEST_F(SdlMixerTest, PauseHoldsEveryVoiceUntilResumed) {
  const engine::AudioClip shortClip = Tone("blip", 0.05f);
  const engine::AudioClip longClip = Tone("hum", 5.0f);
  mixer->PlayMusic(longClip, 0.5f, true);
  const engine::VoiceId effect = mixer->PlayEffect(shortClip, {});
  mixer->Pause(true);
  EXPECT_TRUE(mixer->paused());
  EXPECT_EQ(Mix_Paused(-1), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(mixer->IsPlaying(effect)) << "a held clip does not run out";
  const engine::VoiceId late = mixer->PlayEffect(longClip, {});
  ASSERT_NE(late, 0u);
  EXPECT_EQ(Mix_Paused(-1), 3) << "a voice started while paused starts held";

  mixer->Pause(false);
  EXPECT_EQ(Mix_Paused(-1), 0);
  EXPECT_TRUE(WaitFor([&] { return !mixer->IsPlaying(effect); })) << "the clip plays out once resumed";
  EXPECT_TRUE(mixer->IsMusicPlaying());
}
