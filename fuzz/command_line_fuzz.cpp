// The command line: any arguments (the input split at NUL bytes) parse to options or to a clear error, and
// accepted values are within their documented ranges.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == 0) args.emplace_back(); else args.back().push_back(static_cast<char>(bytes[i]));
  }
  const app::ParseResult r = app::ParseOptions(args);
  if (!r.error.empty()) return 0;
  const app::Options& o = r.options;
  if (o.seconds && !(std::isfinite(*o.seconds) && *o.seconds > 0)) std::abort();
  if (o.fixedDt && !(std::isfinite(*o.fixedDt) && *o.fixedDt > 0 && *o.fixedDt <= 1)) std::abort();
  if (o.windowWidth <= 0 || o.windowHeight <= 0) std::abort();
  return 0;
}
