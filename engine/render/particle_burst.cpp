#include "engine/render/particle_burst.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

// The bursts of one world (its per-world state): the renderer reads it every frame instead of searching the scene.
struct ParticleBurst::Listed {
  std::vector<ParticleBurst*> bursts;
};

void ParticleBurst::List() {
  if (list_) return;
  list_ = &world().Local<Listed>();
  list_->bursts.push_back(this);
}

ParticleBurst::~ParticleBurst() {
  if (list_) std::erase(list_->bursts, this);  // a handful per world: keeping the order is cheap
}

void ParticleBurst::Collect(const World& world, std::vector<const ParticleBurst*>& out) {
  const Listed* listed = world.FindLocal<Listed>();
  if (!listed) return;
  for (const ParticleBurst* b : listed->bursts)
    if (!b->gameObject().destroyRequested() && b->gameObject().activeInHierarchy()) out.push_back(b);
}

float ParticleBurst::Next() {
  // xorshift64*: small, fast, and private to this burst.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  return float((rng_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1 << 24);
}

void ParticleBurst::Play() {
  List();
  played_ = true;
  const glm::vec3 origin = transform().position();
  // Seeded from where and when the burst is thrown (and how many pieces fly already), never from its address:
  // the same run throws the same confetti, so fixed-clock screenshots repeat, while bursts thrown in other places
  // or frames differ.
  uint64_t seed = (world().clock().frameCount + 1) * 0x9E3779B97F4A7C15ull + particles_.size() + 1;
  for (const float c : {origin.x, origin.y, origin.z}) {
    uint32_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    seed = (seed ^ bits) * 0xBF58476D1CE4E5B9ull;
    seed ^= seed >> 31;
  }
  rng_ += seed;
  if (rng_ == 0) rng_ = 0x9E3779B97F4A7C15ull;  // xorshift never leaves zero
  const int n = std::clamp(count, 0, 2000);
  const float cone = glm::radians(std::clamp(coneAngle, 0.0f, 180.0f));
  for (int i = 0; i < n; ++i) {
    Particle p;
    const float yaw = Next() * 6.2831853f;
    // Uniform over the spherical cap of the cone.
    const float cosTheta = 1.0f - Next() * (1.0f - std::cos(cone));
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const glm::vec3 dir{sinTheta * std::cos(yaw), cosTheta, sinTheta * std::sin(yaw)};
    p.position = origin;
    p.velocity = dir * (speedMin + (speedMax - speedMin) * Next());
    p.rotation = glm::angleAxis(Next() * 6.2831853f, glm::normalize(glm::vec3(Next() - 0.5f, Next(), Next() - 0.5f) + 0.01f));
    p.spinAxis = glm::normalize(glm::vec3(Next() - 0.5f, Next() - 0.5f, Next() - 0.5f) + glm::vec3(0.01f));
    p.spin = 360.0f + 540.0f * Next();
    p.color = palette.empty() ? glm::vec4(1.0f) : palette[size_t(Next() * float(palette.size())) % palette.size()];
    p.age = 0.0f;
    p.lifetime = lifetimeMin + (lifetimeMax - lifetimeMin) * Next();
    particles_.push_back(p);
  }
}

void ParticleBurst::Simulate(float dt) {
  if (dt <= 0.0f) return;
  const float keep = std::exp(-std::max(drag, 0.0f) * dt);
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.velocity *= keep;
    p.position += p.velocity * dt;
    p.rotation = glm::normalize(glm::angleAxis(glm::radians(p.spin * dt), p.spinAxis) * p.rotation);
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleBurst::OnEnable() {
  List();
  pendingPlay_ = playOnEnable;
}

void ParticleBurst::Update() {
  if (pendingPlay_) {
    pendingPlay_ = false;
    Play();
  }
  Simulate(world().clock().deltaTime);
  if (destroyWhenDone && played_ && particles_.empty()) world().Destroy(&gameObject());
}

}  // namespace engine
