// The plain lines' numbers, as the check's fast reader reads them.
#include "engine/gcode/plain_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

// Plain lines' numbers of one to eight digits, leading zeros and points
// anywhere: the digits as one integer and the count after the point; more
// than eight digits, or more than six after the point, are not plain.
TEST(ReadPlainBlockTest, NumbersOfOneToEightDigits) {
  struct Case {
    const char* number;
    bool plain;
    uint32_t digits;
    int decimals;
    bool negative;
  };
  const std::vector<Case> cases = {
      {"7", true, 7, 0, false},
      {"0", true, 0, 0, false},
      {"-0", true, 0, 0, true},
      {"05", true, 5, 0, false},
      {"-012", true, 12, 0, true},
      {"0001", true, 1, 0, false},
      {"12345", true, 12345, 0, false},
      {"000000", true, 0, 0, false},
      {"0000042", true, 42, 0, false},
      {"00000001", true, 1, 0, false},
      {"12345678", true, 12345678, 0, false},
      {"99999999", true, 99999999, 0, false},
      {"123456789", false, 0, 0, false},
      {"000000001", false, 0, 0, false},
      {".5", true, 5, 1, false},
      {"-.05", true, 5, 2, true},
      {"5.", true, 5, 0, false},
      {"0.000001", true, 1, 6, false},
      {"-0.000100", true, 100, 6, true},
      {"1.000000", true, 1000000, 6, false},
      {"12.345678", true, 12345678, 6, false},
      {"98765.432", true, 98765432, 3, false},
      {"1234567.8", true, 12345678, 1, false},
      {"0012.3400", true, 123400, 4, false},
      {"00.00000", true, 0, 5, false},
      {"1.0000000", false, 0, 0, false},
      {"123456.789", false, 0, 0, false},
      {"12345678.", true, 12345678, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const std::pair<const char*, PlainBlock::Word> forms[] = {
        {"G1X%sY1", PlainBlock::kX}, {"X%s", PlainBlock::kX}, {"G2 X1 Y2 I%s J0", PlainBlock::kI}};
    for (const auto& [form, word] : forms) {
      char line[64];
      std::snprintf(line, sizeof line, form, c.number);
      SCOPED_TRACE(line);
      PlainBlock block;
      ASSERT_EQ(ReadPlainBlock(line, block), c.plain);
      if (!c.plain) continue;
      const Decimal& number = block.value[word];
      EXPECT_EQ(number.digits, c.digits);
      EXPECT_EQ(number.decimals, c.decimals);
      EXPECT_EQ(number.negative, c.negative);
    }
  }
}

}  // namespace
}  // namespace tolvane
