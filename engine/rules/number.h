// Reading the number after a G-code letter, without the locale.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/base/digits.h"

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
  // exponent, and digits that fit in a float's significand; read in one pass.
  static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const int_start = p;
  uint64_t significand = 0;
  for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
    significand = significand * 10 + d;
  }
  const std::ptrdiff_t int_digits = p - int_start;
  std::ptrdiff_t frac_digits = 0;
  if (p != end && *p == '.' && int_digits <= 9) {
    const char* const frac_start = ++p;
    for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
      significand = significand * 10 + d;
    }
    frac_digits = p - frac_start;
  }
  const bool exponent = p != end && (*p == 'e' || *p == 'E');
  if (int_digits + frac_digits == 0 || int_digits > 9 || frac_digits > 9 || exponent ||
      significand > (uint64_t{1} << 24)) {
    return detail::ReadAnyNumber(text, value);
  }
  float result = static_cast<float>(significand) / kPow10[frac_digits];
  *value = negative ? -result : result;
  return true;
}

// What may be read of a number without its value: its sign and the digits
// before its point, at most seven, so that both ends of the range the value
// lies in, [whole, whole + 1] or [-(whole + 1), -whole], are exact in a float.
struct WholePart {
  bool negative = false;
  // The digits as the bytes of a number, the last digit lowest: ordered as
  // the whole parts are, and made without a multiplication.
  uint64_t key = 0;

  // The key of the whole part `whole` (below 10^7).
  static uint64_t KeyOf(uint32_t whole) {
    uint64_t key = 0;
    for (int shift = 0; whole != 0; shift += 8, whole /= 10) {
      key |= static_cast<uint64_t>(whole % 10) << shift;
    }
    return key;
  }
  uint32_t whole() const {
    uint32_t value = 0;
    for (int shift = 48; shift >= 0; shift -= 8) value = value * 10 + (key >> shift & 0xff);
    return value;
  }
};

// Reads the sign and whole part of the number at `text` (optional "-",
// digits with an optional point and fraction, at least one digit) into
// `part`; false when no such number starts there or it has more than seven
// digits before its point. An exponent after the number is not looked for:
// the caller knows there is none. The 9 bytes from `text` must be readable.
// NOTE: no branch depends on how many digits the number has: they are found
// in one word of eight bytes and their key taken from it.
inline bool ReadWholePart(const char* text, WholePart& part) {
  const unsigned sign = text[0] == '-' ? 1 : 0;
  const uint64_t bytes = DigitBytes(text + sign);
  const int count = LeadingDigits(bytes);
  if (count > 7) return false;
  if (count == 0) {
    const unsigned char after = static_cast<unsigned char>(text[sign + 1]);
    if (text[sign] != '.' || after < '0' || after > '9') return false;
  }
  part.negative = sign != 0;
  // The digits moved to the top, first digit highest, then down to the
  // bottom: in two steps, so that no digit (count 0) moves them all out.
  part.key = (__builtin_bswap64(bytes) >> 1) >> (63 - 8 * count);
  return true;
}

// The text of the number at the start of `text` as ReadNumber reads it when
// no exponent follows: optional "-", digits, a point and digits.
std::string_view NumberText(std::string_view text);

}  // namespace tolvane
