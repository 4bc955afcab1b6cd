#include "engine/gcode/words.h"

#include <cstddef>
#include <cstdint>

#include "engine/base/ascii.h"

namespace tolvane {
namespace {

// The value of digits `significand` with `decimals` of them after the point.
double ScaledValue(double significand, int decimals, bool negative) {
  // Powers of ten up to 1e22 are exact doubles, as are the products of tens
  // that reach them.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double scale = 1.0;
  if (decimals < 23) {
    scale = kPowers[decimals];
  } else {
    for (int d = 0; d < decimals; ++d) scale *= 10.0;
  }
  return (negative ? -significand : significand) / scale;
}

// Reads a number at `i` of `line`: optional sign, digits with one optional
// point, blanks between them skipped. Moves `i` past it.
bool ReadWordNumber(std::string_view line, std::size_t& i, double& value) {
  std::size_t at = i;
  while (at < line.size() && IsSpace(line[at])) ++at;
  bool negative = false;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
    negative = line[at] == '-';
    ++at;
  }
  const std::size_t first = at;
  // NOTE: the digits are summed as an integer, which is what summing them in
  // a double gives while the sum is exact there (up to 15 digits); a longer
  // number is summed again digit by digit in a double.
  constexpr int kExactDigits = 15;
  uint64_t whole = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  for (;;) {
    while (at < line.size() && static_cast<unsigned char>(line[at] - '0') <= 9) {
      whole = whole * 10 + static_cast<uint64_t>(line[at] - '0');
      ++digits;
      decimals += point;
      ++at;
    }
    if (at == line.size()) break;
    if (line[at] == '.' && !point) {
      point = true;
    } else if (!IsSpace(line[at])) {
      break;
    }
    ++at;
  }
  if (digits == 0) return false;
  double significand = static_cast<double>(whole);
  if (digits > kExactDigits) {
    significand = 0.0;
    for (std::size_t k = first; k < at; ++k) {
      if (line[k] >= '0' && line[k] <= '9') significand = significand * 10.0 + (line[k] - '0');
    }
  }
  value = ScaledValue(significand, decimals, negative);
  i = at;
  return true;
}

}  // namespace

void ParseBlock(std::string_view line, Block& block) {
  block.words.clear();
  block.o_keyword.clear();
  block.dollar = false;
  block.percent = false;
  std::size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i < line.size() && line[i] == '$') {
    block.dollar = true;
    return;
  }
  while (i < line.size()) {
    const char c = line[i];
    if (c == '(') {
      const std::size_t close = line.find(')', i);
      i = close == std::string_view::npos ? line.size() : close + 1;
      continue;
    }
    if (c == ';') break;
    if (c == '%') block.percent = true;
    const char letter = AsciiUpper(c);
    ++i;
    if (letter < 'A' || letter > 'Z') continue;
    Word word;
    word.letter = letter;
    word.has_value = ReadWordNumber(line, i, word.value);
    block.words.push_back(word);
    if (letter == 'O') {
      while (i < line.size() && IsSpace(line[i])) ++i;
      while (i < line.size() && AsciiUpper(line[i]) >= 'A' && AsciiUpper(line[i]) <= 'Z') {
        block.o_keyword += static_cast<char>(AsciiUpper(line[i]) - 'A' + 'a');
        ++i;
      }
      return;
    }
  }
}

double WordValue(const Decimal& number) {
  return ScaledValue(static_cast<double>(number.digits), number.decimals, number.negative);
}

}  // namespace tolvane
