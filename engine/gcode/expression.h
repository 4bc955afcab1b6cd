// Parameters and expressions of router G-code: "#1" to "#5399", "#<name>"
// and "#<_global>", "[...]" expressions with their operators and functions,
// and the lines that use them read into plain words.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/gcode/words.h"

namespace tolvane {

// A parameter a line names: numbered (`name` empty) or named (`name` in lower
// case with its blanks taken out, "_" first for a global one).
struct ParameterRef {
  int index = 0;
  std::string name;
};

// The parameters of a running program. Numbered ones start at 0, except the
// machine's own (#5000 and up: offsets, probe results, positions), which hold
// what the file has not set and so cannot be read before it sets them; named
// ones exist once set. #1 to #30 and the named ones without "_" are local to
// the subroutine call that sets them.
struct Parameters {
  static constexpr int kNumbered = 5400;  // #1 .. #5399
  static constexpr int kCallParameters = 30;
  static constexpr int kMachineFirst = 5000;
  // NOTE: a file that names more parameters than this is refused, so that a
  // loop inventing names cannot make memory grow with its run.
  static constexpr std::size_t kMaxNamed = 10000;

  struct Scope {
    double saved[kCallParameters] = {};  // the caller's #1..#30
    std::unordered_map<std::string, double> named;
  };

  Parameters();
  std::vector<double> numbered;
  std::vector<bool> machine_set;  // #5000.. the file has set
  std::unordered_map<std::string, double> globals;
  std::vector<Scope> scopes;  // the top level's, then one per call
  std::size_t named_count = 0;
  // Some numbered parameter was ever set (they may all be 0 again): until
  // then `numbered` and `machine_set` are as made, without looking.
  bool numbered_written = false;
};

// Reads `ref` from `parameters`; false, with `error` set, for one that holds
// nothing known.
bool ReadParameter(const Parameters& parameters, const ParameterRef& ref, double& value,
                   std::string& error);
// Sets `ref`; false, with `error` set, past kMaxNamed names.
bool WriteParameter(Parameters& parameters, const ParameterRef& ref, double value,
                    std::string& error);
// A call's scope: #1.. set to `arguments`, the rest of #1..#30 to 0, the
// caller's kept; LeaveCall gives them back.
void EnterCall(Parameters& parameters, const std::vector<double>& arguments);
void LeaveCall(Parameters& parameters);

// Reads a value at `i` of `text` (comments already taken out): a number, a
// parameter ("#1", "##2", "#[1+2]", "#<name>"), an expression in brackets, or
// a function of one ("SIN[30]", "ATAN[1]/[2]", "EXISTS[#<name>]"), each with
// an optional sign. Moves `i` past it. False, with `error` naming what was
// met, for anything that does not evaluate (a division by zero, a square root
// of a negative number, an unknown word, a parameter with nothing known).
// Angles are in degrees.
bool ReadValue(std::string_view text, std::size_t& i, const Parameters& parameters, double& value,
               std::string& error);

// A parameter set by a line, to take effect once the whole line is read.
struct Assignment {
  ParameterRef ref;
  double value = 0.0;
};

// True when the words of `line` need parameters or expressions: it holds "#"
// or "[" outside its comments.
bool NeedsEvaluation(std::string_view line);

// Reads `line`, which NeedsEvaluation, into `block` as ParseBlock would read
// the same words with plain numbers, and its parameter settings into
// `assignments` (cleared first), all values found with the parameters as
// they were before the line. False, with `error` set, for what does not
// evaluate or read.
bool ReadEvaluatedBlock(std::string_view line, const Parameters& parameters, Block& block,
                        std::vector<Assignment>& assignments, std::string& error);

// Sets what `assignments` set, in order.
bool Assign(Parameters& parameters, const std::vector<Assignment>& assignments, std::string& error);

// The pieces one after another, for the texts of errors.
std::string JoinText(std::initializer_list<std::string_view> pieces);

// Removes the comments of `line`: "(...)" and ";" to its end.
std::string WithoutComments(std::string_view line);

}  // namespace tolvane
