// The word reader: the numbers of the words of a line.
#include "engine/gcode/words.h"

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

}  // namespace
}  // namespace tolvane
