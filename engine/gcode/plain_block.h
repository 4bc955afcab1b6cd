// The check's fast reader of the commonest router lines: a plain line's
// words as exact numbers, read eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/decimal.h"

namespace tolvane {

// A line of the commonest kind, read once for both machines: words X, Y, I,
// J, F with plain numbers (an optional "-", at most 8 digits with at most 6
// after the point) and at most one G0..G3, separated by blanks or nothing,
// upper case, no comments, each word once. A modal motion line has no G word.
struct PlainBlock {
  enum Word : uint8_t { kX, kY, kI, kJ, kF, kWords };
  int8_t motion = -1;  // 0..3, or -1 when the line names none
  uint8_t words = 0;   // bit 1 << Word for each word present
  Decimal value[kWords];
  bool Has(Word word) const { return (words >> word) & 1; }
};

// The longest line ReadPlainBlock takes.
constexpr std::size_t kMaxPlainLine = 72;

// Reads `line` into `block` when it is a plain line as above (and no longer
// than kMaxPlainLine); false, with `block` undefined, when it is anything else.
bool ReadPlainBlock(std::string_view line, PlainBlock& block);

// How many bytes ReadPaddedPlainBlock reads after a line.
constexpr std::size_t kPlainPadding = 8;

// ReadPlainBlock for a line followed in memory by kPlainPadding readable
// bytes, the first of them 0 or CR (no digit, blank, point or sign): it reads
// eight bytes at a time without looking where the line ends.
bool ReadPaddedPlainBlock(std::string_view line, PlainBlock& block);

// `number` in millionths ("-0.5" is -500000).
inline int64_t Millionths(const Decimal& number) {
  static constexpr int64_t kScale[] = {1000000, 100000, 10000, 1000, 100, 10, 1};
  const int64_t value = static_cast<int64_t>(number.digits) * kScale[number.decimals];
  return number.negative ? -value : value;
}

}  // namespace tolvane
