// The word reader: the numbers of the words of a line.
#include "engine/gcode/words.h"

#include "engine/gcode/expression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tolvane {
namespace {

// A word's number is its digits summed one by one in a double and divided by
// ten for each digit after the point, blanks skipped, however long it is.
TEST(ParseBlockTest, WordNumbersAreTheDigitSumsOverTheirPoints) {
  uint32_t seed = 271828;
  const auto next = [&](uint32_t range) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % range;
  };
  Block block;
  for (int round = 0; round < 5000; ++round) {
    std::string number;
    const uint32_t sign = next(8);
    if (sign < 2) number += sign == 0 ? '-' : '+';
    const bool negative = sign == 0;
    double significand = 0.0;
    int decimals = 0;
    bool point = false;
    const uint32_t length = 1 + next(next(4) == 0 ? 40 : 9);
    for (uint32_t k = 0; k < length; ++k) {
      if (!point && next(6) == 0) {
        number += '.';
        point = true;
      }
      if (next(12) == 0) number += ' ';
      const int digit = static_cast<int>(next(10));
      number += static_cast<char>('0' + digit);
      significand = significand * 10.0 + digit;
      if (point) ++decimals;
    }
    double scale = 1.0;
    for (int d = 0; d < decimals; ++d) scale *= 10.0;
    const double expected = (negative ? -significand : significand) / scale;
    std::string line = "X";
    line += number;
    line += "Y1";
    ParseBlock(line, block);
    ASSERT_EQ(block.words.size(), 2u) << number;
    EXPECT_EQ(block.words[0].value, expected) << number;
    EXPECT_EQ(block.words[1].value, 1.0) << number;
  }
}

// A word whose number cannot be read is named, never taken as 0 or as the
// digits before a stray byte; numbers longer than any double still read.
TEST(ParseBlockTest, WordsWhoseNumberCannotBeReadAreNamed) {
  struct Case {
    std::string line;
    const char* bad;
  };
  const Case cases[] = {
      {"G1 X10,5 Y2", "X10,5"},
      {"G1 X. Y2", "X."},
      {"G1 X-. Y2", "X-."},
      {"G1 X+-1", "X+-1"},
      {"G1 X", "X"},
      {"G1 X Y2", "X"},
      {"G1.5 X1", "G1.5"},
      {"G1.05 X1", "G1.05"},
      {"M3.5", "M3.5"},
      {"G1 X1.2.3", "X1.2.3"},
      {"G1 X1-2", "X1-2"},
      {"G1 X" + std::string(40, '9') + ",5", "X99999999999999999999999..."},
      {"G1 X1 (X,5 in a comment) Y2 ; X.", ""},
      {"G28.1 G30.1 G92.1 G90.1 G91.1 G38.2 G59.3 G17", ""},
      {"O100 sub", ""},
  };
  Block block;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ParseBlock(c.line, block);
    EXPECT_EQ(block.bad, c.bad);
  }
  const std::string zeros(400, '0');
  ParseBlock("G1 X1." + zeros + " Y-0.5" + zeros + " Z0." + zeros + "1", block);
  EXPECT_EQ(block.bad, "");
  ASSERT_EQ(block.words.size(), 4u);
  EXPECT_EQ(block.words[1].value, 1.0);
  EXPECT_EQ(block.words[2].value, -0.5);
  EXPECT_EQ(block.words[3].value, 0.0) << "below what a double holds";
  ParseBlock("X1" + std::string(400, '0'), block);
  EXPECT_EQ(block.bad, "X10000000000000000000000...") << "no double holds it";
}

// ParseBlock reads the commonest numbers a shorter way: every mix of digits,
// signs, points and blanks after a letter reads as ReadNumber reads it, and
// the words after it as they read alone.
TEST(ParseBlockTest, WordsReadAsReadNumberReadsThem) {
  uint32_t seed = 314159;
  const auto next = [&](uint32_t range) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % range;
  };
  static constexpr char kBytes[] = "0123456789012345678901234567890123456789..--+  \tXGZ,;(";
  Block block, rest;
  for (int round = 0; round < 20000; ++round) {
    std::string line = "X";
    const uint32_t length = next(next(8) == 0 ? 40 : 24);
    for (uint32_t k = 0; k < length; ++k) line += kBytes[next(sizeof kBytes - 1)];
    SCOPED_TRACE(line);
    std::size_t end = 1;
    double value = 0.0;
    const NumberRead read = ReadNumber(line, end, value);
    ParseBlock(line, block);
    ParseBlock(std::string_view(line).substr(end), rest);
    ASSERT_EQ(block.words.size(), rest.words.size() + 1);
    EXPECT_EQ(block.words[0].has_value, read == NumberRead::kNumber);
    if (read == NumberRead::kNumber) {
      EXPECT_EQ(block.words[0].value, value);
    }
    for (std::size_t w = 0; w < rest.words.size(); ++w) {
      EXPECT_EQ(block.words[w + 1].letter, rest.words[w].letter);
      EXPECT_EQ(block.words[w + 1].has_value, rest.words[w].has_value);
      EXPECT_EQ(block.words[w + 1].value, rest.words[w].value);
    }
  }
}

// The line's flag for evaluation is what NeedsEvaluation says of it, so that
// a line read ahead runs the same way as one read by the reader itself.
TEST(ParseBlockTest, TellsTheLinesThatNeedEvaluating) {
  const struct {
    const char* line;
    bool evaluate;
  } cases[] = {
      {"G1 X#1 Y2", true},
      {"G1 X[1+2]", true},
      {"#1=5", true},
      {"G1 X1 (#1 [2])", false},
      {"G1 X1 (unclosed #1", false},
      {"G1 X1 ; #1", false},
      {"G1 X1 (a) Y#2", true},
      {"O100 if [#1 GT 2]", true},
      {"O100 sub", false},
      {"G1 O100 call [#2]", true},
      {"$H #1", true},
      {"$H", false},
      {"% #", true},
      {"G1 X1 Y2 F100", false},
  };
  Block block;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(NeedsEvaluation(c.line), c.evaluate);
    ParseBlock(c.line, block);
    EXPECT_EQ(block.evaluate, c.evaluate);
  }
}

}  // namespace
}  // namespace tolvane
