#include "engine/gcode/program.h"

#include <cmath>
#include <string>

namespace tolvane {

bool ProgramReader::Feed(std::string_view line, const Block& block, LineRunner& runner,
                         std::string& error) {
  const bool o_word = !block.words.empty() && block.words[0].letter == 'O';
  if (!o_word) {
    if (defining_ < 0) {
      runner.Run(line, block);
      return true;
    }
    body_bytes_ += line.size();
    if (body_bytes_ > kMaxBodyBytes) {
      error = "its subroutines are too large";
      return false;
    }
    subs_.back().lines.emplace_back(line);
    return true;
  }
  const long number = std::lround(block.words[0].value);
  const std::string& keyword = block.o_keyword;
  if (keyword.empty()) return true;  // a program number
  if (keyword == "sub") {
    if (defining_ >= 0) {
      error = "subroutine O" + std::to_string(number) + " is defined inside another";
      return false;
    }
    defining_ = number;
    subs_.push_back({number, {}});
    return true;
  }
  if (keyword == "endsub" && defining_ == number) {
    defining_ = -1;
    return true;
  }
  if (keyword == "call") {
    if (defining_ >= 0) {
      subs_.back().lines.emplace_back(line);
      return true;
    }
    return Call(number, 0, runner, error);
  }
  error = "O-word \"" + keyword + "\" (O" + std::to_string(number) + ") is not supported";
  return false;
}

bool ProgramReader::Call(long number, int depth, LineRunner& runner, std::string& error) {
  if (depth >= kMaxDepth) {
    error = "subroutine calls nest deeper than " + std::to_string(kMaxDepth);
    return false;
  }
  const Sub* sub = nullptr;
  for (const Sub& s : subs_) {
    if (s.number == number) sub = &s;
  }
  if (!sub) {
    error = "it calls subroutine O" + std::to_string(number) + " before defining it";
    return false;
  }
  Block block;
  for (const std::string& line : sub->lines) {
    ParseBlock(line, block);
    if (!block.words.empty() && block.words[0].letter == 'O' && block.o_keyword == "call") {
      if (!Call(std::lround(block.words[0].value), depth + 1, runner, error)) return false;
      continue;
    }
    runner.Run(line, block);
  }
  return true;
}

}  // namespace tolvane
