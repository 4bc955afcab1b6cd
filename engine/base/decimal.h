// A number as it is written in a G-code word, kept exact.
#pragma once

#include <cstdint>

namespace tolvane {

// A number as written: its digits as one integer, how many of them follow the
// point, and its sign ("-0.50" is 50, 2, negative).
struct Decimal {
  uint32_t digits = 0;
  uint8_t decimals = 0;
  bool negative = false;
};

}  // namespace tolvane
