#include "engine/base/fixed_decimals.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/base/number_text.h"

namespace tolvane {
namespace {

std::string Written(double value, int decimals, bool trim) {
  std::string text = "<";
  AppendFixedDecimals(text, value, decimals, trim);
  return text;
}

// What WriteFixedDecimals writes, in the form Written gives, or "null".
std::string WrittenAt(double value, int decimals, bool trim) {
  char text[kFixedDecimalsRoom];
  const char* end = WriteFixedDecimals(text, value, decimals, trim);
  if (!end) return "null";
  std::string written = "<";
  written.append(text, static_cast<std::size_t>(end - text));
  return written;
}

std::string Expected(double value, int decimals, bool trim) {
  std::string text = "<";
  AppendFixed(text, value, decimals, trim);
  return text;
}

// Counts the values on which the writer and std::to_chars disagree, and
// reports the first few.
class Comparer {
 public:
  void operator()(double value, int decimals) {
    for (const bool trim : {false, true}) {
      const std::string got = Written(value, decimals, trim);
      const std::string want = Expected(value, decimals, trim);
      // Writing in place gives the same, or leaves the number to Append.
      const std::string at = WrittenAt(value, decimals, trim);
      if (got == want && (at == want || at == "null")) continue;
      if (++misses_ <= 5) {
        ADD_FAILURE() << "value " << std::hexfloat << value << " decimals " << decimals << " trim "
                      << trim << ": wrote " << got << " (in place " << at << "), to_chars " << want;
      }
    }
  }
  ~Comparer() { EXPECT_EQ(misses_, 0u); }

 private:
  std::size_t misses_ = 0;
};

TEST(FixedDecimalsTest, WritesAsToCharsDoes) {
  struct Case {
    double value;
    int decimals;
    bool trim;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 4, false, "<0.0000"},
      {-0.0, 4, false, "<-0.0000"},
      {-0.0, 4, true, "<-0"},
      {-0.00001, 4, true, "<-0"},
      {1.03125, 4, false, "<1.0312"},
      {1.09375, 4, false, "<1.0938"},  // ties to even
      {2.5, 0, false, "<2"},
      {3.5, 0, false, "<4"},
      {12.5, 4, true, "<12.5"},
      {100.0, 4, true, "<100"},
      {0.99995, 4, true, "<1"},  // 0.99995 is a little over its decimal
      {-87.5742, 4, true, "<-87.5742"},
      {1e300, 4, true, nullptr},
      {std::numeric_limits<double>::infinity(), 4, false, "<inf"},
      {5e-324, 9, false, "<0.000000000"},
  };
  for (const Case& c : cases) {
    const std::string want = c.text ? c.text : Expected(c.value, c.decimals, c.trim);
    EXPECT_EQ(Written(c.value, c.decimals, c.trim), want) << c.value;
    EXPECT_EQ(Expected(c.value, c.decimals, c.trim), want) << c.value;
  }
  EXPECT_EQ(Written(std::nan(""), 4, false), Expected(std::nan(""), 4, false));
  // In place: what std::to_chars writes is left to it.
  for (const double big : {1e300, -1e15, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_EQ(WrittenAt(big, 4, true), "null") << big;
  }
  EXPECT_EQ(WrittenAt(-87.5742, 4, true), "<-87.5742");
}

// Every multiple of 2^-16 up to 64 in size: every tie of four decimals
// (the odd multiples of 2^-5) and of up to fifteen bits of fraction.
TEST(FixedDecimalsTest, EveryBinaryFractionNearZero) {
  Comparer compare;
  for (int64_t n = -(int64_t{1} << 22); n <= (int64_t{1} << 22); ++n) {
    compare(std::ldexp(static_cast<double>(n), -16), 4);
  }
}

// Decimals as a file writes them, and the doubles either side of each, at
// every count of decimals; the halfway points between two outputs, and
// their neighbours; and random bit patterns of every size the writer takes.
TEST(FixedDecimalsTest, RandomValuesAndTheirNeighbours) {
  Comparer compare;
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 200000; ++i) {
    const int digits = static_cast<int>(random() % 8);
    const double scale = std::pow(10.0, digits);
    const auto n = static_cast<int64_t>(random() % 2000000000) - 1000000000;
    const double written = static_cast<double>(n) / scale;
    const double half = (static_cast<double>(n) + 0.5) / 1e4;
    for (const double v : {written, half}) {
      for (const double near : {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300)}) {
        compare(near, static_cast<int>(random() % 10));
        compare(near, 4);
      }
    }
    uint64_t bits = random();
    // Exponents from tiny numbers to the writer's limit and a little past it.
    bits = (bits & ~(uint64_t{0x7ff} << 52)) | ((uint64_t{900} + random() % 200) << 52);
    double any;
    std::memcpy(&any, &bits, sizeof any);
    compare(any, static_cast<int>(random() % 10));
    compare(any, 4);
  }
}

// The writer rounds by one multiplication up to a scaled size of 2^40 and
// exactly past it: halfway points and their neighbours on both sides of
// that size, where a double's product is least precise.
TEST(FixedDecimalsTest, HalvesAroundTheQuickRoundingsLimit) {
  Comparer compare;
  std::mt19937_64 random(40);
  for (int decimals = 0; decimals <= 9; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    for (int i = 0; i < 20000; ++i) {
      const double scaled = std::ldexp(1.0, 38 + static_cast<int>(random() % 15)) +
                            static_cast<double>(random() % 1000000) + 0.5;
      const double v = scaled / scale;
      for (const double near : {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300), -v}) {
        compare(near, decimals);
      }
    }
  }
}

}  // namespace
}  // namespace tolvane
