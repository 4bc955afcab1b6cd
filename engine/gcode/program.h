// O-word programs: subroutine bodies kept and run again where they are
// called.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gcode/words.h"

namespace tolvane {

// Where a ProgramReader sends the lines a controller runs.
class LineRunner {
 public:
  virtual ~LineRunner() = default;
  virtual void Run(std::string_view line, const Block& block) = 0;
};

// Subroutines of the LinuxCNC kind ("O100 sub" ... "O100 endsub", "O100
// call"): keeps the bodies so that a call runs them again. Lines are fed in
// order; each runs what a controller runs for it: the line itself, nothing
// while a body is being defined or for a program number ("O1234"), the body
// for a call.
class ProgramReader {
 public:
  // NOTE: the bodies are the only part of a file held in memory; a file whose
  // bodies are larger than this is refused rather than held.
  static constexpr std::size_t kMaxBodyBytes = 1 << 20;
  static constexpr int kMaxDepth = 8;

  // Feeds one line and its words. Returns false, with `error` set, for an
  // O-word it cannot follow (if, while, repeat, return, a call of an unknown
  // or too deeply nested subroutine, bodies too large).
  bool Feed(std::string_view line, const Block& block, LineRunner& runner, std::string& error);
  // True while a subroutine body is being defined: lines are kept, not run.
  bool defining() const { return defining_ >= 0; }

 private:
  struct Sub {
    long number = 0;
    std::vector<std::string> lines;
  };
  bool Call(long number, int depth, LineRunner& runner, std::string& error);
  std::vector<Sub> subs_;
  long defining_ = -1;  // number of the body being defined, -1 when none
  std::size_t body_bytes_ = 0;
};

}  // namespace tolvane
