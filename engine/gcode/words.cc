#include "engine/gcode/words.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "engine/base/ascii.h"
#include "engine/base/digits.h"
#include "engine/gcode/expression.h"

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

// Longer than any number a CAM program writes; past it the digits are read
// as decimal text, so that hundreds of them still make the number they write.
constexpr int kSummedDigits = 300;

// The value of the digits between `first` and `at` of `text` (blanks and one
// point among them), correctly rounded; false when no double holds it.
bool LongNumberValue(std::string_view text, std::size_t first, std::size_t at, bool negative,
                     double& value) {
  std::string digits;
  for (std::size_t k = first; k < at; ++k) {
    if (!IsSpace(text[k])) digits += text[k];
  }
  double magnitude = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude,
                                            std::chars_format::fixed);
  const std::size_t point = digits.find('.');
  if (error == std::errc::result_out_of_range && point != std::string::npos &&
      digits.find_first_not_of('0') == point) {
    // Digits only after the point, so many zeros first that no double is that
    // small: as good as 0.
    value = 0.0;
    return true;
  }
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  if (!std::isfinite(magnitude)) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

NumberRead ReadNumber(std::string_view line, std::size_t& i, double& value) {
  std::size_t at = i;
  while (at < line.size() && IsSpace(line[at])) ++at;
  bool negative = false;
  bool sign = false;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
    negative = line[at] == '-';
    sign = true;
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
  if (digits == 0) {
    if (!sign && !point) return NumberRead::kNone;
    i = at;
    return NumberRead::kBad;
  }
  i = at;
  if (digits > kSummedDigits) {
    return LongNumberValue(line, first, at, negative, value) ? NumberRead::kNumber
                                                             : NumberRead::kBad;
  }
  double significand = static_cast<double>(whole);
  if (digits > kExactDigits) {
    significand = 0.0;
    for (std::size_t k = first; k < at; ++k) {
      if (line[k] >= '0' && line[k] <= '9') significand = significand * 10.0 + (line[k] - '0');
    }
  }
  value = ScaledValue(significand, decimals, negative);
  return NumberRead::kNumber;
}

bool KnownGCode(double value) {
  // NOTE: the commonest case first: a whole number is a code of a family.
  if (std::fabs(value) < 1e14 && static_cast<double>(static_cast<int64_t>(value)) == value) {
    return true;
  }
  const double tenths = value * 10.0;
  const long code = std::lround(tenths);
  if (std::fabs(tenths - static_cast<double>(code)) > 1e-6) return false;
  if (code % 10 == 0) return true;
  static constexpr long kDecimalCodes[] = {51,  52,  53,  171, 181, 191, 281, 301,
                                           331, 382, 383, 384, 385, 431, 432, 591,
                                           592, 593, 611, 901, 911, 921, 922, 923};
  for (const long known : kDecimalCodes) {
    if (code == known) return true;
  }
  return false;
}

namespace {

// The most bytes of a line ParseBlock copies to read it eight at a time.
constexpr std::size_t kPaddedLine = 248;

// ReadNumber for a `line` followed in memory by eight bytes of 0. The
// commonest numbers (a sign, fewer than eight digits before and after the
// point, blanks after them) are read eight bytes at a time; any other is read
// by ReadNumber.
NumberRead ReadPaddedNumber(std::string_view line, std::size_t& i, double& value) {
  const char* const begin = line.data();
  const char* p = begin + i;
  while (IsSpace(*p)) ++p;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  uint64_t bytes = DigitBytes(p);
  const int whole = LeadingDigits(bytes);
  if (whole == 0 || whole == 8) return ReadNumber(line, i, value);
  uint64_t digits = DigitsValue(bytes, whole);
  int decimals = 0;
  p += whole;
  const bool point = *p == '.';
  if (point) {
    bytes = DigitBytes(p + 1);
    decimals = LeadingDigits(bytes);
    if (decimals == 8) return ReadNumber(line, i, value);
    static constexpr uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    digits = digits * kTens[decimals] + DigitsValue(bytes, decimals);
    p += 1 + decimals;
  }
  // A blank may carry the number on; what the blanks end at must not.
  const char* end = p;
  while (IsSpace(*end)) ++end;
  if (end != p && (static_cast<unsigned char>(*end - '0') <= 9 || (*end == '.' && !point))) {
    return ReadNumber(line, i, value);
  }
  i = static_cast<std::size_t>(end - begin);
  value = ScaledValue(static_cast<double>(digits), decimals, negative);
  return NumberRead::kNumber;
}

// The text of a word that cannot be read, from its letter at `begin` to the
// end of what was taken for it and of any number-like bytes after it.
std::string BadWordText(std::string_view line, std::size_t begin, std::size_t end) {
  constexpr std::size_t kLongest = 24;
  while (end < line.size() && !IsSpace(line[end]) && line[end] != '(' && line[end] != ';' &&
         !(AsciiUpper(line[end]) >= 'A' && AsciiUpper(line[end]) <= 'Z')) {
    ++end;
  }
  while (end > begin + 1 && IsSpace(line[end - 1])) --end;
  std::string text(line.substr(begin, std::min(end - begin, kLongest)));
  if (end - begin > kLongest) text += "...";
  return text;
}

// True when the byte at `i` (blanks skipped) carries on a number that has
// ended: a decimal comma, a second point or sign.
bool NumberGoesOn(std::string_view line, std::size_t i) {
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i == line.size()) return false;
  const char c = line[i];
  return c == ',' || c == '.' || c == '+' || c == '-';
}

}  // namespace

void ParseBlock(std::string_view text, Block& block) {
  // The line copied where eight bytes of 0 follow it, for ReadPaddedNumber.
  char padded[kPaddedLine + 8];
  const bool copied = text.size() <= kPaddedLine;
  std::string_view line = text;
  if (copied) {
    std::memcpy(padded, text.data(), text.size());
    std::memset(padded + text.size(), 0, 8);
    line = std::string_view(padded, text.size());
  }
  block.words.clear();
  block.o_keyword.clear();
  block.dollar = false;
  block.percent = false;
  block.evaluate = false;
  block.bad.clear();
  std::size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i < line.size() && line[i] == '$') {
    block.dollar = true;
    block.evaluate = NeedsEvaluation(line);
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
    const char letter = AsciiUpper(c);
    ++i;
    if (letter < 'A' || letter > 'Z') {
      if (c == '%') block.percent = true;
      if (c == '#' || c == '[') block.evaluate = true;
      continue;
    }
    Word word;
    word.letter = letter;
    const std::size_t begin = i - 1;
    const NumberRead read =
        copied ? ReadPaddedNumber(line, i, word.value) : ReadNumber(line, i, word.value);
    word.has_value = read == NumberRead::kNumber;
    block.words.push_back(word);
    if (block.bad.empty() && letter != 'O' &&
        (!word.has_value || NumberGoesOn(line, i) || (letter == 'G' && !KnownGCode(word.value)) ||
         (letter == 'M' && word.value != std::round(word.value)))) {
      block.bad = BadWordText(line, begin, i);
    }
    if (letter == 'O') {
      while (i < line.size() && IsSpace(line[i])) ++i;
      while (i < line.size() && AsciiUpper(line[i]) >= 'A' && AsciiUpper(line[i]) <= 'Z') {
        block.o_keyword += static_cast<char>(AsciiUpper(line[i]) - 'A' + 'a');
        ++i;
      }
      if (NeedsEvaluation(line.substr(i))) block.evaluate = true;
      return;
    }
  }
}

double WordValue(const Decimal& number) {
  return ScaledValue(static_cast<double>(number.digits), number.decimals, number.negative);
}

}  // namespace tolvane
