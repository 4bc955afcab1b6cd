// Parses arbitrary argument lists (the input split on NUL bytes) as
// tolvane-cli's command line. Checks that errors carry the program's prefix,
// that a good parse names only real options and keeps the files in order, and
// that the settings it yields print as --set edits that parse back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "engine/base/settings.h"
#include "fuzz/fuzz_support.h"

namespace {

using tolvane::fuzz::Require;

// True when `files` appear in `args` in the same order (not necessarily side by side).
bool InOrder(const std::vector<std::string>& files, const std::vector<std::string_view>& args) {
  std::size_t next = 0;
  for (const std::string& file : files) {
    while (next < args.size() && args[next] != file) ++next;
    if (next == args.size()) return false;
    ++next;
  }
  return true;
}

// Prints `settings` as NAME=VALUE lines and sets each again through --set.
void CheckSettingsRoundTrip(const tolvane::ConversionSettings& settings) {
  const std::string text = tolvane::cli::FormatSettings(settings);
  std::vector<std::string_view> args;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    Require(end != std::string::npos, "settings text does not end with a line end");
    args.push_back("--set");
    args.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  args.push_back("--show-settings");
  const tolvane::cli::ParseResult again = tolvane::cli::ParseArgs(args);
  Require(again.args.command == tolvane::cli::Command::kRun && again.error.empty(),
          "printed settings do not parse as --set edits");
  tolvane::ConversionSettings back;
  tolvane::cli::ApplyEdits(back, again.args.edits);
  Require(back == settings, "printed settings parse back to other values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  std::size_t start = 0;
  while (start <= input.size() && !input.empty()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    args.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  const tolvane::cli::ParseResult result = tolvane::cli::ParseArgs(args);
  if (!result.error.empty()) {
    Require(result.error.rfind("tolvane-cli: ", 0) == 0, "usage error without the program name");
    return 0;
  }
  if (result.args.command != tolvane::cli::Command::kRun) return 0;
  for (const tolvane::cli::SettingEdit& edit : result.args.edits) {
    Require(edit.index < tolvane::kSettingCount, "edit of an option that does not exist");
  }
  Require(InOrder(result.args.files, args), "files not taken from the arguments in order");
  Require(!result.args.files.empty() || result.args.save || result.args.show_settings,
          "a run with nothing to do parsed cleanly");

  tolvane::ConversionSettings settings;
  tolvane::cli::ApplyEdits(settings, result.args.edits);
  CheckSettingsRoundTrip(settings);
  return 0;
}
