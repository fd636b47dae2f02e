/*
 * Builds shader programs and manages an offscreen framebuffer whose pixels can be read back. All
 * of it works on the current GL context and reports GL failures by throwing, after deleting the
 * objects made so far. For a picture, call Resize, then Bind, draw, and then ReadPixelsTopDown,
 * which reads whatever framebuffer is bound.
 */
#include "platform/gl/gl_util.h"

#include <stdexcept>

#include <fmt/format.h>

namespace platform {

namespace {
GLuint Compile(GLenum type, const std::string& src, const char* name) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    throw std::runtime_error(fmt::format("shader '{}' ({}) does not compile: {}", name,
                                         type == GL_VERTEX_SHADER ? "vertex" : "fragment", log));
  }
  return s;
}
}  // namespace

GLuint BuildProgram(GlApi api, const char* name, const std::string& vertex, const std::string& fragment) {
  const std::string header = api == GlApi::Core33 ? "#version 330 core\n"
                                                  : "#version 300 es\nprecision highp float;\nprecision highp int;\n";
  GLuint vs = Compile(GL_VERTEX_SHADER, header + vertex, name);
  GLuint fs = 0;
  try {
    fs = Compile(GL_FRAGMENT_SHADER, header + fragment, name);
  } catch (...) {
    glDeleteShader(vs);
    throw;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  // GL keeps an attached shader until its program is deleted, so the program alone now owns both.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    glDeleteProgram(prog);
    throw std::runtime_error(fmt::format("shader '{}' does not link: {}", name, log));
  }
  return prog;
}

RenderTarget::~RenderTarget() { Release(); }

// Zeroing the names and size makes a second call harmless and forces the next Resize to allocate.
void RenderTarget::Release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (color_) glDeleteRenderbuffers(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  fbo_ = color_ = depth_ = 0;
  size_ = {0, 0};
}

void RenderTarget::Resize(glm::ivec2 size) {
  // The fbo_ test matters for a new target, whose size_ of 0x0 would otherwise match a request for
  // 0x0. This early return binds nothing, so callers still need Bind.
  if (size == size_ && fbo_) return;
  Release();
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    throw std::runtime_error(fmt::format("offscreen framebuffer {}x{} is incomplete (status 0x{:x})", size.x,
                                         size.y, unsigned(status)));
  }
  // Set only once the framebuffer is complete, so a failed size is tried again.
  size_ = size;
}

void RenderTarget::Bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

std::vector<uint8_t> ReadPixelsTopDown(glm::ivec2 size) {
  std::vector<uint8_t> px(size_t(size.x) * size_t(size.y) * 4);
  // Rows must be packed without gaps for the offsets below; with an alignment of 8, a 3-pixel row
  // of 12 bytes would take 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL's rows start at the bottom.
  const size_t row = size_t(size.x) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from the outside in: with height 5, rows 0 and 4, then 1 and 3, while row 2 stays.
  for (int y = 0; y < size.y / 2; ++y) {
    uint8_t* a = px.data() + size_t(y) * row;
    uint8_t* b = px.data() + size_t(size.y - 1 - y) * row;
    std::copy(a, a + row, tmp.data());
    std::copy(b, b + row, a);
    std::copy(tmp.data(), tmp.data() + row, b);
  }
  return px;
}

}  // namespace platform
