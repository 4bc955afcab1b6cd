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

// What a folder holds, sub-folders included ("sub/name"): name to content for
// files (size and hash for those over 16 MiB), "<dir>" for folders, "<fifo>"
// for FIFOs and "<link>" + target for symbolic links, which are not followed.
std::map<std::string, std::string> ListFolder(const std::string& folder);

struct ProgramResult {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Where a program's standard input and output come from and go to.
struct Streams {
  std::string in = "/dev/null";  // standard input, unless in_fd is set
  int in_fd = -1;
  std::string out;         // standard output to this path instead of a capture file
  int out_fd = -1;         // or to this descriptor
  bool close_out = false;  // standard output closed instead
  bool out_reader_gone = false;  // or a pipe whose reader has already gone
};

// Runs `program` with `args` in `folder`, standard input from /dev/null,
// standard output and error captured. `env` entries ("NAME=value") replace
// the variables of the same name in this process's environment.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const std::vector<std::string>& env,
                         const Streams& streams = {});

// Starts the same without waiting, in `folder` when it is not empty; returns
// the process id. WaitProgram collects its exit status (output is thrown away).
int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& folder = "");
int WaitProgram(int pid);

}  // namespace tolvane::hostile
