// The save loader: any bytes as the file "Data" are either loaded or refused (and recovered from); whatever was
// loaded saves and loads back to exactly the same record.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fuzz_common.h"
#include "game/core/data_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Quiet();
  const auto& dir = fuzz::Scratch();
  static const bool opened = [&] {
    engine::DataDir::Set(dir);
    engine::Preferences::Open(dir / "prefs.db");  // kept open: the loader only writes the first-run flag to it
    return true;
  }();
  (void)opened;
  std::error_code ec;
  for (const char* name : {"Data", "Data.bak", "Data.tmp", "Data.corrupt", "Data.bak.corrupt"}) std::filesystem::remove(dir / name, ec);
  {
    std::ofstream out(dir / "Data", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  DataManager::ResetForTests();
  DataManager::Load();
  const std::string first = DataManager::ToJson(DataManager::Current());
  DataManager::Save();
  DataManager::ResetForTests();
  DataManager::Load();
  const std::string second = DataManager::ToJson(DataManager::Current());
  if (first != second) std::abort();  // the game cannot read back what it wrote
  DataManager::ResetForTests();
  return 0;
}
