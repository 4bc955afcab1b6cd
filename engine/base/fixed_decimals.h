// A number in fixed notation with a given count of decimals, written without
// the general conversion: the exact value of the double rounded half to even,
// the same digits std::to_chars(value, fixed, decimals) writes, with no locale.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane {

// Appends `value` with `decimals` digits after the point, exactly as
// std::to_chars(..., std::chars_format::fixed, decimals) writes it ("-" for
// any negative value, -0 included); with `trim`, trailing zeros and then a
// bare point are dropped, as AppendFixed drops them.
// NOTE: a number of the sizes G-code holds (below 10^(19 - decimals), at most
// 9 decimals) is written from its bits in integer arithmetic; the rest, and
// infinities and NaN, go to std::to_chars.
void AppendFixedDecimals(std::string& out, double value, int decimals, bool trim = false);

// The bytes WriteFixedDecimals may write.
inline constexpr std::size_t kFixedDecimalsRoom = 32;

// Writes what AppendFixedDecimals appends at `to`, which has room for
// kFixedDecimalsRoom bytes (any of which it may write), and returns where
// the number ends; returns null, having written nothing, for a number
// AppendFixedDecimals hands to std::to_chars.
char* WriteFixedDecimals(char* to, double value, int decimals, bool trim = false);

}  // namespace tolvane
