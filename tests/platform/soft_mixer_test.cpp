// The page's software mixer, fed by hand as SDL's audio callback would: a clip plays for its length at any rate
// (resampled to the output's), loops until stopped, the oldest effect gives way when every voice is busy, a
// pause holds every voice where it is and outputs silence, positioned effects pan and fade with distance, and
// the volumes multiply and never push the output past full scale.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <vector>

#include "platform/web/soft_mixer.h"

using platform::web::SoftMixer;

namespace {

constexpr int kRate = 44100;

// A mono clip holding `value` in every sample.
engine::AudioClip Flat(const char* name, int frames, int rate, float value = 0.5f) {
  return engine::AudioClip(name, rate, 1, std::vector<float>(size_t(frames), value));
}

struct Block {
  std::vector<float> samples;  // interleaved stereo
  float left(int i) const { return samples[size_t(2 * i)]; }
  float right(int i) const { return samples[size_t(2 * i + 1)]; }
  int Sounding() const {  // frames with anything on either side
    int n = 0;
    for (size_t i = 0; i < samples.size(); i += 2) n += (samples[i] != 0.0f || samples[i + 1] != 0.0f);
    return n;
  }
};

Block MixFrames(SoftMixer& m, int frames) {
  Block b{std::vector<float>(size_t(2 * frames), 123.0f)};  // garbage in: Mix must overwrite every sample
  m.Mix(b.samples.data(), frames);
  return b;
}

TEST(SoftMixerTest, AClipLastsItsLengthAtAnyRate) {
  struct Case {
    int clipRate;
    int clipFrames;
    int outputFrames;  // what the clip's length is at the output's rate
  };
  for (const Case c : {Case{kRate, 1000, 1000}, Case{22050, 1000, 2000}, Case{88200, 1000, 500}}) {
    SCOPED_TRACE(c.clipRate);
    SoftMixer m(kRate);
    const engine::AudioClip clip = Flat("flat", c.clipFrames, c.clipRate);
    const engine::VoiceId id = m.PlayEffect(clip, {});
    ASSERT_NE(id, 0u);
    const Block b = MixFrames(m, c.outputFrames + 100);
    EXPECT_NEAR(b.Sounding(), c.outputFrames, 1);
    EXPECT_FLOAT_EQ(b.left(0), 0.5f);
    EXPECT_FLOAT_EQ(b.right(0), 0.5f);
    EXPECT_FALSE(m.IsPlaying(id));
  }
}

TEST(SoftMixerTest, LoopsPlayUntilStoppedAndMusicHasOneVoice) {
  SoftMixer m(kRate);
  const engine::AudioClip clip = Flat("loop", 100, kRate);
  engine::PlayParams looped;
  looped.loop = true;
  const engine::VoiceId effect = m.PlayEffect(clip, looped);
  EXPECT_EQ(MixFrames(m, 1000).Sounding(), 1000);
  EXPECT_TRUE(m.IsPlaying(effect));
  m.Stop(effect);
  EXPECT_FALSE(m.IsPlaying(effect));
  EXPECT_EQ(MixFrames(m, 100).Sounding(), 0);

  const engine::VoiceId first = m.PlayMusic(clip, 1.0f, true);
  const engine::VoiceId second = m.PlayMusic(clip, 1.0f, true);
  EXPECT_FALSE(m.IsPlaying(first));
  EXPECT_TRUE(m.IsPlaying(second));
  EXPECT_FLOAT_EQ(MixFrames(m, 10).left(5), 0.5f);  // one music voice: not two summed
  m.StopMusic();
  EXPECT_FALSE(m.IsMusicPlaying());
}

TEST(SoftMixerTest, WhenEveryVoiceIsBusyTheOldestGivesWay) {
  SoftMixer m(kRate);
  const engine::AudioClip clip = Flat("long", kRate, kRate, 0.01f);
  std::vector<engine::VoiceId> ids;
  for (int i = 0; i < 100; ++i) ids.push_back(m.PlayEffect(clip, {}));
  int playing = 0;
  for (engine::VoiceId id : ids) playing += m.IsPlaying(id);
  ASSERT_GT(playing, 0);
  ASSERT_LT(playing, 100);
  // The ones kept are the latest started, every one of them.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(m.IsPlaying(ids[i]), i >= ids.size() - size_t(playing)) << i;
}

TEST(SoftMixerTest, APauseHoldsEveryVoiceAndIsSilent) {
  SoftMixer m(kRate);
  const engine::AudioClip clip = Flat("flat", 1000, kRate);
  const engine::VoiceId id = m.PlayEffect(clip, {});
  EXPECT_EQ(MixFrames(m, 400).Sounding(), 400);
  m.Pause(true);
  EXPECT_TRUE(m.paused());
  EXPECT_EQ(MixFrames(m, 5000).Sounding(), 0);
  EXPECT_TRUE(m.IsPlaying(id));
  // Started while paused: waits too.
  const engine::VoiceId late = m.PlayEffect(clip, {});
  EXPECT_EQ(MixFrames(m, 100).Sounding(), 0);
  m.Pause(false);
  const Block b = MixFrames(m, 2000);
  EXPECT_NEAR(b.Sounding(), 1000, 1);  // the late one's whole length; the first one's remaining 600 within it
  EXPECT_FLOAT_EQ(b.left(0), 1.0f);    // both at once: 0.5 + 0.5
  EXPECT_FLOAT_EQ(b.left(700), 0.5f);  // the first one ended at 600
  EXPECT_FALSE(m.IsPlaying(id));
  EXPECT_FALSE(m.IsPlaying(late));
}

TEST(SoftMixerTest, PositionedEffectsPanAndFade) {
  struct Case {
    const char* what;
    glm::vec3 source;
    float left, right;  // expected output of a 0.5 sample, the listener at the origin facing -z (right: +x)
  };
  const Case cases[] = {
      {"on the listener", {0, 0, 0}, 0.5f, 0.5f},
      {"ahead, within the full-volume distance", {0, 0, -1}, 0.5f, 0.5f},
      {"to the right, near", {1, 0, 0}, 0.5f * 0.2f, 0.5f},
      {"to the left, near", {-1, 0, 0}, 0.5f, 0.5f * 0.2f},
      {"ahead, halfway out", {0, 0, -11}, 0.25f, 0.25f},
      {"ahead, beyond the fall-off", {0, 0, -25}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoftMixer m(kRate);
    m.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
    const engine::AudioClip clip = Flat("flat", 100, kRate);
    engine::PlayParams p;
    p.positioned = true;
    p.position = c.source;
    p.minDistance = 1.0f;
    p.maxDistance = 21.0f;
    m.PlayEffect(clip, p);
    const Block b = MixFrames(m, 10);
    EXPECT_NEAR(b.left(5), c.left, 1e-5f);
    EXPECT_NEAR(b.right(5), c.right, 1e-5f);
  }
}

TEST(SoftMixerTest, VolumesMultiplyAndTheOutputStaysInFullScale) {
  struct Case {
    float master, effects, music, voice;
    bool isMusic;
    float expected;  // of a 0.5 sample
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f, 1.0f, false, 0.5f},  {0.5f, 1.0f, 1.0f, 1.0f, false, 0.25f},
      {1.0f, 0.5f, 0.0f, 0.5f, false, 0.125f}, {1.0f, 0.0f, 0.5f, 1.0f, true, 0.25f},
      {1.0f, 1.0f, 0.0f, 1.0f, true, 0.0f},   {2.0f, 1.0f, 1.0f, 3.0f, false, 0.5f},  // clamped to 0..1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.master << " " << c.effects << " " << c.music << " " << c.voice);
    SoftMixer m(kRate);
    m.SetMasterVolume(c.master);
    m.SetChannelVolume(engine::AudioChannel::Effects, c.effects);
    m.SetChannelVolume(engine::AudioChannel::Music, c.music);
    const engine::AudioClip clip = Flat("flat", 100, kRate);
    engine::PlayParams p;
    p.volume = c.voice;
    if (c.isMusic) m.PlayMusic(clip, c.voice, false);
    else m.PlayEffect(clip, p);
    EXPECT_NEAR(MixFrames(m, 10).left(5), c.expected, 1e-6f);
  }
  // Many loud voices at once: full scale, never beyond.
  SoftMixer m(kRate);
  const engine::AudioClip loud = Flat("loud", 100, kRate, 1.0f);
  for (int i = 0; i < 10; ++i) m.PlayEffect(loud, {});
  const Block b = MixFrames(m, 10);
  EXPECT_FLOAT_EQ(b.left(5), 1.0f);
  EXPECT_FLOAT_EQ(b.right(5), 1.0f);
}

}  // namespace
