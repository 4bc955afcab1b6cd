// Router G-code read as words: the letters of a line and the numbers after
// them, comments taken out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/decimal.h"

namespace tolvane {

// One word of a block: its letter (upper case) and the number after it.
struct Word {
  char letter = 0;
  bool has_value = false;  // a number followed the letter
  double value = 0.0;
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
  // The line holds "#" or "[" outside its comments: its words are to be
  // read with their parameters and expressions (see NeedsEvaluation).
  bool evaluate = false;
  // The first word whose number cannot be read as written (a letter with no
  // number, "X.", "X+-1", "X10,5", a G or M code no controller has), empty
  // when every word reads: a controller stops at such a word, and taking it as
  // something else would move the job.
  std::string bad;
};

// Fills `block` from `line` (clearing it first).
void ParseBlock(std::string_view line, Block& block);

// How a number was read at a position of a line.
enum class NumberRead { kNone, kNumber, kBad };

// Reads a number at `i` of `text`: an optional sign, digits with at most one
// point, blanks between them skipped. kNumber moves `i` past it and sets
// `value`; kNone (no sign, digit or point there) leaves `i`; kBad (a sign or
// point with no digit, two signs, a value no double holds) moves `i` past
// what was taken for it.
NumberRead ReadNumber(std::string_view text, std::size_t& i, double& value);

// True when `code` (a G word's number times ten, rounded) is a G code of the
// router controllers' language; G1.5 or G17.7 are none.
bool KnownGCode(double value);

// The value ParseBlock reads for `number`.
double WordValue(const Decimal& number);

}  // namespace tolvane
