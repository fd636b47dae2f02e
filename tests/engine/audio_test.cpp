// Audio: clips that cannot carry bad samples, WAV images, the synthesised set (deterministic, audible, the music
// loop seamless), sources with overlapping one-shots, loops, music and stopping, positioned one-shots, the
// listener, and swapping the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/synth.h"
#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"

using namespace engine;

namespace {

TEST(AudioClipTest, BadSamplesAreTamedAndPartialFramesDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  AudioClip c("bad", 22050, 2, {0.5f, nan, 3.0f, -inf, -0.25f});
  EXPECT_EQ(c.channels(), 2);
  EXPECT_EQ(c.frames(), 2u) << "the odd fifth sample is half a frame";
  EXPECT_EQ(c.samples(), (std::vector<float>{0.5f, 0.0f, 1.0f, 0.0f}));
  EXPECT_FLOAT_EQ(c.length(), 2.0f / 22050.0f);

  AudioClip odd("odd", -5, 7, {0.1f});
  EXPECT_EQ(odd.channels(), 1);
  EXPECT_GT(odd.sampleRate(), 0);
}

TEST(AudioClipTest, Int16RoundTripAndWavImage) {
  const std::vector<int16_t> pcm{0, 16384, -16384, 32767, -32768, 5};
  AudioClip c = AudioClip::FromInt16("pcm", 8000, 1, pcm);
  const std::vector<int16_t> back = c.ToInt16();
  ASSERT_EQ(back.size(), pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) EXPECT_NEAR(back[i], pcm[i], 1) << i;

  const std::vector<uint8_t> wav = c.EncodeWav();
  ASSERT_EQ(wav.size(), 44u + 2 * pcm.size());
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &wav[at], 4);
    return v;
  };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(24), 8000u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32(40), 2 * pcm.size());
}

TEST(SynthTest, EverySoundIsDeterministicAudibleAndNamed) {
  for (std::string_view name : Synth::Names()) {
    const AudioClip* c = Synth::Get(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->name(), name);
    EXPECT_EQ(c->sampleRate(), Synth::kSampleRate);
    float peak = 0.0f;
    for (float s : c->samples()) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.3f) << name << " is too quiet";
    EXPECT_LE(peak, 0.8f + 1e-6f) << name << " leaves no headroom";
    EXPECT_EQ(Synth::Get(name), c) << "made once, kept for the run";
  }
  EXPECT_EQ(Synth::Get("nope"), nullptr);
  // Rendering again gives the same samples.
  EXPECT_EQ(Synth::Coin().samples(), Synth::Get("coin")->samples());
  EXPECT_EQ(Synth::MusicLoop().samples(), Synth::Get("music")->samples());
  // Effects are short; a click is shorter than a fanfare.
  EXPECT_LT(Synth::Get("click")->length(), 0.1f);
  EXPECT_GT(Synth::Get("unlock")->length(), 0.8f);
  EXPECT_LT(Synth::Get("pickup")->length(), 0.3f);
}

// The set is made on a worker thread while the game starts: whatever reads a clip first (a copy, its length, its
// samples, a WAV image) gets the complete clip, the same as rendering it here.
TEST(SynthTest, ReadersOfTheSetMadeInTheBackgroundGetWholeClips) {
  Synth::Start();
  const std::pair<std::string_view, AudioClip (*)()> made[] = {
      {"next_office", &Synth::NextOffice}, {"music", &Synth::MusicLoop}, {"door_close", &Synth::DoorClose},
      {"pickup", &Synth::PickupBlip}};
  for (const auto& [name, render] : made) {
    const AudioClip* kept = Synth::Get(name);
    ASSERT_NE(kept, nullptr) << name;
    const AudioClip copy = *kept;
    EXPECT_TRUE(copy.ready()) << name;
    EXPECT_TRUE(kept->ready()) << name << ": read once, it is complete";
    const AudioClip fresh = render();
    EXPECT_EQ(copy.samples(), fresh.samples()) << name;
    EXPECT_EQ(kept->EncodeWav(), fresh.EncodeWav()) << name;
  }
  for (std::string_view name : Synth::Names()) EXPECT_GT(Synth::Get(name)->frames(), 0u) << name;
}

TEST(SynthTest, TheMusicLoopIsSixteenSecondsAndItsSeamIsNoLouderThanItsInside) {
  const AudioClip* m = Synth::Get("music");
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->length(), 16.0f, 0.01f);
  const auto& s = m->samples();
  // The largest step between neighbouring samples inside the loop bounds the step across the seam.
  float inside = 0.0f;
  for (size_t i = 1; i < s.size(); ++i) inside = std::max(inside, std::abs(s[i] - s[i - 1]));
  EXPECT_LE(std::abs(s.front() - s.back()), inside);
  // Not silent in any second: the loop keeps going.
  for (int sec = 0; sec < 16; ++sec) {
    float e = 0.0f;
    for (int i = 0; i < Synth::kSampleRate; ++i) e += s[size_t(sec * Synth::kSampleRate + i)] * s[size_t(sec * Synth::kSampleRate + i)];
    EXPECT_GT(e / Synth::kSampleRate, 1e-3f) << "second " << sec;
  }
}

// A world on the fixed clock with its own recording mixer installed.
struct AudioTest : testing_support::WorldTest {
  NullMixer mixer;
  AudioClip blip{"blip", 1000, 1, std::vector<float>(100, 0.1f)};  // 0.1 s
  AudioClip tune{"tune", 1000, 1, std::vector<float>(2000, 0.1f)};  // 2 s
  AudioTest() { Audio::SetMixer(&mixer); }
  ~AudioTest() override { Audio::SetMixer(nullptr); }
  AudioSource* Source(const char* name = "speaker") { return world.CreateObject(name)->AddComponent<AudioSource>(); }
};

TEST_F(AudioTest, OneShotsOverlapAndStopSilencesThemAll) {
  AudioSource* s = Source();
  s->PlayOneShot(&blip);
  s->PlayOneShot(&blip, 0.5f);
  EXPECT_EQ(mixer.PlayingCount(), 2u);
  EXPECT_TRUE(s->isPlaying());
  ASSERT_EQ(mixer.records.size(), 2u);
  EXPECT_FLOAT_EQ(mixer.records[1].volume, 0.5f);
  s->Stop();
  EXPECT_EQ(mixer.PlayingCount(), 0u);
  EXPECT_FALSE(s->isPlaying());

  // Left alone, a one-shot ends when its clip does.
  s->PlayOneShot(&blip);
  RunFor(0.05f);
  EXPECT_TRUE(s->isPlaying());
  RunFor(0.06f);
  EXPECT_FALSE(s->isPlaying());
  const size_t asked = mixer.records.size();
  s->PlayOneShot(nullptr);  // no clip: nothing
  EXPECT_EQ(mixer.records.size(), asked);
}

// A headless game plays hours of effects on the null mixer: what it keeps must stay bounded, while the voices
// still playing, the looping ones and the latest calls stay exact.
TEST_F(AudioTest, HoursOfOneShotsKeepTheNullMixerSmall) {
  AudioSource* s = Source();
  AudioSource* loop = Source("loop");
  loop->clip = &tune;
  loop->loop = true;
  loop->Play();
  const size_t calls = 20 * NullMixer::kRecordLimit;
  for (size_t i = 0; i < calls; ++i) {
    s->PlayOneShot(&blip, 0.5f);
    if (i % 4 == 3) Frame();  // 4 effects a frame, each 0.1 s long: a handful overlap
  }
  EXPECT_LE(mixer.records.size(), NullMixer::kRecordLimit);
  EXPECT_GE(mixer.records.size(), NullMixer::kRecordLimit / 2) << "the latest calls are kept";
  EXPECT_EQ(mixer.records.back().call, NullMixer::Call::PlayEffect);
  EXPECT_LE(mixer.VoiceCount(), 128u) << "played-out effects are forgotten";
  EXPECT_TRUE(loop->isPlaying()) << "a loop is never swept away";
  EXPECT_TRUE(s->isPlaying()) << "nor an effect still playing";
}

TEST_F(AudioTest, PlayRestartsTheMainVoiceLoopsUntilStoppedAndSwitchingOffStops) {
  AudioSource* s = Source();
  s->clip = &tune;
  s->loop = true;
  s->Play();
  s->Play();  // restarts rather than doubling up
  EXPECT_EQ(mixer.PlayingCount(), 1u);
  RunFor(5.0f);
  EXPECT_TRUE(s->isPlaying()) << "a loop outlasts its clip";
  s->volume = 0.25f;
  Frame();
  EXPECT_FLOAT_EQ(mixer.VolumeOf(mixer.records.back().voice), 0.25f) << "volume changes reach the voice";
  s->gameObject().SetActive(false);
  EXPECT_EQ(mixer.PlayingCount(), 0u);

  // playOnAwake starts when enabled.
  s->playOnAwake = true;
  s->gameObject().SetActive(true);
  EXPECT_TRUE(s->isPlaying());
  world.DestroyImmediate(&s->gameObject());
  EXPECT_EQ(mixer.PlayingCount(), 0u) << "a destroyed source leaves nothing playing";
}

TEST_F(AudioTest, MusicSourcesShareTheOneMusicVoice) {
  AudioSource* a = Source("music a");
  AudioSource* b = Source("music b");
  for (AudioSource* s : {a, b}) {
    s->channel = AudioChannel::Music;
    s->clip = &tune;
    s->loop = true;
  }
  a->Play();
  EXPECT_TRUE(mixer.IsMusicPlaying());
  EXPECT_EQ(mixer.records.back().call, NullMixer::Call::PlayMusic);
  EXPECT_TRUE(mixer.records.back().loop);
  b->Play();
  EXPECT_FALSE(a->isPlaying()) << "the new music replaced the old";
  EXPECT_TRUE(b->isPlaying());
  b->Stop();
  EXPECT_FALSE(mixer.IsMusicPlaying());
}

TEST_F(AudioTest, PositionedSoundsCarryTheirWorldPositionAndTheListenerReportsItsOwn) {
  const VoiceId v = Audio::PlayClipAtPoint(&blip, {3, 0, 4}, 2.0f);
  ASSERT_NE(v, 0u);
  const NullMixer::Record& r = mixer.records.back();
  EXPECT_TRUE(r.positioned);
  EXPECT_EQ(r.position, glm::vec3(3, 0, 4));
  EXPECT_FLOAT_EQ(r.volume, 1.0f) << "volume clamped to 0..1";
  EXPECT_EQ(Audio::PlayClipAtPoint(nullptr, {0, 0, 0}), 0u);

  AudioSource* s = Source("cart");
  s->positioned = true;
  s->clip = &tune;
  s->Play();
  s->transform().SetPosition({10, 0, -2});
  Frame();
  EXPECT_EQ(mixer.PositionOf(mixer.records.back().voice), glm::vec3(10, 0, -2)) << "follows its object";

  SceneObject* ears = world.CreateObject("camera");
  ears->transform().SetPosition({0, 8, -6});
  ears->AddComponent<AudioListener>();
  Frame();
  EXPECT_EQ(mixer.listenerPosition, glm::vec3(0, 8, -6));
}

TEST_F(AudioTest, WithoutAMixerSetTheBuiltInNullMixerAnswers) {
  Audio::SetMixer(nullptr);
  NullMixer& builtIn = Audio::BuiltInNullMixer();
  builtIn.Clear();
  Source()->PlayOneShot(&blip);
  EXPECT_EQ(builtIn.records.size(), 1u);
  EXPECT_TRUE(mixer.records.empty());
  builtIn.Clear();
}

}  // namespace
