#pragma once
// Sound: PCM clips, the mixer interface a platform backend implements, a recording null mixer, and the static
// front that game code plays through. Clips are owned by whoever made them and must outlive their playback (the
// synthesised set of synth.h lives for the whole run); mixers refer to clips, they never own them.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Mono or stereo PCM, stored as interleaved floats in -1..1.
// A clip may still be in the making on another thread (the synthesised set of synth.h): its name, rate and
// channels are known at once, and every reader of its frames, length or samples waits until it is complete, so
// only a caller that must not wait (the frame) needs to ask ready().
class AudioClip {
 public:
  AudioClip() = default;
  AudioClip(const AudioClip& other);  // waits for `other` to be complete
  AudioClip& operator=(const AudioClip& other);
  AudioClip(AudioClip&&) = default;
  AudioClip& operator=(AudioClip&&) = default;
  // Channels outside 1..2 become 1; a trailing partial frame is dropped; samples are clamped to -1..1 and
  // NaN/inf become 0, so a bad buffer can never blast the output.
  AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples);
  static AudioClip FromInt16(std::string name, int sampleRate, int channels, const std::vector<int16_t>& samples);

  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  size_t frames() const {
    Await();
    return channels_ > 0 ? samples_.size() / size_t(channels_) : 0;
  }
  float length() const { return sampleRate_ > 0 ? float(frames()) / float(sampleRate_) : 0.0f; }  // seconds
  const std::vector<float>& samples() const {
    Await();
    return samples_;
  }
  bool ready() const { return !ready_ || ready_->load(std::memory_order_acquire); }

  std::vector<int16_t> ToInt16() const;
  // A 16-bit PCM RIFF/WAVE file image, for backends that load sounds from memory.
  std::vector<uint8_t> EncodeWav() const;

 private:
  friend struct SynthSet;  // synth.cpp: makes the synthesised set's clips on a worker thread
  void Await() const {
    if (!ready()) await_(*this);
  }
  std::string name_;
  int sampleRate_ = 44100;
  int channels_ = 1;
  std::vector<float> samples_;
  // Set on a clip being made elsewhere: true once its samples are in; await_ blocks until then.
  const std::atomic<bool>* ready_ = nullptr;
  void (*await_)(const AudioClip&) = nullptr;
};

using VoiceId = uint64_t;  // 0: no voice

enum class AudioChannel : uint8_t { Effects = 0, Music = 1 };

struct PlayParams {
  float volume = 1.0f;       // 0..1
  bool loop = false;         // plays until stopped
  bool positioned = false;   // attenuated and panned from `position` relative to the listener
  glm::vec3 position{0.0f};  // world position (positioned only)
  float minDistance = 2.0f;  // scene units: full volume up to here
  float maxDistance = 40.0f; // scene units: silent from here (linear in between)
};

// What the game needs of an audio backend. Effects overlap freely; there is one music voice at a time (a new
// PlayMusic replaces the old). Voice ids of either kind work with Stop, IsPlaying and the setters; unknown or
// finished ids are ignored.
class IMixer {
 public:
  virtual ~IMixer() = default;
  virtual VoiceId PlayEffect(const AudioClip& clip, const PlayParams& params) = 0;
  virtual VoiceId PlayMusic(const AudioClip& clip, float volume, bool loop) = 0;
  virtual void StopMusic() = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual bool IsPlaying(VoiceId voice) const = 0;
  virtual bool IsMusicPlaying() const = 0;
  virtual void SetVolume(VoiceId voice, float volume) = 0;
  virtual void SetPosition(VoiceId voice, const glm::vec3& position) = 0;
  // Settings: 0..1 each, multiplied with every voice's own volume.
  virtual void SetMasterVolume(float volume) = 0;
  virtual void SetChannelVolume(AudioChannel channel, float volume) = 0;
  virtual void SetListener(const glm::vec3& position, const glm::quat& rotation) = 0;
  // Holds every voice where it is, or lets them go on (the app's background and the game's own pause). Voices
  // started while paused start paused.
  virtual void Pause(bool paused) = 0;
  virtual bool paused() const = 0;
};

// Plays nothing; records what it was asked, and answers IsPlaying from the clip lengths on a clock (by default
// the current world's game time), so tests and the headless mode see the same voice lifetimes as a real mixer.
class NullMixer : public IMixer {
 public:
  enum class Call : uint8_t { PlayEffect, PlayMusic, StopMusic, Stop };
  struct Record {
    Call call;
    VoiceId voice = 0;
    std::string clip;  // clip name (play calls)
    float volume = 0.0f;
    bool loop = false;
    bool positioned = false;
    glm::vec3 position{0.0f};
  };

  NullMixer();
  // The clock voices are timed on (seconds); tests may substitute their own.
  void SetClock(std::function<double()> now) { now_ = std::move(now); }

  VoiceId PlayEffect(const AudioClip& clip, const PlayParams& params) override;
  VoiceId PlayMusic(const AudioClip& clip, float volume, bool loop) override;
  void StopMusic() override;
  void Stop(VoiceId voice) override;
  bool IsPlaying(VoiceId voice) const override;
  bool IsMusicPlaying() const override { return IsPlaying(music_); }
  void SetVolume(VoiceId voice, float volume) override;
  void SetPosition(VoiceId voice, const glm::vec3& position) override;
  void SetMasterVolume(float volume) override { masterVolume = volume; }
  void SetChannelVolume(AudioChannel channel, float volume) override { channelVolume[int(channel)] = volume; }
  void SetListener(const glm::vec3& position, const glm::quat& rotation) override {
    listenerPosition = position;
    listenerRotation = rotation;
  }
  // Recorded only: the null voices keep their timing on the clock while paused.
  void Pause(bool paused) override { paused_ = paused; }
  bool paused() const override { return paused_; }

  // What was asked, in order (the latest kRecordLimit calls at most: a headless game runs for hours on this mixer,
  // and a log of every call would grow by megabytes an hour), and the latest settings.
  static constexpr size_t kRecordLimit = 4096;
  std::vector<Record> records;
  float masterVolume = 1.0f;
  float channelVolume[2] = {1.0f, 1.0f};
  glm::vec3 listenerPosition{0.0f};
  glm::quat listenerRotation{1.0f, 0.0f, 0.0f, 0.0f};
  // Voices started and not stopped or finished.
  size_t PlayingCount() const;
  // Voices still known: the playing ones and those played out but not yet forgotten.
  size_t VoiceCount() const { return voices_.size(); }
  // The current volume and position of a voice (0 / origin once it is gone).
  float VolumeOf(VoiceId voice) const;
  glm::vec3 PositionOf(VoiceId voice) const;
  void Clear();

 private:
  struct Voice {
    double start;
    double length;
    bool loop;
    float volume;
    glm::vec3 position;
  };
  double Now() const { return now_ ? now_() : 0.0; }
  void Log(Record r);
  // Forgets the one-shots that have played out, once there are more than a handful: without it every effect of a
  // long run stays in voices_.
  void DropFinished();
  std::function<double()> now_;
  std::map<VoiceId, Voice> voices_;
  VoiceId next_ = 0;
  VoiceId music_ = 0;
  bool paused_ = false;
};

class Audio {
 public:
  // The mixer in use: the one set, or the built-in null mixer.
  static IMixer& Mixer();
  // Not owned; it must outlive its use. Null goes back to the built-in null mixer.
  static void SetMixer(IMixer* mixer);
  static NullMixer& BuiltInNullMixer();
  // A one-shot placed in the world, not tied to any source (it plays out even if its caller goes away). A null
  // clip plays nothing and returns 0.
  static VoiceId PlayClipAtPoint(const AudioClip* clip, const glm::vec3& position, float volume = 1.0f);
};

}  // namespace engine
