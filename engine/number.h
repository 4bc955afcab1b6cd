// Reading the number after a G-code letter, without the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvane {

namespace detail {
// Any number the short form of ReadNumber does not take.
bool ReadAnyNumber(std::string_view text, float* value);
}  // namespace detail

// Reads a number at the start of `text` as a "%f" conversion does, without
// the locale: white space skipped, optional sign, digits with an optional point
// and fraction (at least one digit), optional exponent; no hex, inf or nan.
// Rounds to single precision as strtof does. Returns false, leaving `*value`
// alone, when no number is there.
inline bool ReadNumber(std::string_view text, float* value) {
  // NOTE: G-code numbers are short ("8.281", "-1.000"). The short form:
  // optional '-', at most nine digits before the point and nine after, no
  // exponent, and digits that fit in a float's mantissa; read in one pass.
  static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const int_start = p;
  uint64_t mantissa = 0;
  for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
    mantissa = mantissa * 10 + d;
  }
  const std::ptrdiff_t int_digits = p - int_start;
  std::ptrdiff_t frac_digits = 0;
  if (p != end && *p == '.' && int_digits <= 9) {
    const char* const frac_start = ++p;
    for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
      mantissa = mantissa * 10 + d;
    }
    frac_digits = p - frac_start;
  }
  const bool exponent = p != end && (*p == 'e' || *p == 'E');
  if (int_digits + frac_digits == 0 || int_digits > 9 || frac_digits > 9 || exponent ||
      mantissa > (uint64_t{1} << 24)) {
    return detail::ReadAnyNumber(text, value);
  }
  float result = static_cast<float>(mantissa) / kPow10[frac_digits];
  *value = negative ? -result : result;
  return true;
}

}  // namespace tolvane
