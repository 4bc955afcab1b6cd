// Helpers for the hostile-input tests: large files, folder listings and
// running a program without a shell.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"

namespace tolvane::hostile {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A small router job that converts cleanly.
inline constexpr std::string_view kJob = "G0 X1 Y1\nG1 Z-1 F100\nG1 X2 Y3\nG0 Z5\nM30\n";

// A laser output: CR LF line ends only, and the trailer at the end.
bool IsCompleteOutput(const std::string& text);

// A file of `size` bytes that repeats `pattern`, written in blocks.
void WriteRepeated(const std::string& path, const std::string& pattern, std::size_t size);

// What a folder holds, sub-folders included ("sub/name"): name to content for
// files (size and hash for those over 16 MiB), "<dir>" for folders, "<fifo>"
// for FIFOs and "<link>" + target for symbolic links, which are not followed.
std::map<std::string, std::string> ListFolder(const std::string& folder);

// What a folder entry must hold after a run, besides a literal content.
inline const std::string kSame = "<same>";    // the content it had before the run
inline const std::string kGcode = "<gcode>";  // a complete laser output
inline const std::string kDir = "<dir>";      // a folder
inline const std::string kFifo = "<fifo>";    // a FIFO
inline const std::string kAny = "<any>";      // anything: the test changes it itself
// A complete laser output that holds `text` (e.g. a comment of its input).
inline std::string GcodeWith(const std::string& text) { return kGcode + text; }

// Expects the folder listed as `after` to hold exactly the entries named in
// `expected`, each as its marker above or its literal content says; `before`
// is the listing taken before the run.
void ExpectFolder(const std::map<std::string, std::string>& before,
                  const std::map<std::string, std::string>& after,
                  const std::map<std::string, std::string>& expected);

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
