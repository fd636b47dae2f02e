#pragma once
// The navigation of one World: its navmesh (nav_mesh.h) and the DetourCrowd that moves every NavAgent over it.
// It runs after LateUpdate (World's late systems): brings the mesh up to date if obstacles changed, steps the crowd by
// the frame's dt, then writes the agents' positions and facings to their transforms.
//
// The crowd's step runs on a worker thread beside the rest of the frame and of the next ones: at each step the
// frame takes the previous step's results (waiting for it, should it still run), writes them to the agents, and
// hands the crowd over for the next one. So what a step makes of the agents shows one step later, and calls made
// between two steps (new destinations, stops, warps) steer from the step after. The worker computes exactly what
// the caller's thread would, whatever the timing: new move targets, stops and removals made meanwhile wait in a
// queue that the next wait for the step applies in order; anything else on this thread that reads or changes the
// crowd (seating an agent, repairs after a tile swap), and anything that changes the Detour mesh under it (a tile
// swap, a Build, a write through mesh()), waits for the running step first. Between two steps an agent's calls see
// it where its transform was put, and its remaining distance is measured along the corridor of the last step. Runs
// with the same input play out the same, threaded or not.
//
// Obstacle changes rebuild their tiles off the frame: the frame that sees the change starts the rebuild on the
// mesh's worker (nav_mesh.h), agents walk on over the old mesh meanwhile, and the new tiles are swapped in exactly
// `rebuildSwapFrames` frames later, before that frame's crowd step, waiting for the worker if it is not done yet;
// so the swap frame never depends on thread timing and runs with the same input play out the same. Changes made
// while a rebuild runs go with the next one, started on the frame of the swap. After a swap, agents standing on a
// rebuilt tile are re-seated (moved out of anything new on their spot), those whose path ends on one plan it again
// (and learn whether they still get there), and those whose path only crosses one are sent on to the same end, the
// crowd finding the new way; `repairsPerFrame` of them a frame, in the order the crowd holds them (an agent's own
// call sees to it at once). The rest walk on untouched. A change of floors or settings (or Refresh) rebuilds at once, re-seating all.
//
// One NavCrowd per World: it adds itself to the World's frame when made, leaves it when destroyed, and must not
// outlive the World. Agents and obstacles find it through Of(world); those already switched on are adopted.
// The level fills mesh() with its floors (and obstacles, directly or through NavObstacle components) and calls
// Refresh() once loaded; later obstacle changes are picked up by the next frame or the next agent call.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/nav/nav_mesh.h"
#include "engine/scene/world.h"

class dtCrowd;

namespace engine {

class CrowdStep;
class NavAgent;
class NavObstacle;

// How the crowd steers round others: the per-frame cost of the crowd is mostly the avoidance sampling of every
// walking agent (divisions x rings x depth candidate velocities, each tested against its neighbours), so these
// trade smoothness for time. Agents that stand (arrived, stopped or without a path) sit the crowd's step out: they
// neither move nor are moved (not even shoved by walkers), and walkers steer round them and bump off them.
struct NavCrowdSettings {
  int avoidanceDivisions = 5;       // 1..32: candidate directions per ring; fewer is cheaper and jerkier
  int avoidanceRings = 2;           // 1..4: candidate speeds per direction
  int avoidanceDepth = 2;           // 1..5: refinement passes round the best candidate
  float avoidanceVelocityBias = 0.5f;  // 0..1: how strongly candidates lean toward the current velocity
  // Neighbours are the nearest within the query range, at most 6 per agent (DetourCrowd's own fixed limit).
  // A walker's wall and neighbour queries, and every avoidance sample (tested against each neighbour and wall
  // segment found), grow with this range: after avoidance it is the crowd's dearest part. 8 radii is 2.4 units for
  // a customer (0.3 units), about a second of walking ahead on the shop floor, which is as far as steering needs to
  // see between stands and lines; 12 (DetourCrowd's usual) made the full floor's frame about a tenth dearer.
  float collisionQueryRadii = 8.0f;     // agent radii, 1..50: how far an agent looks for neighbours and walls
  // Each crowd step a walker casts a ray this far along its corridor to cut corners it can see past; the corridor
  // is straightened again every step as it walks, so a short reach (12 radii: 3.6 units for a customer, past the
  // next stand or aisle corner) finds the same way as a long one at a fraction of the ray's cost.
  float pathOptimizationRadii = 12.0f;  // agent radii, 1..100: how far ahead the corridor is straightened
  float separationWeight = 2.0f;        // 0..20: push between walking agents that come too close
  // Seconds between two steps of the crowd, 0..0.1 (0: every frame). The crowd's step is most of a busy frame's
  // cost and its steering needs no more than 30 steps a second; on the frames between, walking agents' transforms
  // go on along their velocity (so they move every frame) and the crowd catches up by the time passed. Longer is
  // cheaper and steers later round others; arrival and stall checks come with the steps.
  float stepSeconds = 1.0f / 30.0f;
  // Frames from the start of a tile rebuild to its swap, 1..30. Longer gives the worker more time before the
  // frame would wait for it (a rebuild of a stand's tiles takes 1-2 ms); shorter shows the change sooner.
  int rebuildSwapFrames = 2;
  // Agents a tile swap touched that are seen to per frame, from the swap on, 1..1024. Re-planning costs 10-50 us
  // an agent; those waiting their turn walk on over their old way (the crowd steers them round what changed).
  int repairsPerFrame = 6;
  // Where the crowd's step runs; the results are the same in every case. Worker: on a thread of its own (one for
  // the crowd's life, started with its first step) while the frame goes on; the game's way. Caller: on the frame's
  // thread at the hand-over (where no thread can be had). Late: on the frame's thread when the frame first waits for
  // it, as from a worker slower than any frame; a use of the crowd that did not wait for the step would see the
  // crowd from before it, so tests compare Late with Caller to find one.
  enum class StepThread { Worker, Caller, Late };
  StepThread stepThread = StepThread::Worker;
  // Threads that share the per-agent passes of a step with the thread that runs it (crowd_step.h), 0..7; -1: as
  // many as suit the machine (none on one or two cores, two from four on, three from eight on). The results are the
  // same in every case.
  int stepHelpers = -1;
};

class NavCrowd : public Subsystem {
 public:
  static constexpr float kMaxAgentRadius = 1.0f;  // scene units: larger agent radii are clamped to it

  explicit NavCrowd(World& world, NavMeshSettings settings = {}, int maxAgents = 128,  // maxAgents 1..1024
                    NavCrowdSettings crowdSettings = {});
  ~NavCrowd() override;
  NavCrowd(const NavCrowd&) = delete;
  NavCrowd& operator=(const NavCrowd&) = delete;

  static NavCrowd* Of(const World& world);

  // Changes made through the mutable mesh wait for a running crowd step first (the step reads the Detour mesh); a
  // reference kept from an earlier call must not change the mesh while the frame runs.
  NavMesh& mesh() {
    Join();
    return mesh_;
  }
  const NavMesh& mesh() const { return mesh_; }
  // Brings the mesh up to date now (a running rebuild, dirty tiles, or all of it) and re-seats the agents if it
  // changed. False when there is no mesh.
  bool Refresh();
  // A tile rebuild is running; it is swapped in after this many more frames (0 when none runs).
  int framesToSwap() const { return mesh_.updating() ? swapIn_ : 0; }

  void OnLateStep(World& world, float dt) override;

  size_t agentCount() const { return agents_.size(); }
  int maxAgents() const { return maxAgents_; }
  const NavCrowdSettings& crowdSettings() const { return crowdSettings_; }

 private:
  friend class NavAgent;
  friend class NavObstacle;
  void Register(NavAgent* a);
  void Unregister(NavAgent* a);
  void Register(NavObstacle* o);
  void Unregister(NavObstacle* o);
  // Refreshes the mesh and seats the agent if it is not yet: what every agent call needs first.
  bool Prepare(NavAgent* a);
  bool Seat(NavAgent* a, const glm::vec3& position);
  void Unseat(NavAgent* a);
  void Reseat();
  void Repair();      // after tiles were swapped: queues the agents that touch them
  void RepairOne(NavAgent* a);
  enum class RepairNeed : int;
  RepairNeed NeedOf(const NavAgent& a) const;
  void RepairSome();  // the frame's share of the queue
  // The crowd stands on the mesh's current Detour mesh (tile changes may still be pending).
  bool OnCurrentMesh() const { return crowd_ && !mesh_.needsBuild() && seatedBuild_ == mesh_.buildCount(); }
  void AdvanceRebuild();
  bool Plan(NavAgent* a, const glm::vec3& target);  // the path from where the agent stands; asks the crowd to walk it
  void RequestMove(NavAgent* a);
  void Halt(NavAgent* a);   // stops it where its transform is now
  void Still(NavAgent* a);  // stops it where the crowd has it (seated; within the step, where the two agree)
  void Stilled(NavAgent* a);  // what the frames between two steps go on from, for an agent stopped
  // A change to a seated agent in the crowd. Made while a step may run (handed over, not yet joined), it waits in
  // orders_ for the next Join, which applies them in their order; otherwise it is applied at once. Either way it
  // comes right after the step and before any later use of the crowd.
  struct Order {
    enum class Kind { Move, Halt, Still, Remove } kind;
    NavAgent* agent;  // null for Remove (the agent may be gone by the time it is applied)
    int idx;
    NavPolyRef ref;  // Move: the target's polygon
    glm::vec3 at;    // Move: the target
  };
  void Issue(const Order& o);
  void Apply(const Order& o) const;
  void FollowTransform(NavAgent* a);  // warps an agent whose transform other code moved
  // At the hand-over, before the next step: what the last step (of dt seconds) made of the agent. Its transform's
  // write is left for WritePose, made for this frame's frameDt once the next step runs.
  void AfterUpdate(NavAgent* a, float dt);
  void WritePose(NavAgent* a, float frameDt);
  // Between two crowd steps: a walking agent's transform goes on along its velocity for `since` seconds.
  void Extrapolate(NavAgent* a, float since, float dt);
  // The transform's turn toward the velocity, about y, this frame; none when the agent does not turn (too slow, or
  // it keeps its own rotation).
  static std::optional<glm::quat> Facing(NavAgent* a, const glm::vec2& velocity, float dt);
  float Remaining(const NavAgent& a) const;  // measured at most once per epoch
  bool RemainingWithin(const NavAgent& a, float d) const;
  float Measure(const NavAgent& a) const;
  void KeepCorridor(NavAgent* a);  // at a step: the corridor Measure walks until the next
  glm::vec3 AgentPosition(const NavAgent& a) const;
  glm::vec3 AgentVelocity(const NavAgent& a) const;
  void MakeCrowd();
  struct Stepper;  // the worker thread that runs the crowd's step
  // Waits for a crowd step running on the worker, takes the crowd back and applies the orders made meanwhile: every
  // other use of crowd_ on this thread, and every change of the Detour mesh, comes after it.
  void Join() const;
  void StartStep(float step);  // hands the crowd over for a step of `step` seconds (or runs it here)
  void Changed() { ++epoch_; }  // something a remaining distance depends on may have moved


  World& world_;
  NavMesh mesh_;
  int maxAgents_;
  NavCrowdSettings crowdSettings_;
  // Bumped by every change to any agent, its path or the crowd (and each step): a remaining distance measured at
  // the same epoch and mesh version is still right.
  uint64_t epoch_ = 1;
  dtCrowd* crowd_ = nullptr;
  uint64_t seatedVersion_ = 0;  // the mesh version the agents are seated on
  uint64_t seatedBuild_ = 0;    // the mesh's buildCount the crowd was made on
  int swapIn_ = 0;              // frames until a running tile rebuild is swapped in
  float sinceStep_ = 0.0f;      // seconds of frames since the crowd last stepped
  std::vector<NavAgent*> agents_;
  std::vector<NavAgent*> repairs_;  // agents a tile swap touched, not yet seen to, oldest first
  std::vector<NavObstacle*> obstacles_;
  std::vector<int> resting_;  // crowd indices of the agents that sit the running step out (kept: no allocation)
  float stepRan_ = 0.0f;       // seconds the crowd's last step ran for, whose results wait for the next (0: none)
  std::unique_ptr<CrowdStep> step_;  // works out the crowd's steps (made with the first crowd)
  std::unique_ptr<Stepper> stepper_;
  mutable bool stepping_ = false;  // a step was handed over and not yet joined
  mutable std::vector<Order> orders_;  // made while stepping_, applied by the next Join
};

}  // namespace engine
