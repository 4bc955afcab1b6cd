// How GRBL reads the number of a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/decimal.h"

namespace tolvane::grbl {

// A number as GRBL takes it apart before it becomes a float: the first
// kKeptDigits digits as an integer (leading zeros count as digits), the
// power of ten that places the point, and the sign.
struct NumberParts {
  static constexpr int kKeptDigits = 8;
  uint32_t kept = 0;
  int power = 0;
  bool negative = false;
};

// Reads a number starting at `text[at]`: an optional sign, then digits with
// at most one point. On success moves `at` past it; false, with `at` left,
// when no digit is there.
bool ReadNumberParts(std::string_view text, std::size_t& at, NumberParts& parts);

// The float GRBL makes of `parts`.
inline float NumberValue(const NumberParts& parts) {
  float value = static_cast<float>(parts.kept);
  // The power of ten is applied in float steps: hundredths while two or more
  // places remain after the point, then a tenth; tens one at a time. The
  // steps round as GRBL's do, which its arc and probe checks can tell apart.
  if (value != 0.0f) {
    int power = parts.power;
    for (; power <= -2; power += 2) value = static_cast<float>(value * 0.01);
    if (power == -1) value = static_cast<float>(value * 0.1);
    for (; power > 0; --power) value *= 10.0f;
  }
  return parts.negative ? -value : value;
}

// The float GRBL makes of a number written as `number` is.
float NumberValue(const Decimal& number);

// Whole numbers as the machine GRBL's answers were recorded on makes them of
// a float: truncated to 32 bits, a value out of range (or not a number)
// becoming INT32_MIN, then cut to the width of the variable that holds it.
inline int32_t Truncated(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}
inline uint8_t LowByte(double value) { return static_cast<uint8_t>(Truncated(value) & 0xff); }
inline uint16_t LowHalf(double value) { return static_cast<uint16_t>(Truncated(value) & 0xffff); }

}  // namespace tolvane::grbl
