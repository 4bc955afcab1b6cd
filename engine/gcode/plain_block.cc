#include "engine/gcode/plain_block.h"

#include "engine/base/digits.h"

#include <array>
#include <cstring>

namespace tolvane {
namespace {

// How each byte starts a word of a plain line.
enum PlainKind : uint8_t { kPlainOther = 0xff, kPlainG = PlainBlock::kWords, kPlainBlank };

constexpr std::array<uint8_t, 256> MakePlainKinds() {
  std::array<uint8_t, 256> kinds{};
  for (uint8_t& kind : kinds) kind = kPlainOther;
  kinds['X'] = PlainBlock::kX;
  kinds['Y'] = PlainBlock::kY;
  kinds['I'] = PlainBlock::kI;
  kinds['J'] = PlainBlock::kJ;
  kinds['F'] = PlainBlock::kF;
  kinds['G'] = kPlainG;
  kinds[' '] = kPlainBlank;
  return kinds;
}
constexpr std::array<uint8_t, 256> kPlainKinds = MakePlainKinds();

}  // namespace

bool ReadPlainBlock(std::string_view line, PlainBlock& block) {
  if (line.size() > kMaxPlainLine) return false;
  char padded[kMaxPlainLine + kPlainPadding] = {};
  std::memcpy(padded, line.data(), line.size());
  return ReadPaddedPlainBlock(std::string_view(padded, line.size()), block);
}

bool ReadPaddedPlainBlock(std::string_view line, PlainBlock& block) {
  if (line.size() > kMaxPlainLine) return false;
  // NOTE: the byte after the line is no digit, blank, point or sign, so every
  // scan below stops at it; the eight-byte reads that start at or before it
  // stay in the padding.
  const char* p = line.data();
  const char* const stop = p + line.size();
  int motion = -1;
  unsigned words = 0;
  while (*p == ' ') ++p;
  // The usual G0..G3 at the start taken at once; any other G word is read as
  // a number below.
  if (p[0] == 'G' && static_cast<unsigned char>(p[1] - '0') <= 3 && p[2] != '.' &&
      static_cast<unsigned char>(p[2] - '0') > 9) {
    motion = p[1] - '0';
    for (p += 2; *p == ' ';) ++p;
  }
  while (p < stop) {
    const unsigned kind = kPlainKinds[static_cast<unsigned char>(*p)];
    if (kind > kPlainG) return false;  // a blank or a digit out of place, or any other byte
    const bool negative = p[1] == '-';
    const char* q = p + 1 + negative;
    uint64_t bytes = DigitBytes(q);
    const int whole = LeadingDigits(bytes);
    int count = whole;
    const bool point = q[whole] == '.';
    if (point && whole < 8) {
      // The digits after the point moved down over it, so that all are read at once.
      const uint64_t below = (uint64_t{1} << (8 * whole)) - 1;
      bytes = (bytes & below) | (DigitBytes(q + 1) & ~below);
      count = LeadingDigits(bytes);
    }
    p = q + count + point;
    const int decimals = count - whole;
    // NOTE: GRBL keeps eight digits of a number, the router side more; up to
    // eight both read the same digits. Fewer than eight end at a byte that is
    // no digit.
    if (count == 0 || decimals > 6 || (count == 8 && static_cast<unsigned char>(*p - '0') <= 9)) {
      return false;
    }
    const uint32_t digits = DigitsValue(bytes, count);
    while (*p == ' ') ++p;
    if (kind == kPlainG) {
      if (motion >= 0 || negative || decimals != 0 || digits > 3) return false;
      motion = static_cast<int>(digits);
      continue;
    }
    const unsigned bit = 1u << kind;
    if (words & bit) return false;
    words |= bit;
    Decimal& number = block.value[kind];
    number.digits = digits;
    number.decimals = static_cast<uint8_t>(decimals);
    number.negative = negative;
  }
  block.motion = static_cast<int8_t>(motion);
  block.words = static_cast<uint8_t>(words);
  return true;
}

}  // namespace tolvane
