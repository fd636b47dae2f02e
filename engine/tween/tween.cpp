#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/random.h"
#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace engine {

namespace {
// Float clocks: a frame whose time is within this many seconds of a tween's end counts as at its end, so that a 1 s
// tween on a 0.02 s fixed clock ends in frame 50 even though fifty float steps add up to slightly under 1.
constexpr double kTimeSlack = 1e-6;
constexpr float kPi = 3.14159265358979f;
}  // namespace

// One tween: a kind of value, how to read and write it, and its timing. Values of every kind are kept as 3-vectors
// (a float in x, a 2-vector in x and y) or quaternions.
struct Tween {
  enum class Kind : uint8_t {
    Delay,
    Position,
    LocalPosition,
    Jump,
    Scale,
    Rotation,            // world, shortest way (quaternion)
    LocalRotation,       // local, shortest way
    EulerRotation,       // world, Euler numbers interpolated
    LocalEulerRotation,  // local, Euler numbers interpolated
    PunchPosition,
    PunchScale,
    PunchRotation,
    ShakeRotation,
    Float,
    Vec2,
    Setter,
  };

  Kind kind = Kind::Delay;
  int axis = -1;  // Position/LocalPosition: -1 moves all axes, 0..2 only that one

  // Target: identity for Kill(target) and liveness. A free delay has neither.
  const Object* target = nullptr;
  std::shared_ptr<LifeToken> life;
  Transform* transform = nullptr;
  float* f = nullptr;
  glm::vec2* v2 = nullptr;
  std::function<float()> get;
  std::function<void(float)> set;

  // Values. For punch/shake, `to` holds the punch (or strength) and `path` the offsets of the oscillation's turning
  // points, the last one zero.
  glm::vec3 from{0.0f};
  glm::vec3 to{0.0f};
  glm::quat qfrom{1, 0, 0, 0};
  glm::quat qto{1, 0, 0, 0};
  float jumpPower = 0.0f;
  int jumps = 1;
  int vibrato = 10;
  float elasticity = 1.0f;  // punch; randomness (degrees) for a shake
  bool fadeOut = true;
  std::vector<glm::vec3> path;

  // Timing.
  const Clock* clock = nullptr;  // of the Tweens that owns this tween (which outlives it)
  double created = 0.0;
  float delay = 0.0f;
  float duration = 0.0f;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  Ease ease = Ease::OutQuad;
  bool relative = false;
  bool started = false;
  bool dead = false;
  std::function<void()> onComplete;

  bool TargetGone() const { return life && !life->alive; }

  void Begin();
  void Apply(float e);
  // Seconds since the start (negative while waiting).
  double Local() const { return clock->time - created - double(delay); }
  // Progress (before easing) of the pass running `local` seconds after the start, and whether the tween is over.
  float PassProgress(double local, bool& over) const;
  // The progress at the end: of the last pass, or for an endless tween of the pass now running.
  float EndProgress(double local) const;
  // Ends the tween. complete: at its end value, calling OnComplete; never for a destroyed target.
  void Finish(bool complete);
  void Advance();
};

namespace {

glm::vec3 Sample(const std::vector<glm::vec3>& path, float e, bool punchStart) {
  // Equal-length segments between turning points; the first one of a punch leaves fast (the hit), every other one
  // swings smoothly (zero speed at both turning points).
  const int n = int(path.size());
  if (n == 0) return glm::vec3(0.0f);
  if (e >= 1.0f) return path.back();  // exactly home at the end
  const float x = std::clamp(e, 0.0f, 1.0f) * float(n);
  const int k = std::min(int(x), n - 1);
  const float u = x - float(k);
  const glm::vec3 prev = k == 0 ? glm::vec3(0.0f) : path[size_t(k - 1)];
  const float s = (k == 0 && punchStart) ? ApplyEase(Ease::OutQuad, u) : ApplyEase(Ease::InOutSine, u);
  return glm::mix(prev, path[size_t(k)], s);
}

int Segments(float duration, int vibrato) {
  return std::max(2, int(std::lround(double(std::max(vibrato, 1)) * double(duration))));
}

std::vector<glm::vec3> PunchPath(const glm::vec3& punch, float duration, int vibrato, float elasticity) {
  // Out to +punch, back past the start by elasticity x the swing, shrinking linearly, and home at the last point.
  const int n = Segments(duration, vibrato);
  elasticity = std::clamp(elasticity, 0.0f, 1.0f);
  std::vector<glm::vec3> p;
  p.reserve(size_t(n));
  for (int i = 0; i < n - 1; ++i) {
    const float decay = float(n - 1 - i) / float(n - 1);
    p.push_back(punch * decay * (i % 2 == 0 ? 1.0f : -elasticity));
  }
  p.push_back(glm::vec3(0.0f));
  return p;
}

glm::vec3 RandomUnit() {
  const float z = Random::Range(-1.0f, 1.0f);
  const float phi = Random::Range(0.0f, 2.0f * kPi);
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(phi), r * std::sin(phi), z};
}

std::vector<glm::vec3> ShakePath(const glm::vec3& strength, float duration, int vibrato, float randomness,
                                 bool fadeOut) {
  // Each shake heads roughly back the way the last one came (a shake, not a drift), turned off that line by up to
  // `randomness` degrees; its size per axis is the direction's component times that axis's strength.
  const int n = Segments(duration, vibrato);
  randomness = std::clamp(randomness, 0.0f, 180.0f);
  std::vector<glm::vec3> p;
  p.reserve(size_t(n));
  glm::vec3 dir = RandomUnit();
  for (int i = 0; i < n - 1; ++i) {
    if (i > 0) {
      dir = -dir;
      glm::vec3 axis = glm::cross(dir, RandomUnit());
      if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(dir, glm::vec3(0.577f, 0.577f, -0.577f));
      const float angle = glm::radians(Random::Range(-randomness, randomness));
      dir = glm::normalize(glm::angleAxis(angle, glm::normalize(axis)) * dir);
    }
    const float size = fadeOut ? float(n - 1 - i) / float(n - 1) : 1.0f;
    p.push_back(dir * strength * size);
  }
  p.push_back(glm::vec3(0.0f));
  return p;
}

}  // namespace

void Tween::Begin() {
  started = true;
  Transform* t = transform;
  switch (kind) {
    case Kind::Delay: break;
    case Kind::Position:
    case Kind::LocalPosition: {
      from = kind == Kind::Position ? t->position() : t->localPosition();
      if (axis < 0) {
        if (relative) to += from;
      } else {
        const float end = relative ? from[axis] + to[axis] : to[axis];
        to = from;
        to[axis] = end;
      }
      break;
    }
    case Kind::Jump:
      from = t->position();
      if (relative) to += from;
      break;
    case Kind::Scale:
      from = t->localScale();
      if (relative) to += from;
      break;
    case Kind::Rotation:
    case Kind::LocalRotation:
      qfrom = kind == Kind::Rotation ? t->rotation() : t->localRotation();
      if (relative) qto = qfrom * qto;
      if (glm::dot(qfrom, qto) < 0.0f) qto = -qto;  // the short way round
      break;
    case Kind::EulerRotation:
    case Kind::LocalEulerRotation:
      from = kind == Kind::EulerRotation ? t->eulerAngles() : t->localEulerAngles();
      if (relative) to += from;
      break;
    case Kind::PunchPosition:
      from = t->localPosition();
      path = PunchPath(to, duration, vibrato, elasticity);
      break;
    case Kind::PunchScale:
      from = t->localScale();
      path = PunchPath(to, duration, vibrato, elasticity);
      break;
    case Kind::PunchRotation:
      from = t->localEulerAngles();
      path = PunchPath(to, duration, vibrato, elasticity);
      break;
    case Kind::ShakeRotation:
      from = t->localEulerAngles();
      path = ShakePath(to, duration, vibrato, elasticity, fadeOut);
      break;
    case Kind::Float:
      from.x = *f;
      if (relative) to.x += from.x;
      break;
    case Kind::Vec2:
      from = glm::vec3(*v2, 0.0f);
      if (relative) to += from;
      break;
    case Kind::Setter:
      from.x = get ? get() : 0.0f;
      if (relative) to.x += from.x;
      break;
  }
}

void Tween::Apply(float e) {
  Transform* t = transform;
  switch (kind) {
    case Kind::Delay: break;
    case Kind::Position:
    case Kind::LocalPosition: {
      const bool world = kind == Kind::Position;
      glm::vec3 v = glm::mix(from, to, e);
      if (axis >= 0) {
        const float a = v[axis];
        v = world ? t->position() : t->localPosition();
        v[axis] = a;
      }
      if (world) t->SetPosition(v); else t->SetLocalPosition(v);
      break;
    }
    case Kind::Jump: {
      glm::vec3 v = glm::mix(from, to, e);
      const float x = std::clamp(e, 0.0f, 1.0f) * float(jumps);
      const float u = x - std::floor(x);  // phase within the hop; 0 at every landing (and at the end)
      v.y += jumpPower * 4.0f * u * (1.0f - u);
      t->SetPosition(v);
      break;
    }
    case Kind::Scale: t->SetLocalScale(glm::mix(from, to, e)); break;
    case Kind::Rotation:
    case Kind::LocalRotation: {
      const glm::quat q = glm::normalize(glm::slerp(qfrom, qto, e));
      if (kind == Kind::Rotation) t->SetRotation(q); else t->SetLocalRotation(q);
      break;
    }
    case Kind::EulerRotation: t->SetEulerAngles(glm::mix(from, to, e)); break;
    case Kind::LocalEulerRotation: t->SetLocalEulerAngles(glm::mix(from, to, e)); break;
    case Kind::PunchPosition: t->SetLocalPosition(from + Sample(path, e, true)); break;
    case Kind::PunchScale: t->SetLocalScale(from + Sample(path, e, true)); break;
    case Kind::PunchRotation: t->SetLocalEulerAngles(from + Sample(path, e, true)); break;
    case Kind::ShakeRotation: t->SetLocalEulerAngles(from + Sample(path, e, false)); break;
    case Kind::Float: *f = glm::mix(from.x, to.x, e); break;
    case Kind::Vec2: *v2 = glm::vec2(glm::mix(from, to, e)); break;
    case Kind::Setter:
      if (set) set(glm::mix(from.x, to.x, e));
      break;
  }
}

float Tween::PassProgress(double local, bool& over) const {
  over = false;
  const bool endless = loops < 0;
  const int passes = std::max(loops, 1);
  if (duration <= 0.0f) {
    over = !endless;
    return EndProgress(local);
  }
  const double d = double(duration);
  if (!endless && local + kTimeSlack >= d * passes) {
    over = true;
    return EndProgress(local);
  }
  const int pass = int(std::floor((local + kTimeSlack) / d));
  const double t = std::clamp((local - d * pass) / d, 0.0, 1.0);
  return (loopType == LoopType::Yoyo && pass % 2 == 1) ? float(1.0 - t) : float(t);
}

float Tween::EndProgress(double local) const {
  int pass = std::max(loops, 1) - 1;
  if (loops < 0) pass = duration > 0.0f ? int(std::floor((std::max(local, 0.0) + kTimeSlack) / double(duration))) : 0;
  return (loopType == LoopType::Yoyo && pass % 2 == 1) ? 0.0f : 1.0f;
}

void Tween::Finish(bool complete) {
  if (dead) return;
  dead = true;
  if (TargetGone() || !complete) return;
  if (!started) Begin();
  Apply(ApplyEase(ease, EndProgress(Local())));
  if (onComplete) {
    auto fn = std::move(onComplete);
    onComplete = nullptr;
    fn();
  }
}

void Tween::Advance() {
  if (dead) return;
  if (TargetGone()) {
    dead = true;
    return;
  }
  const double local = Local();
  if (local + kTimeSlack < 0.0) return;  // still waiting
  if (!started) Begin();
  bool over = false;
  const float p = PassProgress(std::max(local, 0.0), over);
  if (over) {
    Finish(true);
    return;
  }
  Apply(ApplyEase(ease, p));
}

// ---- TweenHandle ----
std::shared_ptr<Tween> TweenHandle::Lock() const {
  auto t = t_.lock();
  return (t && !t->dead) ? t : nullptr;
}
TweenHandle& TweenHandle::SetDelay(float seconds) {
  if (auto t = Lock(); t && !t->started) t->delay = std::max(0.0f, seconds);
  return *this;
}
TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto t = Lock()) t->ease = ease;
  return *this;
}
TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (auto t = Lock()) {
    t->loops = loops < 0 ? -1 : std::max(loops, 1);
    t->loopType = type;
  }
  return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
  if (auto t = Lock()) t->onComplete = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::SetRelative(bool relative) {
  if (auto t = Lock(); t && !t->started) t->relative = relative;
  return *this;
}
void TweenHandle::Kill(bool complete) {
  if (auto t = Lock()) t->Finish(complete);
}
bool TweenHandle::IsActive() const {
  auto t = Lock();
  return t && !t->TargetGone();
}

// ---- Tweens ----
Tweens::Tweens(const Clock& clock) : clock_(clock) {}
Tweens::~Tweens() = default;

Tweens& Tweens::Current() { return World::Current().tweens(); }

TweenHandle Tweens::Add(std::shared_ptr<Tween> tween) {
  tween->clock = &clock_;
  tween->created = clock_.time;
  TweenHandle h{std::weak_ptr<Tween>(tween)};
  const Object* target = tween->target;
  list_.push_back({target, std::move(tween)});
  return h;
}

void Tweens::Step(float /*dt*/) {
  // Tweens added by callbacks during this loop wait for the next frame (so a chain of instant tweens cannot hang
  // the frame). Ended tweens are erased here only, after the loop, and each lives on the heap, so callbacks may
  // add, kill and complete freely.
  const size_t n = list_.size();
  bool anyDead = false;
  for (size_t i = 0; i < n; ++i) {
    Tween* t = list_[i].tween.get();
    t->Advance();
    anyDead |= t->dead;
  }
  if (anyDead) std::erase_if(list_, [](const Entry& e) { return e.tween->dead; });
}

int Tweens::KillTarget(const Object* target, bool complete) {
  if (!target) return 0;
  int count = 0;
  // By index, erasing nothing (Step compacts): an OnComplete may add tweens (not this call's business) or kill
  // others.
  const size_t n = list_.size();
  for (size_t i = 0; i < n; ++i) {
    if (list_[i].target != target) continue;
    Tween* t = list_[i].tween.get();
    if (t->dead) continue;
    ++count;
    t->Finish(complete);
  }
  return count;
}

bool Tweens::HasTarget(const Object* target) const {
  if (!target) return false;
  for (const Entry& e : list_)
    if (e.target == target && !e.tween->dead && !e.tween->TargetGone()) return true;
  return false;
}

size_t Tweens::activeCount() const {
  size_t n = 0;
  for (const Entry& e : list_)
    if (!e.tween->dead && !e.tween->TargetGone()) ++n;
  return n;
}

int Tweens::Kill(const Object& target, bool complete) { return Current().KillTarget(&target, complete); }
int Tweens::Kill(const Transform& target, bool complete) {
  return Current().KillTarget(&target.gameObject(), complete);
}
bool Tweens::IsTweening(const Object& target) { return Current().HasTarget(&target); }
bool Tweens::IsTweening(const Transform& target) { return Current().HasTarget(&target.gameObject()); }

// ---- Constructors ----
namespace {

std::shared_ptr<Tween> On(Transform& t, Tween::Kind kind, float duration) {
  auto tw = std::make_shared<Tween>();
  tw->kind = kind;
  tw->transform = &t;
  tw->target = &t.gameObject();
  tw->life = t.gameObject().Life();
  tw->duration = std::max(0.0f, duration);
  return tw;
}

std::shared_ptr<Tween> Owned(Object& owner, Tween::Kind kind, float duration) {
  auto tw = std::make_shared<Tween>();
  tw->kind = kind;
  tw->target = &owner;
  tw->life = owner.Life();
  tw->duration = std::max(0.0f, duration);
  return tw;
}

}  // namespace

TweenHandle Tweens::Move(Transform& t, const glm::vec3& to, float duration) {
  auto tw = On(t, Tween::Kind::Position, duration);
  tw->to = to;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::MoveLocal(Transform& t, const glm::vec3& to, float duration) {
  auto tw = On(t, Tween::Kind::LocalPosition, duration);
  tw->to = to;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::MoveAxis(Transform& t, int axis, float to, float duration, bool local) {
  auto tw = On(t, local ? Tween::Kind::LocalPosition : Tween::Kind::Position, duration);
  tw->axis = axis;
  tw->to[axis] = to;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::Jump(Transform& t, const glm::vec3& to, float jumpPower, int numJumps, float duration) {
  auto tw = On(t, Tween::Kind::Jump, duration);
  tw->to = to;
  tw->jumpPower = jumpPower;
  tw->jumps = std::max(numJumps, 1);
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::Scale(Transform& t, const glm::vec3& to, float duration) {
  auto tw = On(t, Tween::Kind::Scale, duration);
  tw->to = to;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::Rotate(Transform& t, const glm::vec3& eulerDegrees, float duration, bool shortest) {
  if (shortest) return Rotate(t, EulerToQuat(eulerDegrees), duration);
  auto tw = On(t, Tween::Kind::EulerRotation, duration);
  tw->to = eulerDegrees;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::RotateLocal(Transform& t, const glm::vec3& eulerDegrees, float duration, bool shortest) {
  if (shortest) return RotateLocal(t, EulerToQuat(eulerDegrees), duration);
  auto tw = On(t, Tween::Kind::LocalEulerRotation, duration);
  tw->to = eulerDegrees;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::Rotate(Transform& t, const glm::quat& to, float duration) {
  auto tw = On(t, Tween::Kind::Rotation, duration);
  tw->qto = to;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::RotateLocal(Transform& t, const glm::quat& to, float duration) {
  auto tw = On(t, Tween::Kind::LocalRotation, duration);
  tw->qto = to;
  return Current().Add(std::move(tw));
}

namespace {
std::shared_ptr<Tween> Oscillation(Transform& t, Tween::Kind kind, const glm::vec3& amount, float duration,
                                   int vibrato, float elasticity) {
  auto tw = On(t, kind, duration);
  tw->to = amount;
  tw->vibrato = vibrato;
  tw->elasticity = elasticity;
  tw->ease = Ease::Linear;  // the path shapes each swing itself
  return tw;
}
}  // namespace

TweenHandle Tweens::PunchPosition(Transform& t, const glm::vec3& punch, float duration, int vibrato,
                                  float elasticity) {
  return Current().Add(Oscillation(t, Tween::Kind::PunchPosition, punch, duration, vibrato, elasticity));
}

TweenHandle Tweens::PunchScale(Transform& t, const glm::vec3& punch, float duration, int vibrato, float elasticity) {
  return Current().Add(Oscillation(t, Tween::Kind::PunchScale, punch, duration, vibrato, elasticity));
}

TweenHandle Tweens::PunchRotation(Transform& t, const glm::vec3& punch, float duration, int vibrato,
                                  float elasticity) {
  return Current().Add(Oscillation(t, Tween::Kind::PunchRotation, punch, duration, vibrato, elasticity));
}

TweenHandle Tweens::ShakeRotation(Transform& t, float duration, const glm::vec3& strength, int vibrato,
                                  float randomness, bool fadeOut) {
  auto tw = Oscillation(t, Tween::Kind::ShakeRotation, strength, duration, vibrato, randomness);
  tw->fadeOut = fadeOut;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::FadeAlpha(glm::vec4& colour, Object& owner, float to, float duration) {
  return Float(colour.a, owner, to, duration);
}

TweenHandle Tweens::Fill(float& amount, Object& owner, float to, float duration) {
  return Float(amount, owner, to, duration);
}

TweenHandle Tweens::Float(float& value, Object& owner, float to, float duration) {
  auto tw = Owned(owner, Tween::Kind::Float, duration);
  tw->f = &value;
  tw->to.x = to;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::AnchoredPosition(glm::vec2& position, Object& owner, const glm::vec2& to, float duration) {
  auto tw = Owned(owner, Tween::Kind::Vec2, duration);
  tw->v2 = &position;
  tw->to = glm::vec3(to, 0.0f);
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::To(Object& owner, std::function<float()> get, std::function<void(float)> set, float to,
                       float duration) {
  auto tw = Owned(owner, Tween::Kind::Setter, duration);
  tw->get = std::move(get);
  tw->set = std::move(set);
  tw->to.x = to;
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::Delay(float seconds, std::function<void()> fn) {
  auto tw = std::make_shared<Tween>();
  tw->kind = Tween::Kind::Delay;
  tw->delay = std::max(0.0f, seconds);
  tw->onComplete = std::move(fn);
  return Current().Add(std::move(tw));
}

TweenHandle Tweens::Delay(Object& owner, float seconds, std::function<void()> fn) {
  auto tw = Owned(owner, Tween::Kind::Delay, 0.0f);
  tw->delay = std::max(0.0f, seconds);
  tw->onComplete = std::move(fn);
  return Current().Add(std::move(tw));
}

}  // namespace engine
