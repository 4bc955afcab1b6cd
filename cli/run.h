// Carrying out a parsed tolvane-cli command line.
#pragma once

#include <cstdio>

#include "cli/args.h"

namespace tolvane::cli {

// Starts from the stored settings (or the defaults with --defaults), applies
// the edits, saves and shows the settings when asked, then converts the files
// as one batch (log on `out`) or "-" from `in` to `out` (log on `err`).
// Expects args.command to be kRun and the arguments to have parsed cleanly.
ExitStatus Run(const ParsedArgs& args, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace tolvane::cli
