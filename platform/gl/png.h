#pragma once
// PNG files of RGBA8 pixels (rows from the top down).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace platform {

// Writes the picture; false with `error` naming the file when it cannot be written.
bool WritePng(const std::filesystem::path& file, glm::ivec2 size, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace platform
