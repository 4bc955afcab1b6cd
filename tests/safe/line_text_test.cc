// A GRBL-safe line's text: numbers as AppendFixedDecimals writes them, no
// "-0", and room for a line of the largest numbers.
#include "engine/safe/line_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tolvane {
namespace {

TEST(LineTextTest, NumbersAsAppendFixedDecimalsWritesThem) {
  const struct {
    double value;
    const char* text;  // null: what AppendFixedDecimals writes
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {-0.00004, "0"},
      {-0.00005, nullptr},
      {1.5, "1.5"},
      {-87.5742, "-87.5742"},
      {0.99995, "1"},
      {1e15, nullptr},
      {-1e20, nullptr},
      {std::numeric_limits<double>::max(), nullptr},
      {12345678.12345, nullptr},
  };
  for (const auto& c : cases) {
    std::string want;
    if (c.text) {
      want = c.text;
    } else {
      AppendFixedDecimals(want, c.value, 4, true);
    }
    LineText line;
    line = "G1 X";
    line.Number(c.value);
    line += " Y";
    EXPECT_EQ(line.view(), "G1 X" + want + " Y") << c.value;
  }
}

TEST(LineTextTest, ALineOfTheLargestNumbersFits) {
  const double largest = -std::numeric_limits<double>::max();
  std::string want = "G53 G1";
  LineText line;
  line = "G53 G1";
  for (const char* word : {" X", " Y", " I", " J", " F"}) {
    line += word;
    line.Number(largest);
    want += word;
    AppendFixedDecimals(want, largest, 4, true);
  }
  line += " S1000";
  want += " S1000";
  EXPECT_GT(want.size(), 1500u);
  EXPECT_EQ(line.view(), want);
}

}  // namespace
}  // namespace tolvane
