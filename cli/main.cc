// tolvane-cli: converts router G-code files for a GRBL laser from a terminal
// or a script.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  using namespace tolvane::cli;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParseResult parsed = ParseArgs(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\nTry 'tolvane-cli --help' for the options.\n", parsed.error.c_str());
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (parsed.args.command == Command::kHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return static_cast<int>(ExitStatus::kConverted);
  }
  if (parsed.args.command == Command::kVersion) {
    std::printf("%s\n", VersionText().c_str());
    return static_cast<int>(ExitStatus::kConverted);
  }
  return static_cast<int>(Run(parsed.args, stdin, stdout, stderr));
}
