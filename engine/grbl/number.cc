#include "engine/grbl/number.h"

namespace tolvane::grbl {

bool ReadNumberParts(std::string_view text, std::size_t& at, NumberParts& parts) {
  std::size_t i = at;
  parts = {};
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    parts.negative = text[i] == '-';
    ++i;
  }
  int digits = 0;
  bool after_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !after_point) {
      after_point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    ++digits;
    // NOTE: GRBL keeps only the first digits; those it drops still move the
    // point when they stand before it.
    if (digits <= NumberParts::kKeptDigits) {
      parts.kept = parts.kept * 10 + static_cast<uint32_t>(c - '0');
      if (after_point) --parts.power;
    } else if (!after_point) {
      ++parts.power;
    }
  }
  if (digits == 0) return false;
  at = i;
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
