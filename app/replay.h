#pragma once
// Input record and replay (--record FILE, --replay FILE). A record holds what a run needs to be played again
// exactly: the random seed, the screen size, a checksum of every shipped data file the run read, and every frame's
// input as the engine's input was fed (engine::Input::FeedCall: pointers, keys, the gamepad stick, releases on
// focus loss) together with the app's lifecycle events (pause, resume, low memory), and each frame's dt. Played
// back, the same frames with the same dt and the same input give the same summary line and the same save files
// (when the replay starts from the same save as the recording did: a fresh data directory for both, say).
//
// The record is kept in memory while the run goes (the frame never waits on the disk) and written whole, through
// a temporary file and a rename, at the end of the run and whenever the app may be killed (pause, low memory,
// terminating). A record that was never finished has no end mark and is refused as truncated.
//
// The file, version 1. Numbers are little-endian; f32 is an IEEE-754 single, i64/u64 two's complement.
//   header   "SGREPLAY" (8 bytes), u16 version (1), u64 seed, u16 screen width, u16 screen height (pixels),
//            u64 data checksum, u32 file count, then per file: u16 name length (1..4096), the name's bytes,
//            u64 the file's FNV-1a hash. The checksum is FNV-1a over the files' names and hashes in name order.
//   frames   a list of ops, each one byte of kind followed by its operands:
//            0x01 f32 dt   a frame starts that steps the world by dt seconds (finite, > 0, <= 1)
//            0x02          a frame starts with the previous frame's dt (never the first frame op)
//            0x03          a frame starts that does not step (the app was paused)
//            0x04          the world steps here: the calls after it came during the step (the autoplay bot)
//            0x10 u8 e     a lifecycle event: 0 paused, 1 resumed, 2 low memory, 3 terminating
//            0x20/0x21/0x22 i64 id, f32 x, f32 y   pointer down / move / up (screen pixels)
//            0x30 u8 key, u8 down (0 or 1)       a key (engine::Key, 1..Count-1)
//            0x31 f32 x, f32 y                    the gamepad stick (each -1..1)
//            0x32                                 release everything (focus lost)
//            0xFF u64 frames                      the end: the number of frame-start ops before it
//   The ops of a frame follow its frame-start op; nothing may follow the end mark.
// Sizes: about 10 bytes a frame for a bot's run (a stick tilt a frame), 20 MB for an hour at 60 frames a second
// at the very worst of a finger moving every frame.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/assets.h"
#include "engine/input/input.h"

namespace platform {
enum class AppEvent;
}

namespace app {

inline constexpr uint16_t kRecordVersion = 1;

// A shipped data file the run read, by its name in the asset source, and its FNV-1a hash.
struct DataFileHash {
  std::string name;
  uint64_t hash = 0;
};

// FNV-1a, 64 bits, over bytes; `seed` chains calls.
uint64_t Fnv1a(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ull);
// The one figure a record keeps for its data: over the names and hashes in name order (the list is sorted here).
uint64_t DataChecksum(std::vector<DataFileHash>& files);

// An asset source that passes every read through to another and remembers the hash of each file it gave out.
class HashingSource final : public engine::AssetSource {
 public:
  explicit HashingSource(std::shared_ptr<const engine::AssetSource> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> Read(std::string_view name) const override;
  std::string Where(std::string_view name) const override { return inner_->Where(name); }
  // The files read so far, each once, in name order.
  std::vector<DataFileHash> Files() const;

 private:
  std::shared_ptr<const engine::AssetSource> inner_;
  mutable std::vector<DataFileHash> files_;
};

// One op of a frame, in the order it came.
struct RecordedOp {
  enum class Kind : uint8_t { Feed, AppEvent, Step };
  Kind kind = Kind::Feed;
  engine::Input::FeedCall call;  // Feed
  uint8_t appEvent = 0;          // AppEvent: platform::AppEvent's code (see the header)
};

struct RecordedFrame {
  bool steps = true;       // false: the app was paused and the world stood still
  float dt = 0.0f;         // seconds, when it steps
  std::vector<RecordedOp> ops;
};

// A record read back whole and checked.
struct Record {
  uint64_t seed = 0;
  int screenWidth = 0, screenHeight = 0;
  uint64_t dataChecksum = 0;
  std::vector<DataFileHash> files;
  std::vector<RecordedFrame> frames;
};

// Reads and checks a record. Null with `error` naming the file, the byte offset, the frame (once frames began)
// and the problem, for a file that is missing, not a record, of another version, malformed or cut short.
std::optional<Record> ReadRecord(const std::filesystem::path& file, std::string& error);
// Parses the bytes of a record; `name` is the file's name in the messages.
std::optional<Record> ParseRecord(std::string_view bytes, const std::string& name, std::string& error);
// Hashes the record's files as the current asset source has them. Empty when they match; otherwise the message:
// both checksums and the first file that differs or is missing.
std::string CheckRecordData(const Record& record, const std::string& name);

platform::AppEvent AppEventOf(uint8_t code);
uint8_t AppEventCode(platform::AppEvent e);

// Writes a record as a run goes. Install it before the run's first frame (it watches engine::Input's feed from
// then on) and call, per frame: BeginFrame before the frontend's, AppEvent for lifecycle events, Step right
// before the world steps (a frame without it does not step), or Discard for a frame that ended the run. Feed
// calls outside a frame (a bot centring its stick as it goes) are not part of the run and are left out.
// Destroying it removes the watch.
class Recorder {
 public:
  Recorder(std::filesystem::path file, uint64_t seed, int screenWidth, int screenHeight,
           std::shared_ptr<const HashingSource> data);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void BeginFrame();
  // The frame begun last did not happen (the run ended at its start): it is dropped.
  void Discard() {
    open_ = false;
    frame_.clear();
  }
  void AppEvent(platform::AppEvent e);
  void Step(float dt);
  // Writes the file with all frames so far (a temporary beside it, then a rename). False with `error` when it
  // could not be written; the record in memory stays.
  bool Write(std::string& error) const;
  uint64_t frames() const { return frames_; }

 private:
  void EndFrame();
  void OnFeed(const engine::Input::FeedCall& c);

  std::filesystem::path file_;
  uint64_t seed_;
  int width_, height_;
  std::shared_ptr<const HashingSource> data_;
  std::string body_;   // the finished frames' ops
  std::string frame_;  // the open frame's ops after its start op
  bool open_ = false;
  uint8_t start_ = 0x03;   // the open frame's start op
  float dt_ = 0.0f;
  std::optional<float> lastDt_;  // of the last finished stepping frame
  uint64_t frames_ = 0;
};

// Plays a record's frames back. While it lives, live input is shut out of engine::Input (the window's mouse and
// keys do not mix into the replay); the record's calls are fed at the same places of the frame as they came.
class Replayer {
 public:
  explicit Replayer(Record record);
  ~Replayer();
  Replayer(const Replayer&) = delete;
  Replayer& operator=(const Replayer&) = delete;

  bool AtEnd() const { return next_ >= record_.frames.size(); }
  // The next frame; call after the frontend's BeginFrame. Feeds its calls up to the step and hands each
  // lifecycle event to `onAppEvent`, in their order.
  template <class F>
  const RecordedFrame& Begin(F&& onAppEvent) {
    const RecordedFrame& f = record_.frames[next_++];
    current_ = &f;
    at_ = 0;
    for (; at_ < f.ops.size() && f.ops[at_].kind != RecordedOp::Kind::Step; ++at_) {
      if (f.ops[at_].kind == RecordedOp::Kind::AppEvent) onAppEvent(AppEventOf(f.ops[at_].appEvent));
      else FeedOne(f.ops[at_].call);
    }
    return f;
  }
  // The calls that came during the step (the bot's stick, in the world's input phase).
  void FeedStepCalls();
  const Record& record() const { return record_; }
  size_t framesPlayed() const { return next_; }

 private:
  void FeedOne(const engine::Input::FeedCall& c);
  Record record_;
  size_t next_ = 0;
  const RecordedFrame* current_ = nullptr;
  size_t at_ = 0;
  bool feeding_ = false;
};

}  // namespace app
