// O-word programs as a controller runs them: subroutines, conditions and
// loops, with their parameters, turned into the plain blocks they make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/gcode/expression.h"
#include "engine/gcode/words.h"

namespace tolvane {

// Where a ProgramReader sends the lines a controller runs.
class LineRunner {
 public:
  virtual ~LineRunner() = default;
  // `block` is what `line` says with every parameter and expression
  // evaluated: plain numbers only.
  virtual void Run(std::string_view line, const Block& block) = 0;
};

// Follows a file line by line as its controller runs it, in the LinuxCNC
// kind of O-words: "O100 sub" ... "O100 endsub" kept and run at each "O100
// call [1] [2]" (the arguments as #1, #2 ...), "if"/"elseif"/"else"/"endif",
// "while"/"endwhile", "do"/"while", "repeat [n]"/"endrepeat", "break",
// "continue", "return"; "#" parameters and "[...]" expressions evaluated, a
// line's parameter settings taking effect after it. A line outside any O-word
// construct runs as it comes; the lines of a subroutine or of a construct at
// the top level are kept until it ends, each once, and run from there.
//
// NOTE: the work is bounded: every kept line run counts against the
// expansion limit, calls included, so that neither the output nor the time
// grows past it, however the calls nest; and the kept lines are bounded in
// bytes and count, so that memory does not grow with the file.
class ProgramReader {
 public:
  static constexpr std::size_t kMaxBodyBytes = 1 << 20;
  static constexpr std::size_t kMaxBodyLines = 1 << 18;
  static constexpr int kMaxDepth = 64;
  static constexpr uint64_t kDefaultExpandLimit = 10000000;

  // `expand_limit`: the kept lines the file may run in all.
  explicit ProgramReader(uint64_t expand_limit = kDefaultExpandLimit);

  // Feeds the file's next line, line `number` of the file (lines a caller
  // followed itself are skipped in the count). Returns false, with `error` set, for a line
  // that cannot be followed (a construct not understood, a value that does
  // not evaluate, a word whose number cannot be read, M98/M99 subprograms, the
  // expansion limit passed); the file is not to be fed further.
  // `read`, when given, is what ParseBlock makes of `line`, read ahead.
  bool Feed(std::string_view line, std::size_t number, LineRunner& runner, std::string& error,
            const Block* read = nullptr);
  // At the end of the file: false, with `error` naming its line, when a
  // subroutine or construct is still open (its end never came).
  bool Finished(std::string& error, std::size_t& line) const;
  // True while lines are kept, not run: a subroutine or a construct is open.
  bool defining() const { return recording_ != Recording::kNone; }
  // Counts `lines` more against the expansion limit when they come from the
  // kept lines running now (a loop's or a call's), for a line that makes
  // many (an arc cut into chords): what a loop makes is bounded, not only
  // how often it runs. Lines of the file's own are never counted.
  void ChargeLines(uint64_t lines) {
    if (!frames_.empty()) expanded_ += lines;
  }
  // The bytes of kept lines: the subroutines', and an open construct's.
  std::size_t kept_bytes() const { return text_.size(); }
  // The parameters as the lines run so far left them.
  const Parameters& parameters() const { return parameters_; }
  // True while the file has used none of what this reader keeps: no
  // parameter set, nothing kept or open, no kept line run. Its state is then
  // that of a new reader, but for the number of the line fed last.
  bool Pristine() const;

 private:
  enum class Keyword : uint8_t {
    kNumber,  // a program number, no keyword
    kSub,
    kEndsub,
    kCall,
    kReturn,
    kIf,
    kElseif,
    kElse,
    kEndif,
    kWhile,
    kEndwhile,
    kDo,
    kDoWhile,  // the "while" that closes a "do"
    kBreak,
    kContinue,
    kRepeat,
    kEndrepeat,
    kUnknown
  };
  enum class Recording : uint8_t { kNone, kSub, kBlock };
  // An O-word line read.
  struct OLine {
    Keyword keyword = Keyword::kUnknown;
    std::string label;  // "100" for O100, "name" for O<name>
    std::string word;   // the keyword as written, lower case
    std::string rest;   // what follows the keyword, comments taken out
  };
  // A kept line.
  struct Kept {
    uint32_t begin = 0, size = 0;  // its text in text_
    uint32_t source_line = 0;
    Keyword keyword = Keyword::kNumber;
    bool o_line = false;
    bool evaluate = false;  // NeedsEvaluation
    int32_t match = -1;     // the partner line: next branch, loop end or start
    int32_t end = -1;       // an if's branches: its endif
    uint32_t o = 0;         // an O-word line's reading in o_lines_
  };
  struct Open {
    Keyword keyword;
    std::string label;
    uint32_t index;                  // its opening line
    std::vector<uint32_t> branches;  // an if's if, elseif and else lines
  };
  struct Sub {
    uint32_t first = 0, last = 0;  // kept lines, `last` its endsub
  };
  struct Frame {
    uint32_t pc = 0, end = 0;
    bool call = false;
  };
  struct Repeat {
    std::size_t frame;
    uint32_t index;  // its repeat line
    double left;
  };

  static bool ReadOLine(std::string_view line, OLine& o, std::string& error);
  bool FeedOLine(std::string_view line, LineRunner& runner, std::string& error);
  bool Keep(std::string_view line, const OLine* o, LineRunner& runner, std::string& error);
  bool Structure(const OLine& o, uint32_t index, std::string& error);
  bool RunLine(std::string_view line, const Block* parsed, LineRunner& runner, std::string& error);
  bool RunFrames(LineRunner& runner, std::string& error);
  bool RunKept(uint32_t index, std::size_t frame, LineRunner& runner, std::string& error);
  bool Condition(const std::string& rest, double& value, std::string& error);
  bool Arguments(const std::string& rest, std::vector<double>& values, std::string& error);
  bool Call(const OLine& o, std::string& error);
  void PopFrame();
  std::string LimitError() const;
  // Forgets the repeat counts of `frame`'s loops from kept line `from` on.
  void LeaveLoops(std::size_t frame, uint32_t from);

  const uint64_t expand_limit_;
  uint64_t expanded_ = 0;
  std::size_t line_ = 0;  // the number of the line being fed
  Parameters parameters_;
  Block block_;      // the line being fed
  Block run_block_;  // a kept line being run
  std::vector<Assignment> assignments_;
  // Kept lines: every subroutine's, then an open top-level construct's.
  std::string text_;
  std::vector<Kept> kept_;
  std::vector<OLine> o_lines_;  // the kept O-word lines as read
  std::unordered_map<std::string, Sub> subs_;
  Recording recording_ = Recording::kNone;
  std::string sub_label_;  // of the subroutine being kept
  uint32_t first_kept_ = 0;
  std::size_t opened_line_ = 0;  // where what is being kept began
  std::vector<Open> open_;
  std::vector<Frame> frames_;
  std::vector<Repeat> repeats_;
  int calls_ = 0;  // call frames in frames_
};

}  // namespace tolvane
