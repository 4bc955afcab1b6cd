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

float NumberValue(const Decimal& number) {
  NumberParts parts;
  parts.kept = number.digits;
  parts.power = -static_cast<int>(number.decimals);
  parts.negative = number.negative;
  return NumberValue(parts);
}

}  // namespace tolvane::grbl
