// Reading the number after a G-code letter, without the locale.
#pragma once

#include <bit>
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

// What may be read of a number without its value: its sign and the digits
// before its point, at most seven, so that both ends of the range the value
// lies in, [whole, whole + 1] or [-(whole + 1), -whole], are exact in a float.
struct WholePart {
  bool negative = false;
  uint32_t whole = 0;
};

// Reads the sign and whole part of the number at `text` (optional "-",
// digits with an optional point and fraction, at least one digit) into
// `part`; false when no such number starts there or it has more than seven
// digits before its point. An exponent after the number is not looked for:
// the caller knows there is none. The 9 bytes from `text` must be readable.
// NOTE: no branch depends on how many digits the number has: they are found
// in one word of eight bytes and their value taken from it.
inline bool ReadWholePart(const char* text, WholePart& part) {
  const unsigned sign = text[0] == '-' ? 1 : 0;
  const char* const digits = text + sign;
  // The eight bytes after the sign as a little-endian word, the first byte
  // lowest (one load where the machine is little-endian).
  uint64_t v = 0;
  for (unsigned i = 0; i < 8; ++i) {
    v |= static_cast<uint64_t>(static_cast<unsigned char>(digits[i])) << (8 * i);
  }
  // The high bit of each byte from the first that is no digit on: a digit
  // less '0' is at most 9, and 9 + 0x76 stays below 0x80; no byte before the
  // first non-digit borrows or carries.
  const uint64_t offset = v - 0x3030303030303030u;
  const uint64_t non_digits = (offset | (offset + 0x7676767676767676u)) & 0x8080808080808080u;
  const unsigned count = static_cast<unsigned>(std::countr_zero(non_digits)) / 8;
  if (count > 7) return false;
  uint32_t whole = 0;
  if (count == 0) {
    const unsigned char after = static_cast<unsigned char>(digits[1]);
    if (digits[0] != '.' || after < '0' || after > '9') return false;
  } else {
    // The digits moved to the top of the word, zeros before them, then summed
    // in pairs, fours and eights.
    uint64_t w = (v & 0x0F0F0F0F0F0F0F0Fu) << (8 * (8 - count));
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFu;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFu;
    whole = static_cast<uint32_t>(w * 10000 + (w >> 32));
  }
  part.negative = sign != 0;
  part.whole = whole;
  return true;
}

// The text of the number at the start of `text` as ReadNumber reads it when
// no exponent follows: optional "-", digits, a point and digits.
std::string_view NumberText(std::string_view text);

}  // namespace tolvane
