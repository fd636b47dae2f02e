// A data reader over any bytes (see fuzz::ReadJson).
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "level/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzz::ReadJson(bytes, size, [](const nlohmann::json& root) { (void)level::ParseToyShopLayout(root, "layout_toy_shop.json"); });
}
