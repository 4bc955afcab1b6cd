#include "engine/grbl/number.h"

namespace tolvane::grbl {

bool ReadNumberParts(std::string_view text, std::size_t& at, NumberParts& parts) {
  const char* p = text.data() + at;
  const char* const end = text.data() + text.size();
  parts = {};
  if (p != end && (*p == '-' || *p == '+')) parts.negative = *p++ == '-';
  const auto digit = [&] { return p != end && static_cast<unsigned>(*p - '0') < 10; };
  // NOTE: GRBL keeps only the first digits (leading zeros count); those it
  // drops still move the point when they stand before it.
  int digits = 0;
  for (; digit(); ++p) {
    if (++digits <= NumberParts::kKeptDigits) {
      parts.kept = parts.kept * 10 + static_cast<uint32_t>(*p - '0');
    } else {
      ++parts.power;
    }
  }
  if (p != end && *p == '.') {
    for (++p; digit(); ++p) {
      if (++digits > NumberParts::kKeptDigits) continue;
      parts.kept = parts.kept * 10 + static_cast<uint32_t>(*p - '0');
      --parts.power;
    }
  }
  if (digits == 0) return false;
  at = static_cast<std::size_t>(p - text.data());
  return true;
}

float NumberValue(const NumberParts& parts) {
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

int32_t Truncated(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float NumberValue(const Decimal& number) {
  NumberParts parts;
  parts.kept = number.digits;
  parts.power = -static_cast<int>(number.decimals);
  parts.negative = number.negative;
  return NumberValue(parts);
}

}  // namespace tolvane::grbl
