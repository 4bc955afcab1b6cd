// A plain model of the conversion, for differential tests: every rule is a
// straight substring search on the line as it stands at that step, in the
// order the rules are written, with no shortcut of any kind. It is slow on
// purpose; the product must write exactly what it writes.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/line_observer.h"
#include "engine/rules/rewrite.h"
#include "engine/base/settings.h"

namespace tolvane::testing {

struct ReferenceResult {
  bool too_long = false;  // a line longer than LineReader::kMaxLineLength
  std::string output;     // the bytes of the output file, CR LF line ends
  RunState state;         // as the last rewritten line left it
};

// Rewrites one line as the rules read; appends what it writes to `output`
// with "\n" line ends.
void ReferenceRewriteLine(std::string& line, const ConversionSettings& settings, RunState& state,
                          std::string& output);

// Converts a whole input: lines split as a text-mode read does (CR LF, LF or
// CR; runs of line ends vanish; Ctrl-Z ends the input), every line but the
// last rewritten, then the trailer.
ReferenceResult ReferenceConvert(const std::string& input, const ConversionSettings& settings);

// The lines of `file` as a text-mode read hands them over, each followed by
// "\n": the input ends at the first Ctrl-Z, a run of CR and LF ends a line, a
// run at the end ends the last line. What an observer must be shown.
std::string LinesAsRead(std::string_view file);

// Keeps every line shown to it, each followed by "\n", and every byte written
// for them. The lines written unchanged take the base class's way, which
// builds what OnLine would have seen.
class RecordingObserver : public LineObserver {
 public:
  void OnLine(std::string_view input, std::string_view written) override {
    lines.append(input);
    lines += '\n';
    output.append(written);
  }
  std::string lines;
  std::string output;
};

}  // namespace tolvane::testing
