/*
 * Holds the GLSL for three vertex and fragment pairs: lit instanced meshes, soft ground shadows,
 * and screen-space shapes with glyphs. In each pair the vertex stage places the corners and passes
 * values on through varyings, whose names and types must match in both strings, and the fragment
 * stage writes one colour to location 0. The numbered attribute locations are a contract with the
 * code that sets up the vertex arrays. Colours come out not multiplied by alpha, which the blend
 * function must allow for.
 */
#include "platform/gl/shaders.h"

namespace platform::shaders {

// Locations 3 to 6 are the columns of the model matrix. The normal shortcut holds for rotation and
// axis scale but not for shear: with scale (2, 1, 1), normal (0.6, 0.8, 0) becomes (0.3, 0.8, 0),
// still at right angles to the stretched surface. It is not unit length, so the fragment stage
// normalizes it. A vertex alpha of 0 keeps the vertex colour, 1 multiplies it fully by the
// instance colour.
const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmissive;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColor;
out vec3 vEmissive;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  mat3 m = mat3(model);
  // Inverse-transpose of rotation * scale without a matrix inverse: divide by the squared axis scales.
  vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
  vNormal = m * (aNormal / max(s2, vec3(1e-8)));
  vColor = vec4(aColor.rgb * mix(vec3(1.0), iColor.rgb, aColor.a), iColor.a);
  vEmissive = iEmissive.rgb;
  gl_Position = uViewProj * (model * vec4(aPosition, 1.0));
}
)";

// The ambient blend follows the normal's height: n.y of 1 gives pure sky, 0 an even mix, -1 pure
// ground. Emissive is added after the lighting, so it shows at full value on unlit sides too.
const char* const kMeshFragment = R"(
in vec3 vNormal;
in vec4 vColor;
in vec3 vEmissive;
uniform vec3 uLightDir;     // unit vector toward the light
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
layout(location = 0) out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;  // two-sided pieces (confetti)
  float diffuse = max(dot(n, uLightDir), 0.0);
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  vec3 c = vColor.rgb * (ambient + uLightColor * diffuse) + vEmissive;
  oColor = vec4(min(c, vec3(1.0)), vColor.a);
}
)";

// The quad is spread along x and z only, so it stays flat at the centre's height. With centre x 5
// and radius x 2 it reaches from 3 to 7.
const char* const kShadowVertex = R"(
layout(location = 0) in vec2 aCorner;     // -1..1
layout(location = 1) in vec4 iCenter;     // xyz centre on the ground, w strength 0..1
layout(location = 2) in vec2 iRadius;     // half sizes along x and z
uniform mat4 uViewProj;
out vec2 vUv;
out float vStrength;
void main() {
  vUv = aCorner;
  vStrength = iCenter.w;
  vec3 p = iCenter.xyz + vec3(aCorner.x * iRadius.x, 0.0, aCorner.y * iRadius.y);
  gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// Full strength holds up to a quarter of the radius and fades to zero at the edge: at r 0.625 a
// strength of 0.4 gives alpha 0.2. The quad's corners lie beyond r 1 and stay clear, so the blob
// is round or elliptical.
const char* const kShadowFragment = R"(
in vec2 vUv;
in float vStrength;
uniform vec3 uShadowColor;
layout(location = 0) out vec4 oColor;
void main() {
  float r = length(vUv);
  float a = vStrength * (1.0 - smoothstep(0.25, 1.0, r));
  oColor = vec4(uShadowColor, a);
}
)";

// Pixels map to clip space: on a screen 800 wide, x 200 becomes -0.5. aLocal is separate from
// aPosition so that edges and fills are worked out in the shape's own frame even when its corners
// are rotated. aShape and aFill must be equal at all corners of a quad, because the fragment stage
// rounds the interpolated kind, method and origin back to integers.
const char* const kUiVertex = R"(
layout(location = 0) in vec2 aPosition;  // pixels, y up
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;     // pixels from the shape's centre
layout(location = 4) in vec4 aShape;     // half width, half height, corner radius, kind
layout(location = 5) in vec4 aFill;      // method, amount, origin, clockwise
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vShape;
out vec4 vFill;
void main() {
  vUv = aUv;
  vColor = aColor;
  vLocal = aLocal;
  vShape = aShape;
  vFill = aFill;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// kind: 0 rounded rectangle, 1 glyph (alpha from the atlas), 2 ellipse.
// fill method: 0 none, 1 horizontal, 2 vertical, 3 radial (360 degrees).
// origin: horizontal 0 left / 1 right; vertical 0 bottom / 1 top; radial 0 bottom, 1 right, 2 top, 3 left.
const char* const kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vShape;
in vec4 vFill;
uniform sampler2D uAtlas;
layout(location = 0) out vec4 oColor;
void main() {
  int kind = int(vShape.w + 0.5);
  vec2 half_ = vShape.xy;
  float coverage;
  if (kind == 1) {
    coverage = texture(uAtlas, vUv).r;
  } else if (kind == 2) {
    // Ellipse: distance in pixels, approximated by scaling the unit-circle distance.
    vec2 p = vLocal / max(half_, vec2(1e-3));
    float k = length(p);
    float d = (k - 1.0) * min(half_.x, half_.y);
    coverage = clamp(0.5 - d, 0.0, 1.0);
  } else {
    float r = min(vShape.z, min(half_.x, half_.y));
    vec2 q = abs(vLocal) - (half_ - vec2(r));
    float d = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
    coverage = clamp(0.5 - d, 0.0, 1.0);
  }
  int method = int(vFill.x + 0.5);
  float amount = vFill.y;
  int origin = int(vFill.z + 0.5);
  if (method == 1) {
    float t = (vLocal.x + half_.x) / max(2.0 * half_.x, 1e-3);
    if (origin == 1) t = 1.0 - t;
    if (t > amount) discard;
  } else if (method == 2) {
    float t = (vLocal.y + half_.y) / max(2.0 * half_.y, 1e-3);
    if (origin == 1) t = 1.0 - t;
    if (t > amount) discard;
  } else if (method == 3) {
    if (amount <= 0.0) discard;
    // Angle measured from the origin direction, in the fill's turning sense.
    vec2 dirs[4] = vec2[4](vec2(0.0, -1.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(-1.0, 0.0));
    vec2 o = dirs[clamp(origin, 0, 3)];
    vec2 p = vLocal;
    float a = atan(o.x * p.y - o.y * p.x, dot(o, p));  // counter-clockwise from o, -pi..pi
    if (vFill.w > 0.5) a = -a;                         // clockwise
    if (a < 0.0) a += 6.28318530718;
    if (a / 6.28318530718 > amount) discard;
  }
  oColor = vec4(vColor.rgb, vColor.a * coverage);
}
)";

}  // namespace platform::shaders
