#pragma once
// Components of navigation (nav_crowd.h runs them):
//  - NavAgent walks its object over the navmesh with DetourCrowd, which steers agents round each other. The
//    object's transform follows the agent (position, and facing toward the velocity); moving the transform from
//    other code warps the agent there.
//  - NavObstacle cuts its footprint out of the navmesh while switched on (a stand, a shelf, a counter).
//
// Paths are found at once: SetDestination answers whether a path exists and pathStatus says whether it reaches
// the destination. A destination off the mesh, or out of reach, sends the agent to the nearest point it can reach
// and reports Partial; the agent then walks there and stops (it never keeps walking toward a point it cannot get
// to). Arrival: within stoppingDistance of the path's end (within 0.05 scene units, and placed exactly on it, when
// stoppingDistance is smaller), the agent stops and keeps its path (hasPath stays true, remainingDistance ~ 0).
#include <glm/glm.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/nav/nav_mesh.h"
#include "engine/scene/component.h"

namespace engine {

class NavCrowd;

class NavAgent : public Component {
 public:
  float speed = 3.5f;             // scene units per second, >= 0: top walking speed
  float acceleration = 8.0f;      // scene units per second squared, > 0: how fast it reaches speed and brakes
  float angularSpeed = 720.0f;    // degrees per second, >= 0: how fast the transform turns toward the velocity
  float radius = 0.3f;            // scene units, > 0: for steering round other agents (the mesh keeps its own
                                  // clearance, NavMeshSettings::agentRadius)
  float height = 2.0f;            // scene units, > 0
  float stoppingDistance = 0.0f;  // scene units, >= 0: arrival this close to the end of the path
  bool updateRotation = true;     // turn the transform toward the velocity

  // Plans a path from where the agent stands. False (and no path) when there is no navmesh, the agent is not on
  // it, or nothing on the mesh is near the destination. While stopped, the path is kept for Resume.
  bool SetDestination(const glm::vec3& target);
  // The point the agent walks to: the path's end on the mesh (the agent's position when it has no path).
  glm::vec3 destination() const;

  bool isStopped() const { return stopped_; }
  void Stop();    // halts at once (velocity zero); the path is kept
  void Resume();  // walks on along the kept path
  void ResetPath();
  // Puts the agent at the mesh point nearest `position` (and the transform with it), keeping its destination.
  bool Warp(const glm::vec3& position);

  bool hasPath() const { return hasPath_; }
  bool pathPending() const { return false; }  // paths are found at once
  NavPathStatus pathStatus() const { return status_; }
  // Along the path from the agent to its end, scene units; 0 without a path.
  float remainingDistance() const;
  // Whether remainingDistance() <= d, the same answer; a way that cannot be that short (the agent further than d
  // from its destination in a straight line) is not measured.
  bool remainingWithin(float d) const;
  // Scene units per second (world frame); zero while stopped or arrived.
  glm::vec3 velocity() const;
  bool isOnNavMesh() const { return idx_ >= 0; }

  void OnEnable() override;
  void OnDisable() override;
  ~NavAgent() override;

 private:
  friend class NavCrowd;
  NavCrowd* crowd_ = nullptr;
  int idx_ = -1;  // DetourCrowd agent index while seated
  bool stopped_ = false;
  bool hasPath_ = false;
  bool arrived_ = false;
  NavPathStatus status_ = NavPathStatus::Invalid;
  glm::vec3 requested_{0.0f};  // the destination as asked for
  glm::vec3 target_{0.0f};     // the end of the path on the mesh
  NavPolyRef targetRef_ = 0;
  glm::vec3 lastWritten_{0.0f};  // where the crowd last put the transform
  // Where the crowd had the agent at its last step and how fast it went: the transform goes on from there until the
  // next (the crowd itself is with the worker meanwhile). A stop or a warp between two steps sets them anew.
  glm::vec3 stepPos_{0.0f};
  glm::vec3 stepVel_{0.0f};
  // A step's write to the transform, worked out at the hand-over and made once the next step runs (the worker needs
  // none of it): move to `poseTo_` if `poseMoved_`, and turn toward `poseVel_` (x, z).
  bool posePending_ = false;
  bool poseMoved_ = false;
  glm::vec3 poseTo_{0.0f};
  glm::vec2 poseVel_{0.0f};
  // The corridor (its polygons) the crowd held at its last step, for remainingDistance between two steps; dropped
  // by any call that changes the agent's way in the crowd (its distance is then measured over a fresh path).
  std::vector<NavPolyRef> corridor_;
  bool corridorKept_ = false;
  uint64_t corridorMesh_ = 0;  // the mesh version it was kept at (its polygons are valid while it stands)
  float stalledFor_ = 0.0f;      // seconds walked since stallFrom_ (the window in which it must get somewhere)
  float stallRemaining_ = -1.0f; // the path still to walk when that window began (< 0: not measured yet)
  bool finalApproach_ = false;   // near the end: steering without edge avoidance
  int stalls_ = 0;               // stalls in a row with a fresh path each time
  float squeezeFor_ = 0.0f;      // seconds left walking straight through the agents that box it in
  // remainingDistance as last measured, and when (the crowd's epoch and the mesh version then).
  mutable float remaining_ = 0.0f;
  mutable uint64_t remainingEpoch_ = 0;
  mutable uint64_t remainingMesh_ = 0;
  // atan2(y, x) as last worked out, for the same input bit for bit (atan2 tells +0 from -0): the crowd's turn toward
  // the velocity takes the angle of the velocity, the same over the frames between two crowd steps, and of the
  // facing, the same while the agent walks straight on.
  struct Angle {
    uint64_t input = 0;
    float value = 0.0f;
    bool known = false;
    float operator()(float y, float x) {
      const uint64_t in = uint64_t(std::bit_cast<uint32_t>(y)) << 32 | std::bit_cast<uint32_t>(x);
      if (!known || in != input) {
        input = in;
        value = std::atan2(y, x);
        known = true;
      }
      return value;
    }
  };
  Angle facingAngle_;    // of the transform's forward, (x, z)
  Angle velocityAngle_;  // of the velocity, (x, z)
  struct Params {
    float speed, acceleration, radius, height;
    bool finalApproach;
    bool standing;
    bool squeezing;
    bool operator==(const Params&) const = default;
  } seatedParams_{};
};

class NavObstacle : public Component {
 public:
  NavFootprint::Shape shape = NavFootprint::Shape::Box;
  glm::vec3 center{0.0f};  // in the object's frame, scene units (scaled by the transform)
  glm::vec3 size{1.0f};    // box: x and z are its footprint in the object's frame, scene units (scaled)
  float radius = 0.5f;     // circle: scene units (scaled by the larger of the x and z scale)

  // The footprint in the world from the transform now. The crowd checks it every frame: moving, turning or
  // resizing the obstacle cuts the mesh anew (a few tiles' rebuild each time it changes).
  NavFootprint WorldFootprint() const;

  void OnEnable() override;
  void OnDisable() override;
  ~NavObstacle() override;

 private:
  friend class NavCrowd;
  NavCrowd* crowd_ = nullptr;
  int id_ = 0;
  NavFootprint footprint_;  // as given to the mesh
};

}  // namespace engine
