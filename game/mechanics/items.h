#pragma once
// The item components carried between holders: a box, a good on display, a shopping bag, a money token. Each sits
// on the root object of its template; the factories return it. Items have no behaviour of their own: holders place
// them and carriers move them.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/mesh_renderer.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "game/economy/model.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/not_implemented.h"

namespace engine {
class AudioClip;
class Collider;
}  // namespace engine

namespace Tovaro::Mechanics {

class TokenController;  // the cashier's token stack driver

// Boxes, goods and bags find their renderer themselves: the mesh renderer of their own object, looked up on first
// use and again once that one is gone (else the first one below the object, for templates whose mesh sits on a
// child).
namespace detail {
inline engine::MeshRenderer* LookUpRenderer(engine::Ref<engine::MeshRenderer>& cache, const engine::Component& owner) {
  if (engine::MeshRenderer* r = cache.Get()) return r;
  engine::MeshRenderer* r = owner.gameObject().GetComponent<engine::MeshRenderer>();
  if (!r) r = owner.gameObject().GetComponentInChildren<engine::MeshRenderer>(true);
  cache = engine::Ref<engine::MeshRenderer>(r);
  return r;
}
}  // namespace detail

class BoxInstance : public engine::Component, public ITransportable<engine::MeshRenderer> {
 public:
  engine::Ref<engine::MeshRenderer> _renderer;
  engine::MeshRenderer* Renderer() override { return detail::LookUpRenderer(_renderer, *this); }
  void OnTransportStart() override {}
  void OnTransportFinish() override {}
};

class ShopItemInstance : public engine::Component, public ITransportable<engine::MeshRenderer> {
 public:
  engine::Ref<engine::MeshRenderer> _renderer;
  engine::MeshRenderer* Renderer() override { return detail::LookUpRenderer(_renderer, *this); }
  void OnTransportStart() override {}
  void OnTransportFinish() override {}
};

class BagInstance : public engine::Component, public ITransportable<engine::MeshRenderer> {
 public:
  engine::Ref<engine::MeshRenderer> _renderer;
  engine::MeshRenderer* Renderer() override { return detail::LookUpRenderer(_renderer, *this); }
  void OnTransportStart() override {}
  void OnTransportFinish() override {}
};

// Something picked up by walking into it; told when a collider enters its trigger volume.
class Collectible : public engine::Component {
 public:
  void OnTriggerEnter(engine::Collider& other) override = 0;
};

// A money token, worth `currency`.
class TokenInstance : public Collectible, public ITransportable<engine::MeshRenderer> {
 public:
  std::shared_ptr<Nubra::Economy::Model::CurrencyExchangeItem> currency;  // amount and currency it is worth
  const engine::AudioClip* tokenCollectAudio = nullptr;
  bool randomAnimationStartTime = false;
  std::vector<std::string> idleAnimation;       // sprite names
  std::vector<std::string> collectedAnimation;  // sprite names
  std::vector<std::string> sprites;             // the frames playing now; idleAnimation from creation
  engine::Ref<engine::MeshRenderer> _renderer;  // set by the level; not looked up
  int32_t tokenIndex = -1;                      // position in its holder, set by the token controller
  engine::Ref<TokenController> controller;
  int32_t frame = 0;
  bool collected = false;

  engine::MeshRenderer* Renderer() override { return _renderer.Get(); }
  // Tokens are never moved through the transport contract: both raise NotImplementedError.
  void OnTransportStart() override { throw NotImplementedError("TokenInstance.OnTransportStart"); }
  void OnTransportFinish() override { throw NotImplementedError("TokenInstance.OnTransportFinish"); }
  void OnTriggerEnter(engine::Collider&) override {}
  void Awake() override { sprites = idleAnimation; }
};

}  // namespace Tovaro::Mechanics
