// Helpers for the hostile-input tests: large files, folder listings and
// running a program without a shell.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace tolvane::hostile {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A file of `size` bytes that repeats `pattern`, written in blocks.
void WriteRepeated(const std::string& path, const std::string& pattern, std::size_t size);

// What a folder holds: name to content for files (size and hash for those
// over 16 MiB), name to "<dir>" for folders.
std::map<std::string, std::string> ListFolder(const std::string& folder);

struct ProgramResult {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `folder`, standard input from /dev/null,
// standard output and error captured. `env` entries ("NAME=value") replace
// the variables of the same name in this process's environment.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const std::vector<std::string>& env);

// Starts the same without waiting; returns the process id. WaitProgram
// collects its exit status (output is thrown away).
int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env);
int WaitProgram(int pid);

}  // namespace tolvane::hostile
