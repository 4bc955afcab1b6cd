#include "engine/base/fixed_decimals.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/base/number_text.h"

namespace tolvane {
namespace {

// NOTE: GCC and Clang have it on every 64-bit target we build for; marked so
// that -pedantic lets it through.
__extension__ typedef unsigned __int128 Wide;

constexpr int kMaxDecimals = 9;
constexpr uint64_t kPowers[kMaxDecimals + 1] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// Below these the scaled value fits in 64 bits.
constexpr double kLimits[kMaxDecimals + 1] = {1e19, 1e18, 1e17, 1e16, 1e15,
                                              1e14, 1e13, 1e12, 1e11, 1e10};

// |value| * 10^decimals rounded to the nearest integer, ties to even, from the
// exact binary value: value = m * 2^-shift with m below 2^53, so
// m * 10^decimals (below 2^83) is exact in 128 bits.
uint64_t ScaledRounded(double value, int decimals) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (exponent != 0) mantissa |= uint64_t{1} << 52;
  // value = mantissa * 2^(exponent - 1075), subnormals with exponent 1.
  const int shift = 1075 - (exponent == 0 ? 1 : exponent);
  const Wide scaled = static_cast<Wide>(mantissa) * kPowers[decimals];
  if (shift <= 0) return static_cast<uint64_t>(scaled << -shift);
  // Below half of one unit: the scaled product is under 2^83.
  if (shift > 84) return 0;
  const Wide one = static_cast<Wide>(1) << shift;
  uint64_t whole = static_cast<uint64_t>(scaled >> shift);
  const Wide rest = scaled & (one - 1);
  const Wide half = one >> 1;
  if (rest > half || (rest == half && (whole & 1))) ++whole;
  return whole;
}

// ScaledRounded, by one multiplication where that is sure to give the same:
// |value| * 10^decimals below 2^40 is off by at most 2^-13 as a double, so
// an integer nearer to it than 0.5 - 2^-10 is the one nearest to the exact
// product, with no tie possible.
[[gnu::always_inline]] inline uint64_t Scaled(double value, int decimals) {
  const double product = std::fabs(value) * static_cast<double>(kPowers[decimals]);
  if (product < 0x1p40) {
    // NOTE: adding 2^52 leaves no bits below the point: the sum is rounded
    // to an integer in the current (nearest) rounding.
    const double nearest = (product + 0x1p52) - 0x1p52;
    if (std::fabs(product - nearest) < 0.5 - 0x1p-10) return static_cast<uint64_t>(nearest);
  }
  return ScaledRounded(value, decimals);
}

// Writes `value`, in range, with `kDecimals` decimals when that is given
// (and so its powers of ten are constants), else with `decimals`, at `to`.
template <int kDecimals>
char* WriteInRange(char* to, double value, int decimals, bool trim) {
  if constexpr (kDecimals >= 0) decimals = kDecimals;
  const uint64_t scaled = Scaled(value, decimals);
  uint64_t whole = scaled / kPowers[decimals];
  uint64_t fraction = scaled - whole * kPowers[decimals];
  // Digits from the last, two at a time: the decimals, the point, then the
  // whole part, ending in the middle of `text` so that they go out by one
  // copy of a fixed size.
  char text[2 * kFixedDecimalsRoom];
  char* end = text + kFixedDecimalsRoom;
  char* p = end;
  const auto pair = [&](uint64_t two) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * two, 2);
  };
  if (decimals > 0 && !(trim && fraction == 0)) {
    for (int left = decimals; left >= 2; left -= 2) {
      pair(fraction % 100);
      fraction /= 100;
    }
    if (decimals & 1) *--p = static_cast<char>('0' + fraction);
    // NOTE: the fraction is not 0: a digit other than "0" stops the trim.
    if (trim) {
      while (end[-1] == '0') --end;
    }
    *--p = '.';
  }
  for (; whole >= 100; whole /= 100) pair(whole % 100);
  if (whole >= 10) {
    pair(whole);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
  if (std::signbit(value)) *--p = '-';
  std::memcpy(to, p, kFixedDecimalsRoom);
  return to + (end - p);
}

}  // namespace

char* WriteFixedDecimals(char* to, double value, int decimals, bool trim) {
  if (decimals < 0 || decimals > kMaxDecimals || !(std::fabs(value) < kLimits[decimals])) {
    return nullptr;
  }
  // NOTE: four decimals are what GRBL-safe writes, number after number.
  if (decimals == 4) return WriteInRange<4>(to, value, decimals, trim);
  return WriteInRange<-1>(to, value, decimals, trim);
}

void AppendFixedDecimals(std::string& out, double value, int decimals, bool trim) {
  char text[kFixedDecimalsRoom];
  if (const char* end = WriteFixedDecimals(text, value, decimals, trim)) {
    out.append(text, static_cast<std::size_t>(end - text));
  } else {
    AppendFixed(out, value, decimals, trim);
  }
}

}  // namespace tolvane
