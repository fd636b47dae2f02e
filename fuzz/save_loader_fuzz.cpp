// The save loader alone, in memory: any bytes are either read as a whole record or refused with a reason and the
// record left untouched; whatever was read writes and reads back to exactly the same text. No file is touched, so
// no write waits on a sync and the target runs thousands of inputs a second (the file side of a load, Data.bak
// and the recovery, is swept by tests/reliability).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "game/core/data_manager.h"

namespace {

// A record no input can produce by accident; a refused input must leave it as it was.
Data Sentinel() {
  Data d;
  d.marketData.push_back(MarketData(7, 1, 2, 3, 4, 5));
  d.listString.push_back(DictionaryData<std::string>(DataName::TutorialStep, "untouched"));
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  static const std::string sentinelJson = DataManager::ToJson(Sentinel());
  Data data = Sentinel();
  const std::string problem = DataManager::FromJson(text, data);
  if (!problem.empty()) {
    if (DataManager::ToJson(data) != sentinelJson) std::abort();  // refused, yet the record changed
    return 0;
  }
  const std::string first = DataManager::ToJson(data);
  Data again;
  if (!DataManager::FromJson(first, again).empty()) std::abort();  // the game cannot read what it wrote
  if (DataManager::ToJson(again) != first) std::abort();           // nor read it back the same
  return 0;
}
