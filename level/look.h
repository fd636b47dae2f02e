#pragma once
// The look of the shop floor: a bright low-poly palette (linear 0..1 colours) and the helper that makes one drawn
// piece. Shared by the templates and the floor builder so that the whole level reads as one.
#include <glm/glm.hpp>

#include "engine/render/mesh_library.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace level::look {

// Floor and walls.
inline constexpr glm::vec4 kFloorA{0.97f, 0.86f, 0.68f, 1};   // warm cream tiles
inline constexpr glm::vec4 kFloorB{0.92f, 0.78f, 0.60f, 1};
inline constexpr glm::vec4 kStreet{0.62f, 0.66f, 0.72f, 1};   // pavement
inline constexpr glm::vec4 kStreetLine{0.86f, 0.88f, 0.90f, 1};
inline constexpr glm::vec4 kWall{0.62f, 0.82f, 0.98f, 1};     // pastel blue
inline constexpr glm::vec4 kWallBand{1.0f, 1.0f, 1.0f, 1};    // the white band along the top
inline constexpr glm::vec4 kFence{0.35f, 0.75f, 0.45f, 1};    // the low street hedge
inline constexpr glm::vec4 kLawn{0.56f, 0.80f, 0.42f, 1};     // around the building
inline constexpr glm::vec4 kCrown{0.30f, 0.68f, 0.36f, 1};
inline constexpr glm::vec4 kTrunk{0.55f, 0.38f, 0.25f, 1};
inline constexpr glm::vec4 kLamp{1.0f, 0.95f, 0.75f, 1};
inline constexpr glm::vec3 kLampGlow{0.9f, 0.8f, 0.5f};

// Stations.
inline constexpr glm::vec4 kShelfWood{0.62f, 0.42f, 0.28f, 1};
inline constexpr glm::vec4 kMachine{0.98f, 0.55f, 0.30f, 1};  // the box generator
inline constexpr glm::vec3 kMachineGlow{0.2f, 0.6f, 0.3f};
inline constexpr glm::vec4 kStandBody{0.36f, 0.72f, 0.95f, 1};
inline constexpr glm::vec4 kStandTop{1.0f, 1.0f, 1.0f, 1};
inline constexpr glm::vec4 kTrash{0.85f, 0.30f, 0.30f, 1};

// Zone markings on the floor (transparent patches with a bright outline).
inline constexpr glm::vec4 kZoneFill{1.0f, 1.0f, 1.0f, 0.30f};
inline constexpr glm::vec4 kZoneEdge{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr glm::vec3 kZoneGlow{0.35f, 0.35f, 0.35f};
inline constexpr glm::vec4 kTrashFill{1.0f, 0.35f, 0.30f, 0.40f};

// Carried things and people.
inline constexpr glm::vec4 kToyBoxLabel{1.0f, 0.40f, 0.35f, 1};  // the label patch on toy boxes
inline constexpr glm::vec4 kGirlShoeBoxLabel{1.0f, 0.45f, 0.75f, 1};  // on girl-shoe boxes
inline constexpr glm::vec4 kBoyShoeBoxLabel{0.35f, 0.55f, 1.0f, 1};   // on boy-shoe boxes
inline constexpr glm::vec4 kToyFur{0.95f, 0.66f, 0.35f, 1};
inline constexpr glm::vec4 kGirlShoe{1.0f, 0.45f, 0.70f, 1};
inline constexpr glm::vec4 kBoyShoe{0.30f, 0.55f, 1.0f, 1};
inline constexpr glm::vec4 kPlayerShirt{0.20f, 0.55f, 1.0f, 1};
inline constexpr glm::vec4 kSky{0.55f, 0.80f, 0.95f, 1};

// Sides that face the camera get no sunlight (the sun shines from behind the shop's back wall): they glow a
// little with their own colour so that they read bright rather than dark. 0..1 of the colour.
inline constexpr float kSideLift = 0.32f;
inline void Lift(engine::SceneObject* o, float amount = kSideLift) {
  auto* r = o->GetComponent<engine::MeshRenderer>();
  r->material.emissive = glm::vec3(r->material.color) * amount;
}

// One drawn piece: a child of `parent` (or a root) at a local position and scale.
inline engine::SceneObject* Piece(engine::World& w, const char* name, engine::MeshId mesh, glm::vec3 localPos,
                                  glm::vec3 scale, glm::vec4 color, engine::Transform* parent = nullptr,
                                  bool shadow = false) {
  engine::SceneObject* o = w.CreateObject(name, parent);
  o->transform().SetLocalPosition(localPos);
  o->transform().SetLocalScale(scale);
  auto* r = o->AddComponent<engine::MeshRenderer>(mesh, color);
  r->castsBlobShadow = shadow;
  return o;
}

// A flat marking on the floor: a transparent fill and, for round patches, a glowing ring at the edge.
inline void RoundPatch(engine::World& w, engine::Transform& parent, float radius, glm::vec4 fill) {
  engine::SceneObject* f =
      Piece(w, "Fill", engine::MeshId::Cylinder, {0, 0.012f, 0}, {radius * 2.0f, 0.004f, radius * 2.0f}, fill, &parent);
  f->GetComponent<engine::MeshRenderer>()->material.transparent = true;
  engine::SceneObject* e =
      Piece(w, "Edge", engine::MeshId::Ring, {0, 0.02f, 0}, {radius * 2.0f, 1.0f, radius * 2.0f}, kZoneEdge, &parent);
  e->GetComponent<engine::MeshRenderer>()->material.emissive = kZoneGlow;
}

inline void RectPatch(engine::World& w, engine::Transform& parent, glm::vec2 size, glm::vec4 fill) {
  engine::SceneObject* f =
      Piece(w, "Fill", engine::MeshId::Plane, {0, 0.012f, 0}, {size.x, 1.0f, size.y}, fill, &parent);
  f->GetComponent<engine::MeshRenderer>()->material.transparent = true;
  // The outline: four thin glowing strips.
  const float t = 0.08f;
  const glm::vec3 strips[4][2] = {{{0, 0.02f, -size.y * 0.5f}, {size.x, 0.01f, t}},
                                  {{0, 0.02f, size.y * 0.5f}, {size.x, 0.01f, t}},
                                  {{-size.x * 0.5f, 0.02f, 0}, {t, 0.01f, size.y}},
                                  {{size.x * 0.5f, 0.02f, 0}, {t, 0.01f, size.y}}};
  for (const auto& s : strips)
    Piece(w, "Edge", engine::MeshId::Box, s[0], s[1], kZoneEdge, &parent)
        ->GetComponent<engine::MeshRenderer>()
        ->material.emissive = kZoneGlow;
}

}  // namespace level::look
