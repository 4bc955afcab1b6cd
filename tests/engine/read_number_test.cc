#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/number.h"

namespace tolvane {
namespace {

// The float's bits, so that -0 and 0 differ and inf compares.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// ReadNumber must read what the C library's strtof reads in the C locale
// (the tests run in it), without the hex, inf and nan forms.
TEST(ReadNumberTest, ReadsAsStrtofDoes) {
  const std::vector<std::string> cases = {
      "1",
      "-1.5",
      ".5",
      "5.",
      "1e3",
      "1E-3",
      "1e",
      "1e+",
      "1e-x",
      "+3",
      " \t\n\v\f\r7",
      "-0",
      "-0.0e5",
      "1e50",
      "-1e50",
      "1e-50",
      "-1e-50",
      "1e-40",
      "1e-45",
      "7e-46",
      "3.4028235e38",
      "3.4028236e38",
      "1e99999999999999999999",
      "1e-99999999999999999999",
      "",
      "-",
      "+",
      ".",
      "-.",
      ".e5",
      "e5",
      "abc",
      " ",
      "1.5.3",
      "00012",
      "5.000F1500.0",
      "-1.000F500.0",
      "16777217",
      "1.00000005960464477539062500000000000000000001",
      "123456789012345678901234567890123456789012345678901234567890",
      "0.00000000000000000000000000000000000000000000140129846432481707092372958328991613",
      "1" + std::string(400, '0'),
      "0." + std::string(400, '0') + "1",
      "0." + std::string(400, '0') + "1e400",
      std::string(400, '0') + "1e-400",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE("text: \"" + text + "\"");
    char* end = nullptr;
    float expected = std::strtof(text.c_str(), &end);
    bool expect_read = end != text.c_str();
    float value = 12345.0f;
    ASSERT_EQ(ReadNumber(text, &value), expect_read);
    if (expect_read) {
      EXPECT_EQ(Bits(value), Bits(expected)) << value << " vs " << expected;
    } else {
      EXPECT_EQ(value, 12345.0f);
    }
  }
}

// G-code numbers as posts write them, and their neighbours: a fixed-seed
// sweep over short decimals with and without exponents.
TEST(ReadNumberTest, ShortDecimalsMatchStrtof) {
  std::mt19937 random(7);
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int i = 0; i < 100000; ++i) {
    std::string text = (random() % 3 == 0) ? "-" : "";
    text += digits(static_cast<int>(random() % 9));
    if (random() % 4 != 0) {
      text += '.';
      text += digits(static_cast<int>(random() % 12));
    }
    if (text.find_first_of("0123456789") == std::string::npos) text += "1";
    if (random() % 5 == 0) {
      text += 'e';
      text += std::to_string(static_cast<int>(random() % 25) - 12);
    }
    float value = 0.0f;
    ASSERT_TRUE(ReadNumber(text, &value)) << text;
    ASSERT_EQ(Bits(value), Bits(std::strtof(text.c_str(), nullptr))) << text;
  }
}

TEST(ReadNumberTest, NoHexInfinityOrNan) {
  float value = 7.0f;
  ASSERT_TRUE(ReadNumber("0x10", &value));
  EXPECT_EQ(value, 0.0f);
  for (const char* text : {"inf", "-infinity", "nan", "NAN(1)", "x5"}) {
    value = 7.0f;
    EXPECT_FALSE(ReadNumber(text, &value)) << text;
    EXPECT_EQ(value, 7.0f) << text;
  }
}

TEST(ReadNumberTest, StopsAtTheEndOfTheView) {
  std::string_view text("12345", 2);
  float value = 0.0f;
  ASSERT_TRUE(ReadNumber(text, &value));
  EXPECT_EQ(value, 12.0f);
}

}  // namespace
}  // namespace tolvane
