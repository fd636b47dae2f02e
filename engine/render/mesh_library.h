#pragma once
// The shapes the renderer can draw, generated in code (no asset files): primitives of unit size and a few
// low-poly composites (a character, goods, boxes, money) built from them. Pure math, no GL: the game measures
// template sizes from these meshes' bounds headless, and the GL side uploads each mesh once.
//
// Conventions: left-handed world (forward +z, right +x, y up). Triangles wind so that cross(b - a, c - a) points
// out of the surface (the renderer culls with that as the front side). Vertex colours carry the authored base
// colour in rgb and, in alpha, how far the material colour tints the vertex (0: fixed colour such as skin or
// tape, 1: fully tinted); the shader computes base.rgb * mix(1, material.rgb, tint).
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/render/bounds.h"

namespace engine {

enum class MeshId : uint8_t {
  Box,         // unit cube centred on the origin
  RoundedBox,  // unit cube with rounded edges (radius 0.12), centred
  Cylinder,    // radius 0.5, height 1, centred, axis y
  Cone,        // base radius 0.5 at y -0.5, tip at y 0.5
  Sphere,      // radius 0.5, centred
  Capsule,     // radius 0.5, total height 2, centred, axis y
  Plane,       // 1 x 1 in the xz plane at y 0, facing up
  Ring,        // flat annulus in the xz plane at y 0, outer radius 0.5, inner 0.4, facing up (zone outlines)
  Torus,       // major radius 0.4, tube radius 0.1, in the xz plane, centred
  Character,   // a low-poly person 1.6 tall, feet at y 0, facing +z; shirt and arms take the material colour
  CardboardBox,  // a taped carton 0.5 x 0.4 x 0.5, bottom at y 0; its label patch takes the material colour
  Toy,         // a small teddy about 0.45 tall, bottom at y 0, facing +z; the fur takes the material colour
  Shoe,        // one shoe about 0.36 long (+z), bottom at y 0; the upper takes the material colour
  Bag,         // a shopping bag 0.4 x 0.45 x 0.2 with a handle, bottom at y 0; the paper takes the colour
  Money,       // a banknote stack 0.5 x 0.1 x 0.26, bottom at y 0 (fixed green)
  Coin,        // a coin, radius 0.2, 0.06 thick, bottom at y 0 (fixed gold)
  Count
};

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec4 color;  // rgb: base colour; a: material tint weight (0..1)
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;  // triangles
  Bounds bounds;                  // of the vertices, in the mesh's own frame
};

// Built on first use and kept for the life of the process.
const MeshData& GetMesh(MeshId id);
std::string_view MeshName(MeshId id);  // "box", "rounded_box", ..., "character"
std::optional<MeshId> MeshFromName(std::string_view name);

// Assembles meshes from parts; the library's composites use it, and so can code that wants its own shape.
class MeshBuilder {
 public:
  // Appends `part` moved by `xf`, with every vertex coloured `color` (rgb base, a tint weight).
  MeshBuilder& Add(const MeshData& part, const glm::mat4& xf, const glm::vec4& color);
  MeshData Build() &&;

 private:
  MeshData data_;
};

// Parametric primitives (all centred unless noted, colour white with full tint). Segment counts that are
// multiples of 4 keep the extreme points on the mesh, so that its bounds are the nominal size.
MeshData MakeBox(const glm::vec3& size);
MeshData MakeRoundedBox(const glm::vec3& size, float radius, int cornerSegments = 3);
MeshData MakeCylinder(float radius, float height, int segments = 16);
MeshData MakeCone(float radius, float height, int segments = 16);
MeshData MakeSphere(float radius, int segments = 16, int rings = 10);
MeshData MakeCapsule(float radius, float height, int segments = 16, int capRings = 4);
MeshData MakePlane(const glm::vec2& size);
MeshData MakeRing(float outer, float inner, int segments = 40);
MeshData MakeTorus(float major, float minor, int segments = 24, int sides = 12);

}  // namespace engine
