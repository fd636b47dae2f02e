#pragma once
// A one-off burst of small quads (confetti): thrown up and out from the object, slowed by air, pulled down by
// gravity, spinning, fading at the end of their life. Simulated here on the CPU every Update; the renderer draws
// the live particles as camera-independent tumbling quads.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <vector>

#include "engine/scene/component.h"

namespace engine {

class ParticleBurst : public Component {
 public:
  struct Particle {
    glm::vec3 position;  // world
    glm::vec3 velocity;  // world units per second
    glm::quat rotation;
    glm::vec3 spinAxis;
    float spin;          // degrees per second
    glm::vec4 color;
    float age;           // seconds
    float lifetime;      // seconds
  };

  int count = 60;                    // particles per burst (0..2000)
  float speedMin = 4.0f;             // world units per second
  float speedMax = 9.0f;
  float coneAngle = 35.0f;           // degrees from straight up (0..180)
  float gravity = 5.0f;              // world units per second squared, downward
  // 1/seconds (0..10): how fast air slows the pieces; gravity / drag is how fast they flutter down (units/s).
  float drag = 2.5f;
  float lifetimeMin = 1.2f;          // seconds
  float lifetimeMax = 2.0f;
  glm::vec2 size{0.12f, 0.07f};      // world units (width, height of each piece)
  std::vector<glm::vec4> palette{{1.0f, 0.32f, 0.36f, 1}, {1.0f, 0.82f, 0.2f, 1}, {0.3f, 0.8f, 0.4f, 1},
                                 {0.25f, 0.6f, 1.0f, 1}, {0.8f, 0.4f, 1.0f, 1}};
  bool playOnEnable = true;          // thrown at the first Update after enabling (fields set after AddComponent count)
  bool destroyWhenDone = false;      // destroys the object once the last particle is gone

  // Throws a new burst from the object's position (adds to particles still flying).
  void Play();
  bool alive() const { return !particles_.empty() || pendingPlay_; }
  const std::vector<Particle>& particles() const { return particles_; }
  // Advances the simulation by dt seconds (Update calls it with the frame time).
  void Simulate(float dt);

  void OnEnable() override;
  void Update() override;
  ~ParticleBurst() override;

  // Appends the world's bursts that may have pieces to draw (on live, active objects; each once, in the order they
  // were first switched on or thrown), without allocating once `out` has grown to their number.
  static void Collect(const World& world, std::vector<const ParticleBurst*>& out);

 private:
  struct Listed;
  void List();
  float Next();
  Listed* list_ = nullptr;  // its world's list, from the first OnEnable or Play until it is destroyed  // 0..1 from the burst's own generator, so confetti never shifts the game's random sequence
  std::vector<Particle> particles_;
  uint64_t rng_ = 0x9E3779B97F4A7C15ull;
  bool played_ = false;
  bool pendingPlay_ = false;
};

}  // namespace engine
