#pragma once
// What every fuzz target shares: a quiet log, and the entry of the data readers' targets.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace fuzz {

inline void Quiet() {
  static bool done = [] {
    engine::Log::SetStderr(false);
    return true;
  }();
  (void)done;
}

// A data reader over any bytes: malformed JSON and well-formed JSON of the wrong shape are refused with an error
// (engine::DataError, or the JSON library's parse error), never a crash, a hang or undefined behaviour. `read`
// takes the parsed document.
template <class Read>
int ReadJson(const uint8_t* bytes, size_t size, Read read) {
  Quiet();
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(bytes, bytes + size);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  try {
    read(root);
  } catch (const engine::DataError&) {
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}

}  // namespace fuzz
