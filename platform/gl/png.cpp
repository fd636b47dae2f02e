/*
 * Checks the picture's dimensions and buffer length, makes a copy of it opaque and has
 * stb_image_write encode that copy to disk.
 */
#include "platform/gl/png.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace platform {

bool WritePng(const std::filesystem::path& file, glm::ivec2 size, const std::vector<uint8_t>& rgba,
              std::string& error) {
  // The factors widen to size_t before multiplying, so int cannot overflow: 540x960 needs
  // 2,073,600 bytes. A longer buffer passes too.
  if (size.x <= 0 || size.y <= 0 || rgba.size() < size_t(size.x) * size_t(size.y) * 4) {
    error = fmt::format("{}: no picture to write ({}x{})", file.string(), size.x, size.y);
    return false;
  }
  // The picture is opaque: a framebuffer's alpha says nothing useful to an image viewer.
  std::vector<uint8_t> px = rgba;
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  // Cleared so that an errno left by an earlier call is not reported as the reason.
  errno = 0;
  if (!stbi_write_png(file.string().c_str(), size.x, size.y, 4, px.data(), size.x * 4)) {
    error = fmt::format("{}: cannot write the PNG ({})", file.string(), errno ? std::strerror(errno) : "write failed");
    return false;
  }
  return true;
}

}  // namespace platform
