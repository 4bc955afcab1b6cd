// Digits read eight bytes at a time, for the readers of numbers in the
// conversions and the router model.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tolvane {

// The eight bytes at `p`, first byte lowest, each XOR '0': a digit becomes
// its value, and every other byte a value of 10 or more.
inline uint64_t DigitBytes(const char* p) {
  uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  return bytes ^ 0x3030303030303030u;
}

// How many bytes of `bytes` (see DigitBytes), from the first, are digits.
inline int LeadingDigits(uint64_t bytes) {
  // A byte is a digit when it is below 10: adding 0x76 to its low seven bits
  // sets its top bit from 10 up, with no carry into the next byte.
  const uint64_t not_digit =
      (((bytes & 0x7f7f7f7f7f7f7f7fu) + 0x7676767676767676u) | bytes) & 0x8080808080808080u;
  return not_digit ? std::countr_zero(not_digit) / 8 : 8;
}

// The value of the first `count` (0..8) digits of `bytes` (see DigitBytes).
inline uint32_t DigitsValue(uint64_t bytes, int count) {
  // The digits shifted up until the last one is the top byte: the bytes past
  // them fall out, zeros (leading zeros, worth nothing) come in below, and
  // byte k holds the digit worth 10^(7 - k). Shifted in two halves so that a
  // count of 0, a shift by the whole word, clears it.
  const int drop = 4 * (8 - count);
  uint64_t lanes = (bytes << drop) << drop;
  // Then neighbours merged, the lower byte (the higher digit) times the base:
  // bytes into 16-bit lanes of 0..99, those into 32-bit lanes of 0..9999,
  // those into the value. No lane overflows into the next.
  lanes = (lanes & 0x00ff00ff00ff00ffu) * 10 + ((lanes >> 8) & 0x00ff00ff00ff00ffu);
  lanes = (lanes & 0x0000ffff0000ffffu) * 100 + ((lanes >> 16) & 0x0000ffff0000ffffu);
  return static_cast<uint32_t>((lanes & 0xffffffffu) * 10000 + (lanes >> 32));
}

}  // namespace tolvane
