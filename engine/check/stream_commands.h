// The real-time commands an output holds: bytes GRBL acts on as they arrive,
// wherever they stand (a Ctrl-X in a comment resets it mid-job, UTF-8 text
// in a comment can hold its override bytes), noted with the input line whose
// output holds them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class StreamCommands {
 public:
  // Lines named one by one before the rest are counted.
  static constexpr std::size_t kListed = 3;

  // Notes the real-time commands in `output_line`, written for input line
  // `input_line`. "!" is left to the feed-hold finding of its own.
  void Note(std::string_view output_line, std::size_t input_line);
  // Appends the "Check: " lines for what was noted, the first with `step`
  // ("; " and what to do) before its full stop.
  void Report(std::vector<std::string>& lines, std::string_view step) const;
  // Adds what `ahead` noted on the input lines after this one's, which it
  // numbered from 0 (this one's are `line_base`).
  void Absorb(const StreamCommands& ahead, std::size_t line_base);

 private:
  struct Finding {
    std::size_t input_line;
    std::string commands;  // 0x18 (soft reset) and "?" (status report)
    bool several;
  };
  std::vector<Finding> listed_;
  std::size_t more_ = 0;
  std::size_t last_line_ = 0;  // the input line noted last, so each is noted once
};

}  // namespace tolvane
