/*
 * Parses the command line, then reports its error, prints the help or starts the run.
 */
#include <cstdio>

#include "app/options.h"
#include "app/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParseResult parsed = app::ParseOptions(args);
  // Tested before help, so "--help --bogus" ends with status 2.
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "shopgame: %s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(app::HelpText().c_str(), stdout);
    return 0;
  }
  return app::Run(parsed.options);
}
