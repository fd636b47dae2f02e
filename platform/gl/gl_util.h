#pragma once
// Small GL helpers: shader programs built from one source for both APIs, and an offscreen render target.
#include "platform/gl/gl_api.h"
#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/gl_window.h"

namespace platform {

// Compiles and links a program. The sources carry no #version line: it is put in front for the API (330 core,
// or 300 es with high float precision). Throws std::runtime_error with the driver's log on failure.
GLuint BuildProgram(GlApi api, const char* name, const std::string& vertex, const std::string& fragment);

// A framebuffer object with an RGBA8 colour and a 24-bit depth renderbuffer.
class RenderTarget {
 public:
  RenderTarget() = default;
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // (Re)allocates for the size; throws std::runtime_error when the driver refuses the framebuffer.
  void Resize(glm::ivec2 size);
  void Bind() const;
  glm::ivec2 size() const { return size_; }
  GLuint framebuffer() const { return fbo_; }

 private:
  void Release();
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  glm::ivec2 size_{0};
};

// The bound framebuffer's pixels as RGBA8 rows from the top of the picture down (the order PNG files use).
std::vector<uint8_t> ReadPixelsTopDown(glm::ivec2 size);

}  // namespace platform
