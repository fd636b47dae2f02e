// A data reader over any bytes: malformed JSON and well-formed JSON of the wrong shape are refused with an error
// (engine::DataError, or the JSON library's parse error), never a crash, a hang or undefined behaviour.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <string>

#include "engine/core/assets.h"
#include "fuzz_common.h"
#include "level/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Quiet();
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(bytes, bytes + size);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  try {
    (void)level::ParseToyShopLayout(root, "layout_toy_shop.json");
  } catch (const engine::DataError&) {
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
