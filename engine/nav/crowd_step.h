#pragma once
// One step of a DetourCrowd (what dtCrowd::update does), with the passes that each agent goes through on its own
// shared among threads. The crowd's step is the dearest part of a busy shop floor's frame, and most of it (the
// path checks, the local walls and neighbours, the corners and the corridor's shortcut, steering, the avoidance
// sampling, the move along the mesh) reads the others only as they stood before the pass and writes only the
// agent's own state: each such pass is handed out an agent at a time to the caller's thread and the helpers, and
// ends when every agent is done. The passes that link agents or share one object (the path queue and the quick
// searches on the crowd's query, the topology pass, the proximity grid, integration, which moves what avoidance
// reads, and the collision push) run on the caller's thread in the crowd's order. So a step gives the same bits
// whatever the number of helpers and however the agents fall to them, and the same as dtCrowd::update (a test
// steps both side by side).
//
// The crowd itself stays a dtCrowd (agents are added, moved and stopped through it); this only replaces its update.
// It reaches the crowd's proximity grid, path queue and query through the crowd's const accessors, which point at
// the crowd's own (non-const) objects. Off-mesh connections are not handled: our meshes have none (nav_mesh.cpp
// never makes one), and an agent that reached one would walk past it as over plain floor.
//
// Not thread-safe itself: one caller at a time (the crowd's worker thread, or the frame's).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class dtCrowd;
struct dtCrowdAgent;
class dtNavMesh;
class dtNavMeshQuery;
class dtObstacleAvoidanceQuery;

namespace engine {

class CrowdStep {
 public:
  static constexpr int kMaxHelpers = 7;
  // `helpers` threads beside the caller's, 0..kMaxHelpers (clamped); 0 works the whole step on the caller's thread.
  explicit CrowdStep(int helpers);
  ~CrowdStep();
  CrowdStep(const CrowdStep&) = delete;
  CrowdStep& operator=(const CrowdStep&) = delete;

  // The crowd to step from now on, made (dtCrowd::init) on `nav` for `maxAgents` agents; false, and no crowd bound,
  // when a thread's query cannot be made. The crowd must outlive its use here (Bind another, or null, first).
  bool Bind(dtCrowd* crowd, dtNavMesh* nav, int maxAgents);
  // One step of dt seconds of the bound crowd.
  void Run(float dt);
  // Lends this thread (the one waiting for a Run on another, and nothing else) to the step's shared passes while
  // `running` holds; returns once it found nothing to take for `idleSeconds` (the step in a part of its own, whose
  // thread the system may have put aside: better to sleep then), and at once when the step has no helpers. The step
  // gives the same bits whoever works its agents. Returns how many agent passes this thread worked.
  int Assist(const std::atomic<bool>& running, double idleSeconds);

  int helpers() const { return int(threads_.size()); }

  // How many helpers a crowd gets by default on this machine: none on one or two cores (they would only take
  // turns with the frame and the crowd's worker), two from four cores on, three from eight on (on the full shop
  // floor a third shortened the step by about a sixth and the frame by a tenth, where the frame waited for it).
  static int DefaultHelpers();

 private:
  struct Slot;  // what one thread needs of its own: a navmesh query and an avoidance query
  using Pass = void (CrowdStep::*)(dtCrowdAgent* ag, Slot& slot);
  void ForEach(Pass pass);  // every active agent, shared among the threads; returns when all are done
  // Takes and works agents of pass `gen`, from lane `home` on, until none is left to take.
  int Work(Slot& slot, uint32_t gen, int home);  // how many it worked
  void Helper(int index);
  void Wake();  // the helpers asleep, to look at gen_ again

  void CheckPathValidity(dtCrowdAgent* ag, Slot& slot);
  void UpdateMoveRequest();
  void UpdateTopologyOptimization(float dt);
  void NearbyAndSteer(dtCrowdAgent* ag, Slot& slot);    // the two below, one agent after the other
  void NearbyAndCorners(dtCrowdAgent* ag, Slot& slot);  // walls, neighbours, corners, the corridor's shortcut
  void Steer(dtCrowdAgent* ag);
  void Avoid(dtCrowdAgent* ag, Slot& slot);
  void Collide();
  void MoveAlong(dtCrowdAgent* ag, Slot& slot);

  dtCrowd* crowd_ = nullptr;
  dtCrowdAgent* base_ = nullptr;  // the crowd's agent 0: agent indices are offsets from it
  int maxAgents_ = 0;
  std::vector<dtCrowdAgent*> active_;  // this step's active agents, in the crowd's order
  int nactive_ = 0;
  std::vector<uint32_t> pathResult_;  // the path queue's result, merged with the old corridor (256 polygons)
  std::vector<std::unique_ptr<Slot>> slots_;  // 0: the caller's; i + 1: helper i's
  float dt_ = 0.0f;

  // The pass under way, shared out in lanes: lane t holds the t-th run of the pass's agents (in the crowd's order)
  // and thread t (0: the caller) works its own lane first, then takes what is left in the others'. An agent stays
  // with the same thread from pass to pass and step to step while the work is even, so its corridor, walls and
  // corners stay in that core's cache; the claims of different threads touch different cache lines. Each lane's
  // word holds the pass's number in its high half and the lane's end and next agent in its low half: an agent is
  // taken by a compare-and-swap on all three, so a thread that wakes late for a pass long done can never take an
  // agent of the next. A pass is published (pass_ and the lanes set, then `gen_` bumped) only once every agent of
  // the one before is done, so what a thread reads after taking an agent belongs to that agent's pass.
  struct alignas(64) Lane {
    std::atomic<uint64_t> claim{0};
  };
  Pass pass_ = nullptr;
  std::unique_ptr<Lane[]> lanes_;
  int nlanes_ = 0;
  alignas(64) std::atomic<int> done_{0};  // agents of the pass done, counted by each thread once it finds no more
  alignas(64) std::atomic<uint32_t> gen_{0};  // read by every waiting thread: on a line of its own
  std::atomic<int> sleeping_{0};  // helpers asleep on asleep_ (or about to be: they count themselves first)
  std::mutex sleepMutex_;
  std::condition_variable asleep_;
  std::atomic<bool> quit_{false};
  std::vector<std::thread> threads_;
};

}  // namespace engine
