#pragma once
// Draws one mesh of the mesh library on its scene object. The renderer (platform/gl) draws every enabled
// MeshRenderer of the world it is given; repeated meshes are drawn instanced, so many boxes cost one draw.
#include <glm/glm.hpp>

#include <vector>

#include "engine/render/bounds.h"
#include "engine/render/mesh_library.h"
#include "engine/scene/component.h"

namespace engine {

struct Material {
  glm::vec4 color{1.0f};          // linear 0..1; alpha is opacity when transparent
  glm::vec3 emissive{0.0f};       // added after lighting, 0..1 per channel (glows, highlights)
  bool transparent = false;       // drawn after opaque meshes, back to front, blended by color.a
};

class MeshRenderer : public Component {
 public:
  MeshId mesh = MeshId::Box;
  Material material;
  bool castsBlobShadow = false;  // a soft dark disc on the ground under the object's world box

  MeshRenderer() = default;
  explicit MeshRenderer(MeshId m, const glm::vec4& color = glm::vec4(1.0f)) : mesh(m) { material.color = color; }
  ~MeshRenderer() override;

  // The mesh's box in the object's own frame, and the world box through the transform (empty while the renderer
  // or its object is switched off, like a renderer that draws nothing, so that measured sizes match what is
  // seen). Valid before Awake too: builders may measure what they just made.
  Bounds localBounds() const { return GetMesh(mesh).bounds; }
  Bounds bounds() const;

  // Every enabled renderer of a world, for the renderer to draw (in enable order until one leaves: a leaving
  // renderer's slot is taken by the last one).
  static void Collect(const World& world, std::vector<MeshRenderer*>& out);

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Listed;
  void Unlist();
  Listed* list_ = nullptr;  // its world's list while enabled
  size_t listIndex_ = SIZE_MAX;
};

// The world box of the renderers of an object and its descendants (active ones; inactive too on request),
// measured from the transforms alone without any GL. Empty when none is found.
Bounds MeasureRendererBounds(const SceneObject& root, bool includeInactive = false);

}  // namespace engine
