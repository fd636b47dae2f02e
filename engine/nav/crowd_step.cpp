// The passes below follow dtCrowd::update of Recast/Detour (DetourCrowd.cpp, Copyright (c) 2009-2010 Mikko
// Mononen, zlib licence: "This software is provided 'as-is', without any express or implied warranty. [...]
// Altered source versions must be plainly marked as such, and must not be misrepresented as being the original
// software."). This is an altered version: the per-agent passes are shared among threads, off-mesh connections and
// the debug output are left out, and it works on a dtCrowd from outside through its public interface.
#include "engine/nav/crowd_step.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourMath.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourPathQueue.h>
#include <DetourProximityGrid.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "engine/core/spin.h"

namespace engine {

namespace {

// dtCrowd's own figures: they decide what a step does, so they are the crowd's exactly.
constexpr int kMaxItersPerUpdate = 100;  // path queue iterations a step
constexpr int kMaxCommonNodes = 512;     // the crowd's query's node pool
constexpr int kMaxPathResult = 256;      // polygons in a corridor
constexpr int kCheckLookahead = 10;      // corridor polygons checked for validity
constexpr float kTargetReplanDelay = 1.0f;  // seconds
constexpr float kOptTimeThreshold = 0.5f;   // seconds between two topology passes of an agent
constexpr float kCollisionResolveFactor = 0.7f;
constexpr int kMaxNeighbourCandidates = 32;

bool NoTarget(const dtCrowdAgent* ag) {
  return ag->targetState == DT_CROWDAGENT_TARGET_NONE || ag->targetState == DT_CROWDAGENT_TARGET_VELOCITY;
}

void Integrate(dtCrowdAgent* ag, float dt) {
  // A fake dynamic constraint: the velocity turns toward the new one by at most the acceleration.
  const float maxDelta = ag->params.maxAcceleration * dt;
  float dv[3];
  dtVsub(dv, ag->nvel, ag->vel);
  const float ds = dtVlen(dv);
  if (ds > maxDelta) dtVscale(dv, dv, maxDelta / ds);
  dtVadd(ag->vel, ag->vel, dv);
  if (dtVlen(ag->vel) > 0.0001f) dtVmad(ag->npos, ag->npos, ag->vel, dt);
  else dtVset(ag->vel, 0, 0, 0);
}

float DistanceToGoal(const dtCrowdAgent* ag, float range) {
  if (!ag->ncorners) return range;
  if (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)
    return dtMin(dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]), range);
  return range;
}

void SmoothSteerDirection(const dtCrowdAgent* ag, float* dir) {
  if (!ag->ncorners) {
    dtVset(dir, 0, 0, 0);
    return;
  }
  const float* p0 = &ag->cornerVerts[0];
  const float* p1 = &ag->cornerVerts[dtMin(1, ag->ncorners - 1) * 3];
  float dir0[3], dir1[3];
  dtVsub(dir0, p0, ag->npos);
  dtVsub(dir1, p1, ag->npos);
  dir0[1] = 0;
  dir1[1] = 0;
  const float len0 = dtVlen(dir0);
  const float len1 = dtVlen(dir1);
  if (len1 > 0.001f) dtVscale(dir1, dir1, 1.0f / len1);
  dir[0] = dir0[0] - dir1[0] * len0 * 0.5f;
  dir[1] = 0;
  dir[2] = dir0[2] - dir1[2] * len0 * 0.5f;
  dtVnormalize(dir);
}

void StraightSteerDirection(const dtCrowdAgent* ag, float* dir) {
  if (!ag->ncorners) {
    dtVset(dir, 0, 0, 0);
    return;
  }
  dtVsub(dir, &ag->cornerVerts[0], ag->npos);
  dir[1] = 0;
  dtVnormalize(dir);
}

// Inserts by distance, nearest first, keeping at most maxNeis.
int AddNeighbour(int idx, float dist, dtCrowdNeighbour* neis, int nneis, int maxNeis) {
  dtCrowdNeighbour* nei = nullptr;
  if (!nneis) {
    nei = &neis[nneis];
  } else if (dist >= neis[nneis - 1].dist) {
    if (nneis >= maxNeis) return nneis;
    nei = &neis[nneis];
  } else {
    int i = 0;
    for (; i < nneis; ++i)
      if (dist <= neis[i].dist) break;
    const int tgt = i + 1;
    const int n = dtMin(nneis - i, maxNeis - tgt);
    if (n > 0) std::memmove(&neis[tgt], &neis[i], sizeof(dtCrowdNeighbour) * n);
    nei = &neis[i];
  }
  std::memset(nei, 0, sizeof(dtCrowdNeighbour));
  nei->idx = idx;
  nei->dist = dist;
  return dtMin(nneis + 1, maxNeis);
}

int Neighbours(const float* pos, float height, float range, const dtCrowdAgent* skip, dtCrowdNeighbour* result,
               int maxResult, dtCrowdAgent* const* agents, const dtProximityGrid* grid) {
  unsigned short ids[kMaxNeighbourCandidates];
  const int nids = grid->queryItems(pos[0] - range, pos[2] - range, pos[0] + range, pos[2] + range, ids,
                                    kMaxNeighbourCandidates);
  int n = 0;
  for (int i = 0; i < nids; ++i) {
    const dtCrowdAgent* ag = agents[ids[i]];
    if (ag == skip) continue;
    float diff[3];
    dtVsub(diff, pos, ag->npos);
    if (dtMathFabsf(diff[1]) >= (height + ag->params.height) / 2.0f) continue;
    diff[1] = 0;
    const float distSqr = dtVlenSqr(diff);
    if (distSqr > dtSqr(range)) continue;
    n = AddNeighbour(ids[i], distSqr, result, n, maxResult);
  }
  return n;
}

// Inserts into a queue ordered by `key` (greatest first), keeping at most maxAgents.
template <class Key>
int AddToQueue(dtCrowdAgent* newag, dtCrowdAgent** agents, int nagents, int maxAgents, Key key) {
  int slot = 0;
  if (!nagents) {
    slot = nagents;
  } else if (key(newag) <= key(agents[nagents - 1])) {
    if (nagents >= maxAgents) return nagents;
    slot = nagents;
  } else {
    int i = 0;
    for (; i < nagents; ++i)
      if (key(newag) >= key(agents[i])) break;
    const int tgt = i + 1;
    const int n = dtMin(nagents - i, maxAgents - tgt);
    if (n > 0) std::memmove(&agents[tgt], &agents[i], sizeof(dtCrowdAgent*) * n);
    slot = i;
  }
  agents[slot] = newag;
  return dtMin(nagents + 1, maxAgents);
}

void RequestReplan(dtCrowdAgent* ag, dtPolyRef ref, const float* pos) {
  ag->targetRef = ref;
  dtVcopy(ag->targetPos, pos);
  ag->targetPathqRef = DT_PATHQ_INVALID;
  ag->targetReplan = true;
  ag->targetState = ag->targetRef ? DT_CROWDAGENT_TARGET_REQUESTING : DT_CROWDAGENT_TARGET_FAILED;
}

constexpr uint64_t Claim(uint32_t gen, uint32_t n, uint32_t next) {
  return uint64_t(gen) << 32 | uint64_t(n) << 16 | next;
}

}  // namespace

struct CrowdStep::Slot {
  dtNavMeshQuery* query = nullptr;  // the crowd's own for the caller's slot
  bool ownsQuery = false;
  dtObstacleAvoidanceQuery* avoidance = nullptr;
  ~Slot() {
    if (ownsQuery) dtFreeNavMeshQuery(query);
    dtFreeObstacleAvoidanceQuery(avoidance);
  }
};

int CrowdStep::DefaultHelpers() {
#if defined(__EMSCRIPTEN__)
  return 0;  // a browser page has one thread
#else
  const unsigned cores = std::thread::hardware_concurrency();
  return cores >= 8 ? 3 : cores >= 4 ? 2 : 0;
#endif
}

CrowdStep::CrowdStep(int helpers) {
#if defined(__EMSCRIPTEN__)
  helpers = 0;
#endif
  helpers = std::clamp(helpers, 0, kMaxHelpers);
  pathResult_.resize(kMaxPathResult);
  // The caller's slot, one for each helper, and one for a thread that assists (Assist) when there are helpers.
  const int slots = helpers > 0 ? helpers + 2 : 1;
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
  nlanes_ = helpers + 1;
  lanes_ = std::make_unique<Lane[]>(size_t(nlanes_));
  threads_.reserve(size_t(helpers));
  for (int i = 0; i < helpers; ++i) threads_.emplace_back([this, i] { Helper(i); });
}

CrowdStep::~CrowdStep() {
  quit_.store(true);
  gen_.fetch_add(1);
  Wake();
  for (std::thread& t : threads_) t.join();
}

void CrowdStep::Wake() {
  // A helper about to sleep holds the mutex from its last look at gen_ until the wait lets it go: taking it here
  // once means that helper is either asleep (and this wakes it) or has not looked yet (and sees the new gen_).
  { std::lock_guard lock(sleepMutex_); }
  asleep_.notify_all();
}

bool CrowdStep::Bind(dtCrowd* crowd, dtNavMesh* nav, int maxAgents) {
  crowd_ = nullptr;
  if (!crowd || !nav || maxAgents <= 0) return true;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = *slots_[i];
    if (!s.avoidance) {
      s.avoidance = dtAllocObstacleAvoidanceQuery();
      if (!s.avoidance || !s.avoidance->init(6, 8)) return false;  // as the crowd's own
    }
    if (i == 0) {
      if (s.ownsQuery) dtFreeNavMeshQuery(s.query);
      s.query = const_cast<dtNavMeshQuery*>(crowd->getNavMeshQuery());
      s.ownsQuery = false;
    } else {
      if (!s.query) {
        s.query = dtAllocNavMeshQuery();
        s.ownsQuery = true;
      }
      if (!s.query || dtStatusFailed(s.query->init(nav, kMaxCommonNodes))) return false;
    }
  }
  active_.assign(size_t(maxAgents), nullptr);
  maxAgents_ = maxAgents;
  crowd_ = crowd;
  base_ = crowd->getEditableAgent(0);
  return true;
}

// ---- sharing a pass out ----

void CrowdStep::ForEach(Pass pass) {
  if (nactive_ == 0) return;
  if (threads_.empty()) {
    for (int i = 0; i < nactive_; ++i) (this->*pass)(active_[size_t(i)], *slots_[0]);
    return;
  }
  pass_ = pass;
  done_.store(0, std::memory_order_relaxed);
  const uint32_t gen = gen_.load(std::memory_order_relaxed) + 1;
  for (int t = 0; t < nlanes_; ++t) {
    const uint32_t begin = uint32_t(int64_t(nactive_) * t / nlanes_);
    const uint32_t end = uint32_t(int64_t(nactive_) * (t + 1) / nlanes_);
    lanes_[size_t(t)].claim.store(Claim(gen, end, begin), std::memory_order_relaxed);
  }
  gen_.store(gen, std::memory_order_seq_cst);  // publishes pass_, done_ and the lanes
  if (sleeping_.load(std::memory_order_seq_cst) > 0) Wake();
  Work(*slots_[0], gen, 0);
  // The rest are a helper's last agents, a few microseconds each; should the system have put that helper aside
  // (more threads than cores), it gets the core back sooner if this one gives it up now and then.
  for (int i = 1; done_.load(std::memory_order_acquire) < nactive_; ++i) {
    CpuRelax();
    if ((i & 1023) == 0) std::this_thread::yield();
  }
}

int CrowdStep::Work(Slot& slot, uint32_t gen, int home) {
  int did = 0;
  for (int k = 0; k < nlanes_; ++k) {
    std::atomic<uint64_t>& lane = lanes_[size_t((home + k) % nlanes_)].claim;
    uint64_t c = lane.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t next = uint32_t(c & 0xffff);
      if (uint32_t(c >> 32) != gen || next >= uint32_t((c >> 16) & 0xffff)) break;
      if (!lane.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      // Taken: the pass cannot be followed by another before this agent is counted done (below), so pass_ and
      // the agents are as the caller left them when it published the pass.
      (this->*pass_)(active_[next], slot);
      ++did;
      c = lane.load(std::memory_order_acquire);
    }
  }
  if (did > 0) done_.fetch_add(did, std::memory_order_release);
  return did;
}

int CrowdStep::Assist(const std::atomic<bool>& running, double idleSeconds) {
  if (threads_.empty()) return 0;
  Slot& slot = *slots_.back();
  const auto idle = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(idleSeconds));
  auto until = std::chrono::steady_clock::now() + idle;
  int worked = 0;
  for (int i = 1; running.load(std::memory_order_acquire); ++i) {
    // Starts at the last lane, whose owner (the last helper to wake) is the likeliest to be behind.
    const int did = Work(slot, gen_.load(std::memory_order_acquire), nlanes_ - 1);
    worked += did;
    if (did > 0) {
      until = std::chrono::steady_clock::now() + idle;
      continue;
    }
    CpuRelax();
    if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) break;
  }
  return worked;
}

void CrowdStep::Helper(int index) {
  // Spins this long for the next pass before it sleeps: the passes of a step come microseconds apart, and steps
  // themselves a frame or two apart when the game runs faster than real time.
  constexpr auto kSpin = std::chrono::microseconds(300);
  Slot& slot = *slots_[size_t(index) + 1];
  // The pass number when the helpers were made, not when this thread got going: a crowd step destroyed before
  // its threads ran has already moved it on to say quit, and a helper that took that for its start would wait on.
  uint32_t seen = 0;
  for (;;) {
    uint32_t gen = gen_.load(std::memory_order_acquire);
    if (gen == seen) {
      const auto until = std::chrono::steady_clock::now() + kSpin;
      for (int i = 0; gen == seen && !quit_.load(std::memory_order_relaxed); ++i) {
        CpuRelax();
        gen = gen_.load(std::memory_order_acquire);
        if ((i & 63) == 63 && gen == seen && std::chrono::steady_clock::now() >= until) {
          std::unique_lock lock(sleepMutex_);
          sleeping_.fetch_add(1, std::memory_order_seq_cst);
          asleep_.wait(lock, [&] { return gen_.load(std::memory_order_seq_cst) != seen || quit_.load(); });
          sleeping_.fetch_sub(1, std::memory_order_relaxed);
          gen = gen_.load(std::memory_order_acquire);
        }
      }
    }
    seen = gen;
    if (quit_.load(std::memory_order_acquire)) return;
    Work(slot, gen, index + 1);  // takes nothing if the pass `gen` names is over, or a newer one was published meanwhile
  }
}

// ---- the step ----

void CrowdStep::Run(float dt) {
  if (!crowd_) return;
  dt_ = dt;
  nactive_ = crowd_->getActiveAgents(active_.data(), maxAgents_);
  ForEach(&CrowdStep::CheckPathValidity);
  UpdateMoveRequest();
  UpdateTopologyOptimization(dt);

  dtProximityGrid* grid = const_cast<dtProximityGrid*>(crowd_->getGrid());
  grid->clear();
  for (int i = 0; i < nactive_; ++i) {
    const dtCrowdAgent* ag = active_[size_t(i)];
    const float* p = ag->npos;
    const float r = ag->params.radius;
    grid->addItem(static_cast<unsigned short>(i), p[0] - r, p[2] - r, p[0] + r, p[2] + r);
  }
  ForEach(&CrowdStep::NearbyAndSteer);
  ForEach(&CrowdStep::Avoid);
  for (int i = 0; i < nactive_; ++i)
    if (active_[size_t(i)]->state == DT_CROWDAGENT_STATE_WALKING) Integrate(active_[size_t(i)], dt);
  Collide();
  ForEach(&CrowdStep::MoveAlong);
}

void CrowdStep::CheckPathValidity(dtCrowdAgent* ag, Slot& slot) {
  dtNavMeshQuery* q = slot.query;
  const float* halfExtents = crowd_->getQueryHalfExtents();
  const float dt = dt_;
  if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
  const dtQueryFilter* filter = crowd_->getFilter(ag->params.queryFilterType);
  ag->targetReplanTime += dt;
  bool replan = false;
  // Is it still where it can be?
  float agentPos[3];
  dtPolyRef agentRef = ag->corridor.getFirstPoly();
  dtVcopy(agentPos, ag->npos);
  if (!q->isValidPolyRef(agentRef, filter)) {
    float nearest[3];
    dtVcopy(nearest, agentPos);
    agentRef = 0;
    q->findNearestPoly(ag->npos, halfExtents, filter, &agentRef, nearest);
    dtVcopy(agentPos, nearest);
    if (!agentRef) {
      ag->corridor.reset(0, agentPos);
      ag->partial = false;
      ag->boundary.reset();
      ag->state = DT_CROWDAGENT_STATE_INVALID;
      return;
    }
    ag->corridor.fixPathStart(agentRef, agentPos);
    ag->boundary.reset();
    dtVcopy(ag->npos, agentPos);
    replan = true;
  }
  if (NoTarget(ag)) return;
  // Is its target still where it can be?
  if (ag->targetState != DT_CROWDAGENT_TARGET_FAILED) {
    if (!q->isValidPolyRef(ag->targetRef, filter)) {
      float nearest[3];
      dtVcopy(nearest, ag->targetPos);
      ag->targetRef = 0;
      q->findNearestPoly(ag->targetPos, halfExtents, filter, &ag->targetRef, nearest);
      dtVcopy(ag->targetPos, nearest);
      replan = true;
    }
    if (!ag->targetRef) {
      ag->corridor.reset(agentRef, agentPos);
      ag->partial = false;
      ag->targetState = DT_CROWDAGENT_TARGET_NONE;
    }
  }
  if (!ag->corridor.isValid(kCheckLookahead, q, filter)) replan = true;
  // The end of the path is near and it is not the target.
  if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->targetReplanTime > kTargetReplanDelay &&
      ag->corridor.getPathCount() < kCheckLookahead && ag->corridor.getLastPoly() != ag->targetRef)
    replan = true;
  if (replan && ag->targetState != DT_CROWDAGENT_TARGET_NONE) RequestReplan(ag, ag->targetRef, ag->targetPos);
}

void CrowdStep::UpdateMoveRequest() {
  constexpr int kPathMaxAgents = 8;
  dtCrowdAgent* queue[kPathMaxAgents];
  int nqueue = 0;
  dtNavMeshQuery* q = slots_[0]->query;
  dtPathQueue* pathq = const_cast<dtPathQueue*>(crowd_->getPathQueue());
  // New requests: a quick search toward the target, then the queue for those it does not reach.
  for (int i = 0; i < maxAgents_; ++i) {
    dtCrowdAgent* ag = &base_[i];
    if (!ag->active || ag->state == DT_CROWDAGENT_STATE_INVALID || NoTarget(ag)) continue;
    const dtQueryFilter* filter = crowd_->getFilter(ag->params.queryFilterType);
    if (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING) {
      const dtPolyRef* path = ag->corridor.getPath();
      const int npath = ag->corridor.getPathCount();
      constexpr int kMaxRes = 32;
      constexpr int kMaxIter = 20;
      float reqPos[3];
      dtPolyRef reqPath[kMaxRes];
      int reqPathCount = 0;
      q->initSlicedFindPath(path[0], ag->targetRef, ag->npos, ag->targetPos, filter);
      q->updateSlicedFindPath(kMaxIter, nullptr);
      dtStatus status = 0;
      if (ag->targetReplan) status = q->finalizeSlicedFindPathPartial(path, npath, reqPath, &reqPathCount, kMaxRes);
      else status = q->finalizeSlicedFindPath(reqPath, &reqPathCount, kMaxRes);
      if (!dtStatusFailed(status) && reqPathCount > 0) {
        if (reqPath[reqPathCount - 1] != ag->targetRef) {
          // A partial path: the target goes inside its last polygon.
          status = q->closestPointOnPoly(reqPath[reqPathCount - 1], ag->targetPos, reqPos, nullptr);
          if (dtStatusFailed(status)) reqPathCount = 0;
        } else {
          dtVcopy(reqPos, ag->targetPos);
        }
      } else {
        reqPathCount = 0;
      }
      if (!reqPathCount) {
        dtVcopy(reqPos, ag->npos);
        reqPath[0] = path[0];
        reqPathCount = 1;
      }
      ag->corridor.setCorridor(reqPos, reqPath, reqPathCount);
      ag->boundary.reset();
      ag->partial = false;
      if (reqPath[reqPathCount - 1] == ag->targetRef) {
        ag->targetState = DT_CROWDAGENT_TARGET_VALID;
        ag->targetReplanTime = 0.0f;
      } else {
        ag->targetState = DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE;
      }
    }
    if (ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE)
      nqueue = AddToQueue(ag, queue, nqueue, kPathMaxAgents, [](const dtCrowdAgent* a) { return a->targetReplanTime; });
  }
  for (int i = 0; i < nqueue; ++i) {
    dtCrowdAgent* ag = queue[i];
    ag->targetPathqRef = pathq->request(ag->corridor.getLastPoly(), ag->targetRef, ag->corridor.getTarget(),
                                        ag->targetPos, crowd_->getFilter(ag->params.queryFilterType));
    if (ag->targetPathqRef != DT_PATHQ_INVALID) ag->targetState = DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
  }
  pathq->update(kMaxItersPerUpdate);

  // Results: merged behind the corridor walked meanwhile.
  for (int i = 0; i < maxAgents_; ++i) {
    dtCrowdAgent* ag = &base_[i];
    if (!ag->active || NoTarget(ag) || ag->targetState != DT_CROWDAGENT_TARGET_WAITING_FOR_PATH) continue;
    dtStatus status = pathq->getRequestStatus(ag->targetPathqRef);
    if (dtStatusFailed(status)) {
      ag->targetPathqRef = DT_PATHQ_INVALID;
      ag->targetState = ag->targetRef ? DT_CROWDAGENT_TARGET_REQUESTING : DT_CROWDAGENT_TARGET_FAILED;
      ag->targetReplanTime = 0.0f;
      continue;
    }
    if (!dtStatusSucceed(status)) continue;
    const dtPolyRef* path = ag->corridor.getPath();
    const int npath = ag->corridor.getPathCount();
    float targetPos[3];
    dtVcopy(targetPos, ag->targetPos);
    dtPolyRef* res = pathResult_.data();
    bool valid = true;
    int nres = 0;
    status = pathq->getPathResult(ag->targetPathqRef, res, &nres, kMaxPathResult);
    if (dtStatusFailed(status) || !nres) valid = false;
    ag->partial = dtStatusDetail(status, DT_PARTIAL_RESULT);
    // The request went from the corridor's last polygon: the result must start there.
    if (valid && path[npath - 1] != res[0]) valid = false;
    if (valid) {
      if (npath > 1) {
        // The old corridor in front of the result, then any step back and forth taken out.
        if ((npath - 1) + nres > kMaxPathResult) nres = kMaxPathResult - (npath - 1);
        std::memmove(res + npath - 1, res, sizeof(dtPolyRef) * size_t(nres));
        std::memcpy(res, path, sizeof(dtPolyRef) * size_t(npath - 1));
        nres += npath - 1;
        for (int j = 0; j < nres; ++j) {
          if (j - 1 >= 0 && j + 1 < nres && res[j - 1] == res[j + 1]) {
            std::memmove(res + (j - 1), res + (j + 1), sizeof(dtPolyRef) * size_t(nres - (j + 1)));
            nres -= 2;
            j -= 2;
          }
        }
      }
      if (res[nres - 1] != ag->targetRef) {
        float nearest[3];
        status = slots_[0]->query->closestPointOnPoly(res[nres - 1], targetPos, nearest, nullptr);
        if (dtStatusSucceed(status)) dtVcopy(targetPos, nearest);
        else valid = false;
      }
    }
    if (valid) {
      ag->corridor.setCorridor(targetPos, res, nres);
      ag->boundary.reset();
      ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    } else {
      ag->targetState = DT_CROWDAGENT_TARGET_FAILED;
    }
    ag->targetReplanTime = 0.0f;
  }
}

void CrowdStep::UpdateTopologyOptimization(float dt) {
  if (!nactive_) return;
  constexpr int kOptMaxAgents = 1;
  dtCrowdAgent* queue[kOptMaxAgents];
  int nqueue = 0;
  for (int i = 0; i < nactive_; ++i) {
    dtCrowdAgent* ag = active_[size_t(i)];
    if (ag->state != DT_CROWDAGENT_STATE_WALKING || NoTarget(ag)) continue;
    if ((ag->params.updateFlags & DT_CROWD_OPTIMIZE_TOPO) == 0) continue;
    ag->topologyOptTime += dt;
    if (ag->topologyOptTime >= kOptTimeThreshold)
      nqueue = AddToQueue(ag, queue, nqueue, kOptMaxAgents, [](const dtCrowdAgent* a) { return a->topologyOptTime; });
  }
  for (int i = 0; i < nqueue; ++i) {
    dtCrowdAgent* ag = queue[i];
    ag->corridor.optimizePathTopology(slots_[0]->query, crowd_->getFilter(ag->params.queryFilterType));
    ag->topologyOptTime = 0;
  }
}

void CrowdStep::NearbyAndSteer(dtCrowdAgent* ag, Slot& slot) {
  NearbyAndCorners(ag, slot);
  // Steering reads of the others only where they stand, which nothing in this pass changes.
  Steer(ag);
}

void CrowdStep::NearbyAndCorners(dtCrowdAgent* ag, Slot& slot) {
  if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
  const dtQueryFilter* filter = crowd_->getFilter(ag->params.queryFilterType);
  // The walls round it, found again once it went a quarter of the range or they changed.
  const float updateThr = ag->params.collisionQueryRange * 0.25f;
  if (dtVdist2DSqr(ag->npos, ag->boundary.getCenter()) > dtSqr(updateThr) || !ag->boundary.isValid(slot.query, filter))
    ag->boundary.update(ag->corridor.getFirstPoly(), ag->npos, ag->params.collisionQueryRange, slot.query, filter);
  ag->nneis = Neighbours(ag->npos, ag->params.height, ag->params.collisionQueryRange, ag, ag->neis,
                         DT_CROWDAGENT_MAX_NEIGHBOURS, active_.data(), crowd_->getGrid());
  for (int j = 0; j < ag->nneis; j++) ag->neis[j].idx = int(active_[size_t(ag->neis[j].idx)] - base_);

  // The corners to steer to, and a shortcut to the one after the next when it can be seen.
  if (NoTarget(ag)) return;
  ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys,
                                          DT_CROWDAGENT_MAX_CORNERS, slot.query, filter);
  if ((ag->params.updateFlags & DT_CROWD_OPTIMIZE_VIS) && ag->ncorners > 0) {
    const float* target = &ag->cornerVerts[dtMin(1, ag->ncorners - 1) * 3];
    ag->corridor.optimizePathVisibility(target, ag->params.pathOptimizationRange, slot.query, filter);
  }
}

void CrowdStep::Steer(dtCrowdAgent* ag) {
  if (ag->state != DT_CROWDAGENT_STATE_WALKING || ag->targetState == DT_CROWDAGENT_TARGET_NONE) return;
  float dvel[3] = {0, 0, 0};
  if (ag->targetState == DT_CROWDAGENT_TARGET_VELOCITY) {
    dtVcopy(dvel, ag->targetPos);
    ag->desiredSpeed = dtVlen(ag->targetPos);
  } else {
    if (ag->params.updateFlags & DT_CROWD_ANTICIPATE_TURNS) SmoothSteerDirection(ag, dvel);
    else StraightSteerDirection(ag, dvel);
    // Slowing down toward the end of the path.
    const float slowDownRadius = ag->params.radius * 2;
    const float speedScale = DistanceToGoal(ag, slowDownRadius) / slowDownRadius;
    ag->desiredSpeed = ag->params.maxSpeed;
    dtVscale(dvel, dvel, ag->desiredSpeed * speedScale);
  }
  if (ag->params.updateFlags & DT_CROWD_SEPARATION) {
    const float separationDist = ag->params.collisionQueryRange;
    const float invSeparationDist = 1.0f / separationDist;
    const float separationWeight = ag->params.separationWeight;
    float w = 0;
    float disp[3] = {0, 0, 0};
    for (int j = 0; j < ag->nneis; ++j) {
      const dtCrowdAgent* nei = &base_[ag->neis[j].idx];
      float diff[3];
      dtVsub(diff, ag->npos, nei->npos);
      diff[1] = 0;
      const float distSqr = dtVlenSqr(diff);
      if (distSqr < 0.00001f || distSqr > dtSqr(separationDist)) continue;
      const float dist = dtMathSqrtf(distSqr);
      const float weight = separationWeight * (1.0f - dtSqr(dist * invSeparationDist));
      dtVmad(disp, disp, diff, weight / dist);
      w += 1.0f;
    }
    if (w > 0.0001f) {
      dtVmad(dvel, dvel, disp, 1.0f / w);
      const float speedSqr = dtVlenSqr(dvel);
      const float desiredSqr = dtSqr(ag->desiredSpeed);
      if (speedSqr > desiredSqr) dtVscale(dvel, dvel, desiredSqr / speedSqr);
    }
  }
  dtVcopy(ag->dvel, dvel);
}

void CrowdStep::Avoid(dtCrowdAgent* ag, Slot& slot) {
  if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
  if (!(ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE)) {
    dtVcopy(ag->nvel, ag->dvel);
    return;
  }
  dtObstacleAvoidanceQuery* q = slot.avoidance;
  q->reset();
  for (int j = 0; j < ag->nneis; ++j) {
    const dtCrowdAgent* nei = &base_[ag->neis[j].idx];
    q->addCircle(nei->npos, nei->params.radius, nei->vel, nei->dvel);
  }
  for (int j = 0; j < ag->boundary.getSegmentCount(); ++j) {
    const float* s = ag->boundary.getSegment(j);
    if (dtTriArea2D(ag->npos, s, s + 3) < 0.0f) continue;
    q->addSegment(s, s + 3);
  }
  q->sampleVelocityAdaptive(ag->npos, ag->params.radius, ag->desiredSpeed, ag->vel, ag->dvel, ag->nvel,
                            crowd_->getObstacleAvoidanceParams(ag->params.obstacleAvoidanceType), nullptr);
}

void CrowdStep::Collide() {
  // Overlapping agents push each other apart, a share of the overlap at a time; each round reads every agent where
  // the last round left it.
  for (int iter = 0; iter < 4; ++iter) {
    for (int i = 0; i < nactive_; ++i) {
      dtCrowdAgent* ag = active_[size_t(i)];
      if (ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
      const int idx0 = int(ag - base_);
      dtVset(ag->disp, 0, 0, 0);
      float w = 0;
      for (int j = 0; j < ag->nneis; ++j) {
        const dtCrowdAgent* nei = &base_[ag->neis[j].idx];
        const int idx1 = int(nei - base_);
        float diff[3];
        dtVsub(diff, ag->npos, nei->npos);
        diff[1] = 0;
        float dist = dtVlenSqr(diff);
        if (dist > dtSqr(ag->params.radius + nei->params.radius)) continue;
        dist = dtMathSqrtf(dist);
        float pen = (ag->params.radius + nei->params.radius) - dist;
        if (dist < 0.0001f) {
          // On top of each other: apart along diverging sides.
          if (idx0 > idx1) dtVset(diff, -ag->dvel[2], 0, ag->dvel[0]);
          else dtVset(diff, ag->dvel[2], 0, -ag->dvel[0]);
          pen = 0.01f;
        } else {
          pen = (1.0f / dist) * (pen * 0.5f) * kCollisionResolveFactor;
        }
        dtVmad(ag->disp, ag->disp, diff, pen);
        w += 1.0f;
      }
      if (w > 0.0001f) {
        const float iw = 1.0f / w;
        dtVscale(ag->disp, ag->disp, iw);
      }
    }
    for (int i = 0; i < nactive_; ++i) {
      dtCrowdAgent* ag = active_[size_t(i)];
      if (ag->state == DT_CROWDAGENT_STATE_WALKING) dtVadd(ag->npos, ag->npos, ag->disp);
    }
  }
}

void CrowdStep::MoveAlong(dtCrowdAgent* ag, Slot& slot) {
  if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
  ag->corridor.movePosition(ag->npos, slot.query, crowd_->getFilter(ag->params.queryFilterType));
  dtVcopy(ag->npos, ag->corridor.getPos());
  // Without a path the corridor is cut to the polygon it stands on.
  if (NoTarget(ag)) {
    ag->corridor.reset(ag->corridor.getFirstPoly(), ag->npos);
    ag->partial = false;
  }
}

}  // namespace engine
