#include "engine/audio/synth.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = Synth::kSampleRate;

enum class Wave { Sine, Triangle, Square, Saw, Noise };

// A small deterministic noise source (xorshift32); each clip seeds its own.
struct Noise {
  uint32_t state;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state) / 2147483648.0f - 1.0f;
  }
};

struct Note {
  double start = 0.0;     // seconds
  double length = 0.1;    // seconds
  double freq = 440.0;    // Hz at the start
  double freqEnd = 0.0;   // Hz at the end (exponential glide); 0 = no glide
  Wave wave = Wave::Sine;
  float amp = 0.5f;       // peak, 0..1
  float attack = 0.004f;  // seconds
  float decay = 0.0f;     // seconds: exponential fall time constant; 0 = hold
  float release = 0.02f;  // seconds: fade at the end
  float vibratoHz = 0.0f;
  float vibratoCents = 0.0f;
  float lowpass = 0.0f;   // Hz, one-pole (noise colour); 0 = none
};

// A mono buffer being rendered. In a loop, sound past the end wraps to the beginning so the seam is inaudible.
struct Buffer {
  std::vector<float> s;
  bool wrap = false;
  Noise noise{0x9E3779B9u};
  explicit Buffer(double seconds, bool loop = false, uint32_t seed = 0x9E3779B9u)
      : s(size_t(std::ceil(seconds * kRate)), 0.0f), wrap(loop), noise{seed} {}

  void Add(const Note& n) {
    const size_t first = size_t(std::llround(n.start * kRate));
    const size_t count = size_t(std::llround(n.length * kRate));
    double phase = 0.0;
    float lp = 0.0f;
    const float lpA = n.lowpass > 0.0f ? float(1.0 - std::exp(-2.0 * kPi * n.lowpass / kRate)) : 1.0f;
    for (size_t i = 0; i < count; ++i) {
      size_t at = first + i;
      if (at >= s.size()) {
        if (!wrap) break;
        at %= s.size();
      }
      const double t = double(i) / kRate;
      const double u = n.length > 0 ? t / n.length : 0.0;
      double f = n.freqEnd > 0.0 ? n.freq * std::pow(n.freqEnd / n.freq, u) : n.freq;
      if (n.vibratoHz > 0.0f) f *= std::pow(2.0, n.vibratoCents / 1200.0 * std::sin(2.0 * kPi * n.vibratoHz * t));
      phase += f / kRate;
      phase -= std::floor(phase);
      float v = 0.0f;
      switch (n.wave) {
        case Wave::Sine: v = float(std::sin(2.0 * kPi * phase)); break;
        case Wave::Triangle: v = float(4.0 * std::abs(phase - 0.5) - 1.0); break;
        case Wave::Square: v = std::clamp(float(std::sin(2.0 * kPi * phase)) * 3.0f, -1.0f, 1.0f); break;
        case Wave::Saw: v = float(2.0 * phase - 1.0); break;
        case Wave::Noise: v = noise.Next(); break;
      }
      lp += lpA * (v - lp);
      v = n.lowpass > 0.0f ? lp : v;
      float env = n.attack > 0.0f ? std::min(1.0f, float(t) / n.attack) : 1.0f;
      if (n.decay > 0.0f) env *= std::exp(-float(t) / n.decay);
      const double left = n.length - t;
      if (n.release > 0.0f && left < n.release) env *= float(std::max(left, 0.0) / n.release);
      s[at] += v * env * n.amp;
    }
  }

  // Soft-clips and scales so the loudest sample reaches `peak`.
  AudioClip Finish(const char* name, float peak) {
    float m = 0.0f;
    for (float& v : s) {
      v = std::tanh(v);
      m = std::max(m, std::abs(v));
    }
    if (m > 0.0f)
      for (float& v : s) v *= peak / m;
    return AudioClip(name, kRate, 1, std::move(s));
  }
};

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace

AudioClip Synth::PickupBlip() {
  Buffer b(0.16, false, 11);
  b.Add({.start = 0.0, .length = 0.07, .freq = 660, .freqEnd = 990, .wave = Wave::Square, .amp = 0.35f,
         .decay = 0.05f});
  b.Add({.start = 0.06, .length = 0.1, .freq = 990, .freqEnd = 1320, .wave = Wave::Triangle, .amp = 0.5f,
         .decay = 0.05f, .release = 0.04f});
  return b.Finish("pickup", 0.7f);
}

AudioClip Synth::PutDownThud() {
  Buffer b(0.22, false, 12);
  b.Add({.start = 0.0, .length = 0.2, .freq = 170, .freqEnd = 55, .wave = Wave::Sine, .amp = 0.9f, .attack = 0.002f,
         .decay = 0.06f, .release = 0.05f});
  b.Add({.start = 0.0, .length = 0.06, .freq = 1, .wave = Wave::Noise, .amp = 0.4f, .attack = 0.001f, .decay = 0.02f,
         .lowpass = 900.0f});
  return b.Finish("putdown", 0.8f);
}

AudioClip Synth::Coin() {
  Buffer b(0.36, false, 13);
  b.Add({.start = 0.0, .length = 0.08, .freq = Midi(83), .wave = Wave::Square, .amp = 0.4f, .decay = 0.2f});
  b.Add({.start = 0.07, .length = 0.29, .freq = Midi(88), .wave = Wave::Square, .amp = 0.4f, .decay = 0.1f,
         .release = 0.08f});
  return b.Finish("coin", 0.6f);
}

AudioClip Synth::UnlockFanfare() {
  Buffer b(1.15, false, 14);
  const int arp[] = {72, 76, 79, 84};  // C E G C
  for (int i = 0; i < 4; ++i)
    b.Add({.start = 0.09 * i, .length = 0.16, .freq = Midi(arp[i]), .wave = Wave::Square, .amp = 0.3f,
           .decay = 0.12f});
  for (int n : {72, 76, 79, 84})
    b.Add({.start = 0.36, .length = 0.78, .freq = Midi(n), .wave = Wave::Triangle, .amp = 0.3f, .attack = 0.01f,
           .decay = 0.4f, .release = 0.2f, .vibratoHz = 5.5f, .vibratoCents = 12.0f});
  b.Add({.start = 0.36, .length = 0.5, .freq = 1, .wave = Wave::Noise, .amp = 0.08f, .decay = 0.15f,
         .lowpass = 6000.0f});
  return b.Finish("unlock", 0.75f);
}

AudioClip Synth::NextOffice() {
  Buffer b(1.85, false, 15);
  const int line[] = {67, 72, 76, 79, 76, 79, 84};  // G C E G E G C: a bigger, longer fanfare
  const double at[] = {0.0, 0.12, 0.24, 0.36, 0.54, 0.66, 0.84};
  for (int i = 0; i < 7; ++i)
    b.Add({.start = at[i], .length = i == 6 ? 1.0 : 0.2, .freq = Midi(line[i]), .wave = Wave::Square, .amp = 0.3f,
           .decay = i == 6 ? 0.5f : 0.15f, .release = i == 6 ? 0.3f : 0.03f, .vibratoHz = i == 6 ? 5.0f : 0.0f,
           .vibratoCents = 15.0f});
  for (int n : {48, 55, 60, 64})
    b.Add({.start = 0.84, .length = 1.0, .freq = Midi(n), .wave = Wave::Triangle, .amp = 0.3f, .attack = 0.02f,
           .decay = 0.6f, .release = 0.3f});
  return b.Finish("next_office", 0.8f);
}

AudioClip Synth::Upgrade() {
  Buffer b(0.66, false, 16);
  b.Add({.start = 0.0, .length = 0.45, .freq = 400, .freqEnd = 1600, .wave = Wave::Triangle, .amp = 0.5f,
         .attack = 0.01f, .release = 0.08f, .vibratoHz = 9.0f, .vibratoCents = 30.0f});
  for (int i = 0; i < 4; ++i)
    b.Add({.start = 0.3 + 0.08 * i, .length = 0.12, .freq = Midi(88 + 3 * i), .wave = Wave::Sine, .amp = 0.25f,
           .decay = 0.05f});
  return b.Finish("upgrade", 0.7f);
}

AudioClip Synth::ButtonClick() {
  Buffer b(0.04, false, 17);
  b.Add({.start = 0.0, .length = 0.035, .freq = 1900, .freqEnd = 1200, .wave = Wave::Sine, .amp = 0.6f,
         .attack = 0.001f, .decay = 0.008f, .release = 0.01f});
  b.Add({.start = 0.0, .length = 0.01, .freq = 1, .wave = Wave::Noise, .amp = 0.2f, .attack = 0.0005f,
         .decay = 0.003f, .lowpass = 5000.0f});
  return b.Finish("click", 0.5f);
}

AudioClip Synth::DoorOpen() {
  Buffer b(0.42, false, 18);
  b.Add({.start = 0.0, .length = 0.4, .freq = 1, .wave = Wave::Noise, .amp = 0.3f, .attack = 0.05f, .decay = 0.25f,
         .release = 0.1f, .lowpass = 1500.0f});
  b.Add({.start = 0.02, .length = 0.35, .freq = 220, .freqEnd = 330, .wave = Wave::Saw, .amp = 0.12f,
         .attack = 0.05f, .decay = 0.2f, .release = 0.1f, .vibratoHz = 14.0f, .vibratoCents = 40.0f,
         .lowpass = 1200.0f});
  return b.Finish("door_open", 0.5f);
}

AudioClip Synth::DoorClose() {
  Buffer b(0.3, false, 19);
  b.Add({.start = 0.0, .length = 0.28, .freq = 120, .freqEnd = 50, .wave = Wave::Sine, .amp = 0.8f,
         .attack = 0.002f, .decay = 0.07f, .release = 0.05f});
  b.Add({.start = 0.0, .length = 0.08, .freq = 1, .wave = Wave::Noise, .amp = 0.35f, .attack = 0.001f,
         .decay = 0.025f, .lowpass = 1200.0f});
  return b.Finish("door_close", 0.6f);
}

AudioClip Synth::MusicLoop() {
  // 8 bars of 4/4 at 120 bpm over I-V-vi-IV in C, twice through: bass, off-beat chord stabs, a melody drawn
  // from the chord tones, and light drums.
  constexpr double beat = 0.5;  // seconds
  constexpr int bars = 8;
  Buffer b(bars * 4 * beat, true, 20);
  const int roots[] = {48, 43, 45, 41};  // C2.. G, A, F (MIDI)
  const int chords[4][3] = {{60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69}};
  // One melody figure per chord: chord-tone indexes (0..2, +3 = octave up), -1 = rest, one per eighth note.
  const int figures[2][8] = {{2, -1, 1, 2, 3, -1, 2, 1}, {0, 1, 2, -1, 4, 3, 2, -1}};
  for (int bar = 0; bar < bars; ++bar) {
    const int c = bar % 4;
    const double t0 = bar * 4 * beat;
    for (int e = 0; e < 8; ++e) {  // bass on eighths: root, root, fifth, root ...
      const int note = roots[c] + ((e % 4 == 2) ? 7 : 0) + ((e == 7) ? 12 : 0);
      b.Add({.start = t0 + e * beat / 2, .length = beat / 2 * 0.9, .freq = Midi(note), .wave = Wave::Triangle,
             .amp = 0.45f, .attack = 0.005f, .decay = 0.3f, .release = 0.03f});
    }
    for (int k = 0; k < 4; ++k)  // chord stabs on the off-beats
      for (int n : chords[c])
        b.Add({.start = t0 + k * beat + beat / 2, .length = beat * 0.4, .freq = Midi(n), .wave = Wave::Square,
               .amp = 0.07f, .attack = 0.004f, .decay = 0.12f, .release = 0.04f, .lowpass = 0.0f});
    const int* fig = figures[(bar / 2) % 2];
    for (int e = 0; e < 8; ++e) {
      if (fig[e] < 0) continue;
      const int idx = fig[e] % 3, oct = fig[e] / 3;
      const int note = chords[c][idx] + 12 + 12 * oct;
      b.Add({.start = t0 + e * beat / 2, .length = beat / 2 * 0.95, .freq = Midi(note), .wave = Wave::Triangle,
             .amp = 0.22f, .attack = 0.006f, .decay = 0.25f, .release = 0.04f, .vibratoHz = 6.0f,
             .vibratoCents = 8.0f});
    }
    for (int k = 0; k < 4; ++k) {
      const double t = t0 + k * beat;
      if (k % 2 == 0)  // kick
        b.Add({.start = t, .length = 0.18, .freq = 130, .freqEnd = 45, .wave = Wave::Sine, .amp = 0.7f,
               .attack = 0.001f, .decay = 0.07f, .release = 0.03f});
      else  // snare
        b.Add({.start = t, .length = 0.14, .freq = 1, .wave = Wave::Noise, .amp = 0.22f, .attack = 0.001f,
               .decay = 0.04f, .release = 0.03f, .lowpass = 5000.0f});
      for (int h = 0; h < 2; ++h)  // hats on the eighths
        b.Add({.start = t + h * beat / 2, .length = 0.04, .freq = 1, .wave = Wave::Noise, .amp = 0.06f,
               .attack = 0.0005f, .decay = 0.012f, .release = 0.01f});
    }
  }
  return b.Finish("music", 0.6f);
}

namespace {
struct Entry {
  std::string_view name;
  AudioClip (*make)();
};
const Entry kSet[] = {
    {"pickup", &Synth::PickupBlip}, {"putdown", &Synth::PutDownThud},   {"coin", &Synth::Coin},
    {"unlock", &Synth::UnlockFanfare}, {"next_office", &Synth::NextOffice}, {"upgrade", &Synth::Upgrade},
    {"click", &Synth::ButtonClick},  {"door_open", &Synth::DoorOpen},     {"door_close", &Synth::DoorClose},
    {"music", &Synth::MusicLoop},
};
}  // namespace

constexpr size_t kSetSize = std::size(kSet);

// The set, made on one worker thread in the order of kSet (the music first: it starts with the game; effects
// wait for the player). Each clip is handed out at once with its name, rate and channel count; its samples are
// moved in when rendered, and a reader that comes earlier waits for that clip (audio.h). The process's exit
// joins the worker (it finishes the set first: about 80 ms of work in all).
struct SynthSet {
  std::array<AudioClip, kSetSize> clips;
  std::array<std::atomic<bool>, kSetSize> ready{};
  std::mutex m;
  std::condition_variable done;
  std::thread worker;

  SynthSet() {
    for (size_t i = 0; i < kSetSize; ++i) {
      AudioClip& c = clips[i];
      c.name_ = std::string(kSet[i].name);
      c.sampleRate_ = kRate;
      c.channels_ = 1;
      c.ready_ = &ready[i];
      c.await_ = &Wait;
    }
    auto make = [this] {
      for (size_t i = 0; i < kSetSize; ++i) {
        AudioClip made = kSet[i].make();  // mono at kRate, like every clip of the set
        {
          std::lock_guard lock(m);
          clips[i].samples_ = std::move(made.samples_);
          ready[i].store(true, std::memory_order_release);
        }
        done.notify_all();
      }
    };
#if defined(__EMSCRIPTEN__)
    make();  // a browser page has one thread: the set is made here, at its first use (the loading scene)
#else
    worker = std::thread(make);
#endif
  }
  ~SynthSet() {
    if (worker.joinable()) worker.join();
  }
  static SynthSet& Instance() {
    static SynthSet set;
    return set;
  }
  static void Wait(const AudioClip& clip) {
    SynthSet& set = Instance();
    std::unique_lock lock(set.m);
    set.done.wait(lock, [&] { return clip.ready_->load(std::memory_order_acquire); });
  }
};

void Synth::Start() { SynthSet::Instance(); }

const AudioClip* Synth::Get(std::string_view name) {
  SynthSet& set = SynthSet::Instance();
  for (size_t i = 0; i < kSetSize; ++i)
    if (kSet[i].name == name) return &set.clips[i];
  return nullptr;
}

const std::vector<std::string_view>& Synth::Names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const Entry& e : kSet) n.push_back(e.name);
    return n;
  }();
  return names;
}

}  // namespace engine
