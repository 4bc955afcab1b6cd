#include "engine/rules/number.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "engine/base/ascii.h"

namespace tolvane {
namespace {

// Saturating accumulate of a decimal exponent.
int64_t AddDigit(int64_t value, char c) {
  constexpr int64_t kCap = int64_t{1} << 40;
  value = value * 10 + (c - '0');
  return value > kCap ? kCap : value;
}

// The decimal exponent of the first non-zero digit of `number` (digits,
// optional point and fraction, optional exponent; at least one digit not 0).
int64_t Magnitude(std::string_view number) {
  int64_t magnitude = 0;
  bool nonzero = false;
  std::size_t i = 0;
  for (; i < number.size() && IsDigit(number[i]); ++i) {
    if (nonzero) {
      ++magnitude;
    } else if (number[i] != '0') {
      nonzero = true;
    }
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && IsDigit(number[i]); ++i) {
      if (!nonzero) {
        --magnitude;
        if (number[i] != '0') nonzero = true;
      }
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    int64_t exponent = 0;
    for (; i < number.size() && IsDigit(number[i]); ++i) exponent = AddDigit(exponent, number[i]);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude;
}

}  // namespace

namespace detail {

// The general reader, for any number the short form in ReadNumber does not
// take. The scan follows the subject sequence of strtof, minus hex, inf and nan.
// NOTE: numbers whose digits fit in a float's significand and whose power of ten
// is exact in a float are a single correctly rounded division or product, the
// same value strtof gives. The rest go to from_chars, which rounds as strtof
// does but reports overflow and underflow instead of giving inf or zero.
bool ReadAnyNumber(std::string_view text, float* value) {
  constexpr uint64_t kExactSignificand = uint64_t{1} << 24;
  static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && IsSpace(*p)) ++p;
  const char* const start = p;
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '+' || *p == '-')) ++p;
  const char* const digits_start = p;
  // Up to 19 digits are kept exactly; more only make the number inexact.
  uint64_t significand = 0;
  int kept = 0;
  bool exact = true;
  int64_t scale = 0;  // the value is significand * 10^scale while exact
  std::size_t digits = 0;
  for (; p != end && IsDigit(*p); ++p, ++digits) {
    if (kept < 19) {
      significand = significand * 10 + static_cast<uint64_t>(*p - '0');
      if (significand != 0) ++kept;
    } else {
      exact = false;
    }
  }
  if (p != end && *p == '.') {
    for (++p; p != end && IsDigit(*p); ++p, ++digits) {
      if (kept < 19) {
        significand = significand * 10 + static_cast<uint64_t>(*p - '0');
        if (significand != 0) ++kept;
        --scale;
      } else {
        exact = false;
      }
    }
  }
  if (digits == 0) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exp_negative = false;
    if (q != end && (*q == '+' || *q == '-')) {
      exp_negative = *q == '-';
      ++q;
    }
    if (q != end && IsDigit(*q)) {
      int64_t exponent = 0;
      while (q != end && IsDigit(*q)) exponent = AddDigit(exponent, *q++);
      scale += exp_negative ? -exponent : exponent;
      p = q;
    }
  }
  float result = 0.0f;
  if (exact && significand <= kExactSignificand && scale >= -10 && scale <= 10) {
    float m = static_cast<float>(significand);
    result = scale < 0 ? m / kPow10[-scale] : m * kPow10[scale];
    *value = negative ? -result : result;
    return true;
  }
  // from_chars takes no '+'; a '-' it reads itself.
  auto [ptr, ec] = std::from_chars(negative ? start : digits_start, p, result);
  if (ec == std::errc::result_out_of_range) {
    // Out of range with a non-zero digit: too large when the first such digit
    // stands at or above the units place once scaled.
    result =
        Magnitude(std::string_view(digits_start, static_cast<std::size_t>(p - digits_start))) > 0
            ? std::numeric_limits<float>::infinity()
            : 0.0f;
    if (negative) result = -result;
  } else if (ec != std::errc() || ptr != p) {
    return false;
  }
  *value = result;
  return true;
}

}  // namespace detail
std::string_view NumberText(std::string_view text) {
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return text.substr(0, i);
}

}  // namespace tolvane
