#pragma once
// The renderer's shaders, written once for both GLSL 3.30 core and GLSL ES 3.00 (BuildProgram puts the #version
// line in front). Attribute locations are fixed in the sources so that no lookups are needed.
namespace platform::shaders {

// Meshes: per-vertex position, normal, colour (rgb base, a tint weight); per-instance model matrix, material
// colour and emissive. Lambert from one directional light plus a sky/ground ambient.
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;

// Blob shadows: a unit quad per instance, placed and sized on the ground, darkest in the middle.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;

// Screen-space 2D: rounded rectangles and ellipses with fills, and glyphs from the text atlas.
extern const char* const kUiVertex;
extern const char* const kUiFragment;

}  // namespace platform::shaders
