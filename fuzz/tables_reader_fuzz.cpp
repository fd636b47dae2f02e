// A data reader over any bytes (see fuzz::ReadJson).
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "game/progression/level_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  return fuzz::ReadJson(bytes, size, [](const nlohmann::json& root) { (void)UpgradeAssets::FromJson(root, "upgrade_tables.json"); });
}
