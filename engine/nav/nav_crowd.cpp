#include "engine/nav/nav_crowd.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

#include "engine/core/float_ops.h"
#include "engine/core/log.h"
#include "engine/core/spin.h"
#include "engine/nav/crowd_step.h"
#include "engine/nav/nav_agent.h"
#include "engine/scene/scene_object.h"

namespace engine {

namespace {

constexpr float kArriveTolerance = 0.05f;  // scene units: arrival (and exact placement) this close to the end
// Walking, an agent whose path still to walk shrank by less than kStallSpeed * kStallSeconds over the last
// kStallSeconds is not getting anywhere, and asks the crowd for a new path. Measured as progress along its path
// over the window, not as speed: pressed against agents that stand in its way, an agent sways to and fro at a
// tenth of a unit a second or jitters at a few hundredths, in and out of any speed threshold, while the way left
// stays as long.
constexpr float kStallSpeed = 0.05f;       // scene units per second, > 0
constexpr float kStallSeconds = 1.0f;      // seconds, > 0
// Stalls in a row (each with a fresh path) after which the agent stops steering round the others and walks
// straight on along its corridor for kSqueezeSeconds: the crowd's collision step then shoves the agents that stand
// in the way aside. Without it, a walker boxed in by agents standing still (a line, workers waiting at a full
// stand) waits for good, and so does everyone whose turn comes after it.
constexpr int kSqueezeAfterStalls = 2;
constexpr float kSqueezeSeconds = 3.0f;
constexpr float kMovedEpsilon = 1e-3f;     // scene units: a transform this far from where the crowd put it was
                                           // moved by other code

// The navigation crowds made for one World (its per-world state), newest last: the newest serves the World. Only a
// mistake makes more than one, and that is logged.
struct NavCrowdsOfWorld {
  std::vector<NavCrowd*> made;
};

float Horizontal(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }
glm::vec3 Vec(const float* p) { return {p[0], p[1], p[2]}; }

bool SameFootprint(const NavFootprint& a, const NavFootprint& b) {
  constexpr float e = 1e-4f;  // scene units (and degrees)
  return a.shape == b.shape && glm::length(a.center - b.center) < e && glm::length(a.halfSize - b.halfSize) < e &&
         std::abs(Remainder(a.yawDegrees - b.yawDegrees, 360.0f)) < e && std::abs(a.radius - b.radius) < e;
}

// Not walking anywhere: in line, at a stand, behind a counter, or idle.
bool Standing(bool hasPath, bool arrived, bool stopped) { return !hasPath || arrived || stopped; }

dtCrowdAgentParams ParamsOf(NavAgent& a, bool finalApproach, bool standing, bool squeezing,
                             const NavCrowdSettings& s) {
  dtCrowdAgentParams p{};
  p.radius = std::clamp(a.radius, 0.05f, NavCrowd::kMaxAgentRadius);
  p.height = std::max(0.1f, a.height);
  p.maxAcceleration = std::max(0.01f, a.acceleration);
  p.maxSpeed = std::max(0.0f, a.speed);
  // Neighbours seen for avoidance and for the collision step. A squeezing walker sees none: it walks through the
  // agents that box it in (they still see it, and step aside), since pushing back against agents that cannot
  // give way (stopped ones pinned between it, a wall and a table) leaves it where it was.
  p.collisionQueryRange = squeezing ? 0.0f : p.radius * s.collisionQueryRadii;
  p.pathOptimizationRange = p.radius * s.pathOptimizationRadii;  // how far ahead the corridor is straightened
  p.separationWeight = s.separationWeight;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  // Near the end of the path it steers straight along the corridor: avoidance also keeps an agent a radius off
  // the mesh's edges (every partial path ends on one), and separation from agents standing nearby outweighs the
  // slowing pull of the last few centimetres; either would hold it short of the end for good. Bumping into
  // others is still resolved. A standing agent wants no velocity, so sampling avoidance for it is wasted.
  if (!finalApproach && !standing) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  p.userData = &a;
  return p;
}

NavCrowdSettings Clamped(NavCrowdSettings s) {
  s.avoidanceDivisions = std::clamp(s.avoidanceDivisions, 1, 32);
  s.avoidanceRings = std::clamp(s.avoidanceRings, 1, 4);
  s.avoidanceDepth = std::clamp(s.avoidanceDepth, 1, 5);
  s.avoidanceVelocityBias = std::clamp(s.avoidanceVelocityBias, 0.0f, 1.0f);
  s.collisionQueryRadii = std::clamp(s.collisionQueryRadii, 1.0f, 50.0f);
  s.pathOptimizationRadii = std::clamp(s.pathOptimizationRadii, 1.0f, 100.0f);
  s.separationWeight = std::clamp(s.separationWeight, 0.0f, 20.0f);
  s.stepSeconds = std::clamp(s.stepSeconds, 0.0f, 0.1f);
  s.rebuildSwapFrames = std::clamp(s.rebuildSwapFrames, 1, 30);
  s.repairsPerFrame = std::clamp(s.repairsPerFrame, 1, 1024);
  s.stepHelpers = s.stepHelpers < 0 ? CrowdStep::DefaultHelpers() : std::min(s.stepHelpers, CrowdStep::kMaxHelpers);
  return s;
}

// Spins on `busy` until it reads `until` or `seconds` have passed; true if it did.
bool SpinFor(const std::atomic<bool>& busy, bool until, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (int i = 0;; ++i) {
    if (busy.load(std::memory_order_acquire) == until) return true;
    if ((i & 63) == 63 && std::chrono::steady_clock::now() >= end) return false;
    CpuRelax();
  }
}

}  // namespace

// One thread for the crowd's life. A step is handed over with every input in place and nothing on the caller's
// thread touches the crowd (nor the Detour mesh it walks on) until Wait returns; the mutex (and `busy`, released
// by the worker when the step is done and acquired by the caller) orders the two threads' writes, so the worker
// sees the whole hand-over and the caller the whole step. Sleeping and waking cost a system call and a switch
// each, a good part of a step on a loaded machine, so each side spins a little before it sleeps.
struct NavCrowd::Stepper {
  // Seconds the worker polls for the next step after one before it sleeps, 0..0.005: a frame loop running faster
  // than real time hands the next over within this and never wakes the thread; in a game at 60 frames a second
  // (30 steps) it costs this much of a core per step (0.2 ms: 0.6%).
  static constexpr double kWorkerSpinSeconds = 200e-6;
  // Seconds the caller polls for a step under way before it sleeps, 0..0.001: a step is most often nearly done
  // when the frame wants it.
  static constexpr double kCallerSpinSeconds = 50e-6;
  // Seconds the caller, finding the step under way, goes on taking agents of the step's shared passes beside its
  // threads after it last found one, 0..0.001, before it polls and sleeps as above: the waiting frame's thread is
  // otherwise idle, and the step gives the same bits whoever works its agents. The step's own parts between passes
  // take a few microseconds; longer means its thread was put aside, and sleeping gives the core back.
  static constexpr double kCallerAssistSeconds = 50e-6;

  std::mutex m;
  std::condition_variable cv;
  CrowdStep* step = nullptr;
  float dt = 0.0f;
  std::atomic<bool> busy{false};  // a step handed over and not yet done (changed under m)
  bool quit = false;
  bool workerAsleep = false;  // under m
  bool callerAsleep = false;  // under m
  std::thread thread;

  Stepper() : thread([this] { Run(); }) {}
  ~Stepper() {
    {
      std::lock_guard lock(m);
      quit = true;
    }
    cv.notify_all();
    thread.join();  // a step under way is finished first
  }
  void Start(CrowdStep* c, float step) {
    bool wake = false;
    {
      std::lock_guard lock(m);
      this->step = c;
      dt = step;
      busy.store(true, std::memory_order_release);
      wake = workerAsleep;
    }
    if (wake) cv.notify_all();
  }
  void Wait() {
    if (!busy.load(std::memory_order_acquire)) return;
    if (step) step->Assist(busy, kCallerAssistSeconds);
    if (SpinFor(busy, false, kCallerSpinSeconds)) return;
    std::unique_lock lock(m);
    callerAsleep = true;
    cv.wait(lock, [this] { return !busy.load(std::memory_order_relaxed); });
    callerAsleep = false;
  }
  void Run() {
    std::unique_lock lock(m);
    for (;;) {
      if (!busy.load(std::memory_order_relaxed) && !quit) {
        lock.unlock();
        SpinFor(busy, true, kWorkerSpinSeconds);
        lock.lock();
      }
      workerAsleep = true;
      cv.wait(lock, [this] { return busy.load(std::memory_order_relaxed) || quit; });
      workerAsleep = false;
      if (!busy.load(std::memory_order_relaxed)) return;  // quit, with no step left
      CrowdStep* c = step;
      const float d = dt;
      lock.unlock();
      c->Run(d);
      lock.lock();
      busy.store(false, std::memory_order_release);
      if (callerAsleep) cv.notify_all();
    }
  }
};

void NavCrowd::Join() const {
  if (!stepping_) return;
  stepping_ = false;
  if (stepper_) {
    stepper_->Wait();
  } else if (crowdSettings_.stepThread == NavCrowdSettings::StepThread::Late) {
    step_->Run(stepRan_);
  }
  for (int idx : resting_) crowd_->getEditableAgent(idx)->state = DT_CROWDAGENT_STATE_WALKING;
  // Calls made meanwhile, in their order, as if each had waited for the step itself.
  for (const Order& o : orders_) Apply(o);
  orders_.clear();
}

void NavCrowd::StartStep(float step) {
  // Agents that stand sit the crowd's step out: DetourCrowd keeps every agent in its proximity grid whatever its
  // state, but only walking ones get path checks, neighbour and wall queries, steering, integration and collision
  // moves. So they stay obstacles that walkers see, steer round and bump off, at the cost of a grid entry; they
  // are not shoved aside by walkers any more (a squeezing walker, which sees no neighbours, passes through them).
  // Join puts them back.
  resting_.clear();
  for (NavAgent* a : agents_) {
    if (a->idx_ < 0 || !Standing(a->hasPath_, a->arrived_, a->stopped_)) continue;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a->idx_);
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
    ag->state = DT_CROWDAGENT_STATE_INVALID;
    resting_.push_back(a->idx_);
  }
  stepRan_ = step;
#if defined(__EMSCRIPTEN__)
  constexpr bool kThreads = false;  // a browser page has one thread
#else
  constexpr bool kThreads = true;
#endif
  switch (kThreads ? crowdSettings_.stepThread : NavCrowdSettings::StepThread::Caller) {
    case NavCrowdSettings::StepThread::Worker:
      if (!stepper_) stepper_ = std::make_unique<Stepper>();
      stepper_->Start(step_.get(), step);
      stepping_ = true;
      break;
    case NavCrowdSettings::StepThread::Caller:
      // Done at once, but taken back as a worker's step is (at the first Join), so that calls in between are
      // queued alike and every way plays the same.
      step_->Run(step);
      stepping_ = true;
      break;
    case NavCrowdSettings::StepThread::Late:
      stepping_ = true;  // Join runs it
      break;
  }
}

NavCrowd::NavCrowd(World& world, NavMeshSettings settings, int maxAgents, NavCrowdSettings crowdSettings)
    : world_(world), mesh_(settings), maxAgents_(std::clamp(maxAgents, 1, 1024)),
      crowdSettings_(Clamped(crowdSettings)) {
  auto& made = world.Local<NavCrowdsOfWorld>().made;
  if (!made.empty()) Log::Error("A second navigation crowd was made for one World; the newest one serves it");
  made.push_back(this);
  world_.AddSubsystem(this);
  for (NavObstacle* o : world_.FindObjectsOfType<NavObstacle>())
    if (o->isActiveAndEnabled()) Register(o);
  for (NavAgent* a : world_.FindObjectsOfType<NavAgent>())
    if (a->isActiveAndEnabled()) Register(a);
}

NavCrowd::~NavCrowd() {
  Join();
  stepper_.reset();
  step_.reset();
  world_.RemoveSubsystem(this);
  std::erase(world_.Local<NavCrowdsOfWorld>().made, this);
  for (NavAgent* a : agents_) {
    a->crowd_ = nullptr;
    a->idx_ = -1;
  }
  for (NavObstacle* o : obstacles_) {
    o->crowd_ = nullptr;
    o->id_ = 0;
  }
  dtFreeCrowd(crowd_);
}

NavCrowd* NavCrowd::Of(const World& world) {
  const NavCrowdsOfWorld* of = world.FindLocal<NavCrowdsOfWorld>();
  return of && !of->made.empty() ? of->made.back() : nullptr;
}

// ---- registration ----

void NavCrowd::Register(NavAgent* a) {
  if (a->crowd_ == this) return;
  if (a->crowd_) a->crowd_->Unregister(a);
  a->crowd_ = this;
  a->idx_ = -1;
  agents_.push_back(a);
  // Seated at once on a current mesh; otherwise at the next refresh.
  if (OnCurrentMesh() && seatedVersion_ == mesh_.version()) Seat(a, a->transform().position());
}

void NavCrowd::Unregister(NavAgent* a) {
  if (a->crowd_ != this) return;
  Unseat(a);
  std::erase(agents_, a);
  std::erase(repairs_, a);
  a->crowd_ = nullptr;
}

void NavCrowd::Register(NavObstacle* o) {
  if (o->crowd_ == this) return;
  if (o->crowd_) o->crowd_->Unregister(o);
  o->crowd_ = this;
  o->footprint_ = o->WorldFootprint();
  o->id_ = mesh_.AddObstacle(o->footprint_);
  obstacles_.push_back(o);
}

void NavCrowd::Unregister(NavObstacle* o) {
  if (o->crowd_ != this) return;
  mesh_.RemoveObstacle(o->id_);
  std::erase(obstacles_, o);
  o->crowd_ = nullptr;
  o->id_ = 0;
}

// ---- the mesh and the crowd ----

bool NavCrowd::Refresh() {
  Join();
  if (mesh_.dirty()) {
    mesh_.Update();
    Changed();
  }
  if (!mesh_.built()) {
    for (NavAgent* a : agents_) a->idx_ = -1;
    if (step_) step_->Bind(nullptr, nullptr, 0);
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    return false;
  }
  if (!OnCurrentMesh()) {
    Reseat();
  } else if (seatedVersion_ != mesh_.version()) {
    Repair();
  }
  return true;
}

void NavCrowd::AdvanceRebuild() {
  if (mesh_.needsBuild()) return;  // Refresh makes it all at once
  if (mesh_.updating() && --swapIn_ <= 0) {
    Join();  // the step reads the tiles the swap replaces
    mesh_.FinishUpdate();
    Changed();
  }
  if (!mesh_.updating() && mesh_.StartUpdate()) swapIn_ = crowdSettings_.rebuildSwapFrames;
}

enum class NavCrowd::RepairNeed : int { None, Seat, Plan, Request };

// What a tile swap left an agent needing (checked again when its turn comes: its own calls may have seen to it).
NavCrowd::RepairNeed NavCrowd::NeedOf(const NavAgent& a) const {
  if (a.idx_ < 0 || !crowd_) return RepairNeed::None;  // seated by the frame anyway
  Join();
  const dtNavMesh* nav = mesh_.detour();
  const dtPathCorridor& c = crowd_->getAgent(a.idx_)->corridor;
  if (c.getPathCount() == 0 || !nav->isValidPolyRef(c.getFirstPoly())) return RepairNeed::Seat;
  if (!a.hasPath_) return RepairNeed::None;
  if (!nav->isValidPolyRef(a.targetRef_)) return a.arrived_ ? RepairNeed::Seat : RepairNeed::Plan;
  if (a.arrived_ || a.stopped_) return RepairNeed::None;
  for (int i = 0; i < c.getPathCount(); ++i)
    if (!nav->isValidPolyRef(c.getPath()[i])) return RepairNeed::Request;
  return RepairNeed::None;
}

void NavCrowd::Repair() {
  seatedVersion_ = mesh_.version();
  if (!crowd_) return;
  for (NavAgent* a : agents_)
    if (NeedOf(*a) != RepairNeed::None && std::find(repairs_.begin(), repairs_.end(), a) ==
                                                                     repairs_.end())
      repairs_.push_back(a);
}

void NavCrowd::RepairOne(NavAgent* a) {
  Join();
  switch (NeedOf(*a)) {
    case RepairNeed::None:
      break;
    case RepairNeed::Seat:
      // Its own spot (or the spot it stands at the end of) was rebuilt: seated again there, out of anything new
      // on it, and on its way again.
      if (!Seat(a, a->lastWritten_) || !a->hasPath_) break;
      if (a->arrived_) {
        if (!mesh_.FindNearest(a->target_, &a->target_, &a->targetRef_)) a->hasPath_ = false;
      } else {
        Plan(a, a->requested_);
      }
      break;
    case RepairNeed::Plan:
      // The end of its path was rebuilt (something new on it, or something gone that a partial path stopped at):
      // planned again in full, which also says whether it still gets there.
      Plan(a, a->requested_);
      break;
    case RepairNeed::Request:
      // The same end, but the way there crosses a rebuilt tile: the crowd finds the new way from where it is.
      RequestMove(a);
      break;
  }
}

void NavCrowd::RepairSome() {
  if (repairs_.empty() || !crowd_) return;
  const size_t n = std::min(repairs_.size(), size_t(crowdSettings_.repairsPerFrame));
  for (size_t i = 0; i < n; ++i) RepairOne(repairs_[i]);
  repairs_.erase(repairs_.begin(), repairs_.begin() + std::ptrdiff_t(n));
}

void NavCrowd::MakeCrowd() {
  Join();
  stepRan_ = 0.0f;  // a step of the old crowd has nothing to say about the new one
  if (step_) step_->Bind(nullptr, nullptr, 0);
  dtFreeCrowd(crowd_);
  crowd_ = dtAllocCrowd();
  if (!step_) step_ = std::make_unique<CrowdStep>(crowdSettings_.stepHelpers);
  if (!crowd_ || !crowd_->init(maxAgents_, kMaxAgentRadius, mesh_.detour()) ||
      !step_->Bind(crowd_, mesh_.detour(), maxAgents_)) {
    Log::Error("Navigation crowd could not be made for {} agents", maxAgents_);
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    return;
  }
  Changed();
  dtObstacleAvoidanceParams p = *crowd_->getObstacleAvoidanceParams(0);
  p.velBias = crowdSettings_.avoidanceVelocityBias;
  p.adaptiveDivs = static_cast<unsigned char>(crowdSettings_.avoidanceDivisions);
  p.adaptiveRings = static_cast<unsigned char>(crowdSettings_.avoidanceRings);
  p.adaptiveDepth = static_cast<unsigned char>(crowdSettings_.avoidanceDepth);
  crowd_->setObstacleAvoidanceParams(0, &p);
}

void NavCrowd::Reseat() {
  // The mesh changed under the agents: a new crowd on it, every agent where it stood (moved out of anything new
  // on that spot), each walking on toward its destination over the new mesh.
  Join();
  std::vector<glm::vec3> at;
  at.reserve(agents_.size());
  // Where each is seen: between two steps the crowd's agent may stand where the running step takes it.
  for (NavAgent* a : agents_) at.push_back(a->idx_ >= 0 && crowd_ ? a->lastWritten_ : a->transform().position());
  for (NavAgent* a : agents_) a->idx_ = -1;
  repairs_.clear();
  MakeCrowd();
  seatedVersion_ = mesh_.version();
  seatedBuild_ = mesh_.buildCount();
  if (!crowd_) return;
  for (size_t i = 0; i < agents_.size(); ++i) {
    NavAgent* a = agents_[i];
    if (!Seat(a, at[i]) || !a->hasPath_) continue;
    if (a->arrived_) {
      if (!mesh_.FindNearest(a->target_, &a->target_, &a->targetRef_)) a->hasPath_ = false;
    } else {
      Plan(a, a->requested_);
    }
  }
}

bool NavCrowd::Prepare(NavAgent* a) {
  // On the current mesh, pending tile changes wait for their swap: an agent call never rebuilds tiles.
  if (OnCurrentMesh()) {
    if (seatedVersion_ != mesh_.version()) Repair();
    if (auto it = std::find(repairs_.begin(), repairs_.end(), a); it != repairs_.end()) {
      repairs_.erase(it);
      RepairOne(a);
    }
  } else if (!Refresh() || !crowd_) {
    return false;
  }
  if (a->idx_ < 0) {
    Seat(a, a->transform().position());
  } else {
    FollowTransform(a);
  }
  return a->idx_ >= 0;
}

bool NavCrowd::Seat(NavAgent* a, const glm::vec3& position) {
  if (!crowd_) return false;
  Join();
  Unseat(a);
  Changed();
  glm::vec3 on;
  NavPolyRef ref = 0;
  if (!mesh_.FindNearest(position, &on, &ref)) return false;
  const bool standing = Standing(a->hasPath_, a->arrived_, a->stopped_);
  const dtCrowdAgentParams p = ParamsOf(*a, a->finalApproach_, standing, a->squeezeFor_ > 0.0f, crowdSettings_);
  const int idx = crowd_->addAgent(&on.x, &p);
  if (idx < 0) {
    Log::Error("Navigation crowd is full ({} agents): '{}' cannot walk", maxAgents_, a->name());
    return false;
  }
  a->idx_ = idx;
  a->seatedParams_ = {a->speed, a->acceleration, a->radius, a->height, a->finalApproach_, standing,
                      a->squeezeFor_ > 0.0f};
  a->transform().SetPosition(on);  // the transform follows the agent onto the mesh
  a->lastWritten_ = on;
  a->stepPos_ = on;
  a->stepVel_ = glm::vec3(0.0f);
  a->corridorKept_ = false;
  a->stalledFor_ = 0.0f;
  a->stallRemaining_ = -1.0f;
  return true;
}

void NavCrowd::Unseat(NavAgent* a) {
  Changed();
  if (a->idx_ >= 0 && crowd_) {
    // Its waiting orders go with it (it may be destroyed before the next join; the crowd's agent is removed then).
    std::erase_if(orders_, [a](const Order& o) { return o.agent == a; });
    Issue({Order::Kind::Remove, nullptr, a->idx_, 0, glm::vec3(0.0f)});
  }
  a->idx_ = -1;
  a->corridorKept_ = false;
}

bool NavCrowd::Plan(NavAgent* a, const glm::vec3& target) {
  Changed();
  a->requested_ = target;
  a->arrived_ = false;
  a->stalledFor_ = 0.0f;
  a->stallRemaining_ = -1.0f;
  const NavPath path = mesh_.FindPathEnd(AgentPosition(*a), target);
  if (path.status == NavPathStatus::Invalid) {
    a->hasPath_ = false;
    a->status_ = NavPathStatus::Invalid;
    Halt(a);
    return false;
  }
  a->hasPath_ = true;
  a->status_ = path.status;
  // The crowd is sent to the reachable end, never to an unreachable point, so it always gets there and stops.
  a->target_ = path.end;
  a->targetRef_ = path.endRef;
  if (!a->stopped_) RequestMove(a);
  return true;
}

void NavCrowd::RequestMove(NavAgent* a) {
  Changed();
  if (a->idx_ < 0 || !crowd_) return;
  a->corridorKept_ = false;
  Issue({Order::Kind::Move, a, a->idx_, a->targetRef_, a->target_});
}

void NavCrowd::Issue(const Order& o) {
  if (stepping_) {
    orders_.push_back(o);
  } else {
    Apply(o);
  }
}

void NavCrowd::Apply(const Order& o) const {
  NavAgent* a = o.agent;
  dtCrowdAgent* ag = crowd_->getEditableAgent(o.idx);
  switch (o.kind) {
    case Order::Kind::Remove:
      crowd_->removeAgent(o.idx);
      return;
    case Order::Kind::Move:
      crowd_->requestMoveTarget(o.idx, o.ref, &o.at.x);
      return;
    case Order::Kind::Halt:
      // Gone on past the crowd's last step (Extrapolate): the crowd's agent is brought up to where its transform
      // halts (along its corridor, held to the mesh), not the transform back to the agent. Code that stops an
      // agent as it is seen to reach a spot (a trigger zone's edge) must find it still there.
      if (Transform& t = a->transform(); t.position() == a->lastWritten_ && a->lastWritten_ != Vec(ag->npos)) {
        ag->corridor.movePosition(&a->lastWritten_.x, mesh_.query(), crowd_->getFilter(ag->params.queryFilterType));
        dtVcopy(ag->npos, ag->corridor.getPos());
        a->lastWritten_ = Vec(ag->npos);
        a->stepPos_ = a->lastWritten_;
        if (t.position() != a->lastWritten_) t.SetPosition(a->lastWritten_);
      }
      [[fallthrough]];
    case Order::Kind::Still:
      crowd_->resetMoveTarget(o.idx);
      dtVset(ag->vel, 0, 0, 0);
      dtVset(ag->nvel, 0, 0, 0);
      dtVset(ag->dvel, 0, 0, 0);
      return;
  }
}

void NavCrowd::Halt(NavAgent* a) {
  Changed();
  if (a->idx_ < 0 || !crowd_) return;
  Stilled(a);
  Issue({Order::Kind::Halt, a, a->idx_, 0, a->lastWritten_});
}

void NavCrowd::Still(NavAgent* a) {
  Changed();
  Stilled(a);
  Issue({Order::Kind::Still, a, a->idx_, 0, a->lastWritten_});
}

void NavCrowd::Stilled(NavAgent* a) {
  a->stepPos_ = a->lastWritten_;  // it stays where it is seen until the next step
  a->stepVel_ = glm::vec3(0.0f);
  a->corridorKept_ = false;
}

void NavCrowd::FollowTransform(NavAgent* a) {
  const glm::vec3 p = a->transform().position();
  if (p == a->lastWritten_) return;  // where the crowd put it (most agents, most frames)
  const float up = mesh_.settings().maxClimb + mesh_.settings().cellHeight;
  if (Horizontal(p, a->lastWritten_) <= kMovedEpsilon && std::abs(p.y - a->lastWritten_.y) <= up) return;
  if (!Seat(a, p)) return;
  if (a->hasPath_ && !a->arrived_) Plan(a, a->requested_);
}

glm::vec3 NavCrowd::AgentPosition(const NavAgent& a) const {
  // Where it is seen: its transform as the crowd last put it (the crowd's own agent may already stand where the
  // running step takes it).
  if (a.idx_ < 0 || !crowd_) return a.transform().position();
  return a.lastWritten_;
}

glm::vec3 NavCrowd::AgentVelocity(const NavAgent& a) const {
  // As the transform moves: the velocity of the last step (the worker may be working out the next).
  if (a.idx_ < 0 || !crowd_) return glm::vec3(0.0f);
  return a.stepVel_;
}

float NavCrowd::Remaining(const NavAgent& a) const {
  if (!a.hasPath_ || a.idx_ < 0 || !crowd_) return 0.0f;
  // Callers ask several times a frame; the straight-path query behind it is the dear part.
  if (a.remainingEpoch_ == epoch_ && a.remainingMesh_ == mesh_.version()) return a.remaining_;
  a.remaining_ = Measure(a);
  a.remainingEpoch_ = epoch_;
  a.remainingMesh_ = mesh_.version();
  return a.remaining_;
}

bool NavCrowd::RemainingWithin(const NavAgent& a, float d) const {
  // Measure's corridor case runs from where the agent is seen through the corridor's corners to the destination:
  // never shorter than the straight line between the two, but for the rounding of its sum of legs (a few parts in
  // 1e7 per leg, far under kMargin). With the corridor's polygons valid (the mesh it was kept at) the corner search
  // cannot fail, so that is the length Measure would give. Any other case, or a line about as long as d, is
  // measured.
  constexpr float kMargin = 1e-4f;  // relative
  const bool measured = a.remainingEpoch_ == epoch_ && a.remainingMesh_ == mesh_.version();
  if (a.hasPath_ && a.idx_ >= 0 && crowd_ && !measured && !a.arrived_ && a.corridorKept_ && !a.corridor_.empty() &&
      a.corridor_.back() == a.targetRef_ && a.corridorMesh_ == mesh_.version()) {
    const float straight = glm::length(a.target_ - a.lastWritten_);
    if (straight > d + kMargin * (std::abs(d) + straight)) return false;
  }
  return Remaining(a) <= d;
}

float NavCrowd::Measure(const NavAgent& a) const {
  // From where the agent is seen (its transform as the crowd last put it), along the corridor the crowd held at its
  // last step: the crowd itself may be with the worker.
  const glm::vec3 pos = a.lastWritten_;
  if (a.arrived_) return glm::length(a.target_ - pos);
  if (a.corridorKept_ && !a.corridor_.empty() && a.corridor_.back() == a.targetRef_) {
    constexpr int kMax = 128;
    float pts[kMax * 3];
    int n = 0;
    mesh_.query()->findStraightPath(&pos.x, &a.target_.x, a.corridor_.data(), int(a.corridor_.size()), pts, nullptr,
                                    nullptr, &n, kMax);
    if (n > 0) {
      float d = glm::length(Vec(pts) - pos);
      for (int i = 1; i < n; ++i) d += glm::length(Vec(pts + i * 3) - Vec(pts + (i - 1) * 3));
      return d + glm::length(a.target_ - Vec(pts + (n - 1) * 3));
    }
  }
  // The crowd is still settling its corridor: measure a fresh path.
  return mesh_.FindPath(pos, a.target_).length;
}

void NavCrowd::KeepCorridor(NavAgent* a) {
  const dtCrowdAgent* ag = crowd_->getAgent(a->idx_);
  a->corridorKept_ = a->hasPath_ && !a->arrived_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
                     ag->corridor.getPathCount() > 0;
  constexpr size_t kCorridorMax = 256;  // polygons: DetourCrowd's own corridor limit (allocated once an agent)
  if (a->corridor_.capacity() < kCorridorMax) a->corridor_.reserve(kCorridorMax);
  if (a->corridorKept_) a->corridor_.assign(ag->corridor.getPath(), ag->corridor.getPath() + ag->corridor.getPathCount());
  a->corridorMesh_ = mesh_.version();
}

// ---- the frame ----

void NavCrowd::OnLateStep(World&, float dt) {
  // Obstacles whose footprint changed (moved, turned, resized) cut the mesh anew.
  for (NavObstacle* o : obstacles_) {
    const NavFootprint fp = o->WorldFootprint();
    if (SameFootprint(fp, o->footprint_)) continue;
    mesh_.RemoveObstacle(o->id_);
    o->id_ = mesh_.AddObstacle(fp);
    o->footprint_ = fp;
  }
  AdvanceRebuild();
  if (OnCurrentMesh()) {
    if (seatedVersion_ != mesh_.version()) Repair();
  } else if (!Refresh() || !crowd_) {
    return;
  }
  RepairSome();
  for (size_t i = 0; i < agents_.size(); ++i) {
    NavAgent* a = agents_[i];
    if (a->idx_ < 0) {
      if (!Seat(a, a->transform().position())) continue;
      if (a->hasPath_ && !a->arrived_) Plan(a, a->requested_);
    } else {
      FollowTransform(a);
    }
  }
  if (dt <= 0.0f) return;
  sinceStep_ += dt;
  constexpr float kStepSlack = 1e-4f;  // seconds: frame times that sum to the step within this make one step
  if (sinceStep_ + kStepSlack < crowdSettings_.stepSeconds) {
    for (NavAgent* a : agents_)
      if (a->idx_ >= 0) Extrapolate(a, sinceStep_, dt);
    Changed();  // remaining distances are measured from the transforms
    return;
  }
  const float step = sinceStep_;
  sinceStep_ = 0.0f;
  // The hand-over: the last step's results to the agents, then this step's inputs to the crowd.
  Join();
  for (NavAgent* a : agents_)
    if (a->idx_ >= 0) KeepCorridor(a);
  if (stepRan_ > 0.0f)
    for (NavAgent* a : agents_)
      if (a->idx_ >= 0) AfterUpdate(a, stepRan_);
  for (NavAgent* a : agents_) {
    if (a->idx_ < 0) continue;
    const bool near = a->hasPath_ && !a->arrived_ &&
                      (a->squeezeFor_ > 0.0f ||
                       Horizontal(AgentPosition(*a), a->target_) <= 2.0f * a->radius + kArriveTolerance);
    const bool standing = Standing(a->hasPath_, a->arrived_, a->stopped_);
    const NavAgent::Params now{a->speed, a->acceleration, a->radius, a->height, near, standing, a->squeezeFor_ > 0.0f};
    a->finalApproach_ = near;
    if (!(now == a->seatedParams_)) {
      const dtCrowdAgentParams p = ParamsOf(*a, a->finalApproach_, standing, a->squeezeFor_ > 0.0f, crowdSettings_);
      crowd_->updateAgentParameters(a->idx_, &p);
      a->seatedParams_ = now;
    }
    const dtCrowdAgent* ag = crowd_->getAgent(a->idx_);
    a->stepPos_ = Vec(ag->npos);
    a->stepVel_ = Vec(ag->vel);
  }
  StartStep(step);
  Changed();
  // The worker steps meanwhile: the agents' transforms take what the last step made of them.
  for (NavAgent* a : agents_) WritePose(a, dt);
}

namespace {
// Moved (to `to`, when `moved`) and turned (when there is a facing) in one write: every write walks the agent's
// subtree (its figure, what it carries).
void MoveAndTurn(Transform& t, bool moved, const glm::vec3& to, const std::optional<glm::quat>& facing) {
  if (moved && facing) t.SetPositionAndRotation(to, *facing);
  else if (moved) t.SetPosition(to);
  else if (facing) t.SetRotation(*facing);
}
}  // namespace

void NavCrowd::AfterUpdate(NavAgent* a, float dt) {
  dtCrowdAgent* ag = crowd_->getEditableAgent(a->idx_);
  if (!ag || !ag->active) return;
  const glm::vec3 pos = Vec(ag->npos);
  // The transform takes the step's position (over where Extrapolate had it), then, should an arrival below place
  // the agent exactly, the final one, and its turn toward the velocity: all in one write at the end, since nothing
  // below reads the transform (what it decides goes from lastWritten_ and the crowd's agent).
  Transform& t = a->transform();
  bool write = t.position() != pos;
  glm::vec3 to = pos;
  a->lastWritten_ = pos;
  if (a->hasPath_ && !a->arrived_ && !a->stopped_) {
    const float stopAt = std::max(a->stoppingDistance, kArriveTolerance);
    const float direct = Horizontal(pos, a->target_);
    // Along the corridor's last corners once the crowd walks the full path (a partial crowd path ends elsewhere).
    bool known = false;
    float along = direct;
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && !ag->partial) {
      if (ag->ncorners == 0) {
        known = true;
      } else if (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) {
        known = true;
        along = Horizontal(pos, Vec(ag->cornerVerts));
        for (int i = 1; i < ag->ncorners; ++i) along += Horizontal(Vec(ag->cornerVerts + i * 3), Vec(ag->cornerVerts + (i - 1) * 3));
      }
    }
    if ((known && along <= stopAt) || direct <= kArriveTolerance) {
      a->arrived_ = true;
      a->squeezeFor_ = 0.0f;  // the next walk starts polite
      a->stalls_ = 0;
      if (a->stoppingDistance <= kArriveTolerance && direct <= kArriveTolerance) dtVcopy(ag->npos, &a->target_.x);
      Still(a);
    } else {
      a->squeezeFor_ = std::max(0.0f, a->squeezeFor_ - dt);
      a->stalledFor_ += dt;
      if (a->stalledFor_ >= kStallSeconds) {
        const float remaining = Remaining(*a);
        const bool stuck = a->stallRemaining_ >= 0.0f && a->stallRemaining_ - remaining < kStallSpeed * a->stalledFor_;
        a->stalledFor_ = 0.0f;
        a->stallRemaining_ = remaining;
        if (!stuck) {
          if (a->squeezeFor_ <= 0.0f) a->stalls_ = 0;
        } else if (direct <= 2.0f * a->radius + kArriveTolerance) {
          // Others stand on the spot: it has arrived as near as it can.
          a->arrived_ = true;
          a->squeezeFor_ = 0.0f;
          a->stalls_ = 0;
          Still(a);
        } else {
          // The crowd lost its way (a fresh path), or others box it in (after a few fresh paths, the squeeze).
          RequestMove(a);
          if (++a->stalls_ >= kSqueezeAfterStalls) {
            a->stalls_ = 0;
            a->squeezeFor_ = kSqueezeSeconds;
          }
        }
      }
    }
  }

  const glm::vec3 now = Vec(ag->npos);
  if (now != a->lastWritten_) {
    to = now;
    write = true;
  }
  a->lastWritten_ = now;
  // The write itself waits for WritePose, after the next step is handed over: it reads and changes only the
  // transform, which nothing from here to there reads (they go by lastWritten_), and the worker never does.
  a->posePending_ = true;
  a->poseMoved_ = write;
  a->poseTo_ = to;
  a->poseVel_ = {ag->vel[0], ag->vel[2]};
}

void NavCrowd::WritePose(NavAgent* a, float frameDt) {
  if (!a->posePending_) return;
  a->posePending_ = false;
  MoveAndTurn(a->transform(), a->poseMoved_, a->poseTo_, Facing(a, a->poseVel_, frameDt));
}

void NavCrowd::Extrapolate(NavAgent* a, float since, float dt) {
  if (Standing(a->hasPath_, a->arrived_, a->stopped_)) return;
  Transform& t = a->transform();
  if (t.position() != a->lastWritten_) return;  // other code moved it: the next agent call or frame warps it
  const glm::vec3& p = a->stepPos_;
  const glm::vec3& v = a->stepVel_;
  const glm::vec3 now(p.x + v.x * since, p.y, p.z + v.z * since);
  const bool moved = now != a->lastWritten_;
  a->lastWritten_ = now;
  MoveAndTurn(t, moved, now, Facing(a, {v.x, v.z}, dt));
}

std::optional<glm::quat> NavCrowd::Facing(NavAgent* a, const glm::vec2& v, float dt) {
  if (!a->updateRotation || glm::length(v) <= 0.1f) return std::nullopt;
  // Turn toward the velocity about y, at most angularSpeed this frame.
  const glm::vec3 f = a->transform().forward();
  const float current = a->facingAngle_(f.x, f.z);
  const float wanted = a->velocityAngle_(v.x, v.y);
  float diff = Remainder(wanted - current, 2.0f * std::numbers::pi_v<float>);
  const float maxStep = glm::radians(std::max(0.0f, a->angularSpeed)) * dt;
  diff = std::clamp(diff, -maxStep, maxStep);
  return glm::angleAxis(current + diff, glm::vec3(0, 1, 0));
}

}  // namespace engine
