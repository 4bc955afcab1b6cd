// Router G-code read as words: the letters of a line and the numbers after
// them, comments taken out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/decimal.h"

namespace tolvane {

// One word of a block: its letter (upper case) and the number after it.
struct Word {
  char letter = 0;
  double value = 0.0;
  bool has_value = false;  // a number followed the letter
};

// The words of one line with comments taken out. Letters are read in either
// case, blanks between and inside words are skipped, "(...)" and ";" to the
// end of the line are comments. A letter without a number is kept with
// has_value clear. `o_keyword` holds the word after an O number ("sub",
// "call", ...) in lower case; `dollar` is set for a line starting with "$".
struct Block {
  std::vector<Word> words;
  std::string o_keyword;
  bool dollar = false;
  bool percent = false;  // a line holding "%" (program start/end mark)
};

// Fills `block` from `line` (clearing it first).
void ParseBlock(std::string_view line, Block& block);

// The value ParseBlock reads for `number`.
double WordValue(const Decimal& number);

}  // namespace tolvane
