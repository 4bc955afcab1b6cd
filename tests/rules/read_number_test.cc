#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/rules/number.h"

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

// The whole part must be what a shortcut may decide from: the sign and the
// digits before the point, or nothing for a text that is no number or has
// more than seven such digits.
TEST(ReadWholePartTest, ReadsTheSignAndTheDigitsBeforeThePoint) {
  struct Case {
    std::string text;
    bool read;
    bool negative;
    uint32_t whole;
  };
  const std::vector<Case> cases = {
      {"245.906Y592.427", true, false, 245}, {"-6.629\r\n", true, true, 6},
      {".5X", true, false, 0},               {"-.5", true, true, 0},
      {"5.", true, false, 5},                {"0", true, false, 0},
      {"-0.000", true, true, 0},             {"007Y", true, false, 7},
      {"1.2.3", true, false, 1},             {"9999999.99", true, false, 9999999},
      {"12345678", false, false, 0},         {"1234567", true, false, 1234567},
      {".", false, false, 0},                {"-", false, false, 0},
      {"-.", false, false, 0},               {"+3", false, false, 0},
      {" 4", false, false, 0},               {"--5", false, false, 0},
      {"Y5", false, false, 0},               {"", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string padded = c.text + std::string(16, '\0');
    WholePart part;
    ASSERT_EQ(ReadWholePart(padded.data(), part), c.read);
    if (!c.read) continue;
    EXPECT_EQ(part.negative, c.negative);
    EXPECT_EQ(part.whole(), c.whole);
  }
}

// What the bounds shortcut relies on: the value ReadNumber reads lies in the
// range the whole part gives, and reading NumberText of the text reads the
// same value.
TEST(ReadWholePartTest, TheValueLiesInTheRangeOfTheWholePart) {
  std::mt19937 random(20261217);
  const std::string pieces = "0123456789..-XY";
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    const std::string padded = text + std::string(16, '\0');
    WholePart part;
    if (!ReadWholePart(padded.data(), part)) continue;
    float value = 0.0f;
    ASSERT_TRUE(ReadNumber(text, &value)) << text;
    const float whole = static_cast<float>(part.whole());
    const float lowest = part.negative ? -(whole + 1.0f) : whole;
    const float highest = part.negative ? -whole : whole + 1.0f;
    EXPECT_TRUE(lowest <= value && value <= highest) << text << " read " << value;
    float again = 0.0f;
    ASSERT_TRUE(ReadNumber(NumberText(text), &again)) << text;
    EXPECT_EQ(Bits(again), Bits(value)) << text;
  }
}

// The value of the first one to eight digits of a word, whatever the bytes
// after them: leading zeros count for nothing, and no digit is read past
// `count`.
TEST(DigitsValueTest, ReadsTheFirstDigitsOfAWord) {
  struct Case {
    const char* text;  // eight bytes
    int count;
    uint32_t value;
  };
  const std::vector<Case> cases = {
      {"12345678", 0, 0},        {"7X......", 1, 7},        {"0Y999999", 1, 0},
      {"09.12345", 2, 9},        {"000\r\0\0\0\0", 3, 0}, {"0042 X12", 4, 42},
      {"10000-00", 5, 10000},    {"000001\r\n", 6, 1},     {"9999999F", 7, 9999999},
      {"00000001", 8, 1},        {"12345678", 8, 12345678}, {"99999999", 8, 99999999},
      {"10203040", 8, 10203040}, {"80000000", 8, 80000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DigitsValue(DigitBytes(c.text), c.count), c.value);
  }
  std::mt19937 random(88);
  for (int n = 0; n < 100000; ++n) {
    const int count = static_cast<int>(random() % 9);
    char text[8];
    for (int i = 0; i < 8; ++i) {
      text[i] = i < count ? static_cast<char>('0' + random() % 10) : static_cast<char>(random());
    }
    const uint32_t expected = count == 0 ? 0 : std::stoul(std::string(text, count));
    ASSERT_EQ(DigitsValue(DigitBytes(text), count), expected) << std::string(text, count);
  }
}

}  // namespace
}  // namespace tolvane
