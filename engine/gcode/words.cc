#include "engine/gcode/words.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "engine/base/ascii.h"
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

// ReadNumber for the commonest numbers: a sign, at most fifteen digits with
// one point among them, and blanks after them that do not carry the number
// on. Any other is read by ReadNumber.
NumberRead ReadPlainNumber(std::string_view line, std::size_t& i, double& value) {
  const char* const begin = line.data();
  const char* const stop = begin + line.size();
  const char* p = begin + i;
  while (p != stop && IsSpace(*p)) ++p;
  bool negative = false;
  if (p != stop && (*p == '-' || *p == '+')) negative = *p++ == '-';
  uint64_t digits = 0;
  const char* const first = p;
  while (p != stop && static_cast<unsigned char>(*p - '0') <= 9) {
    digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
  }
  const auto whole = p - first;
  std::ptrdiff_t decimals = 0;
  const bool point = p != stop && *p == '.';
  if (point) {
    const char* const after = ++p;
    while (p != stop && static_cast<unsigned char>(*p - '0') <= 9) {
      digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    }
    decimals = p - after;
  }
  if (whole + decimals == 0 || whole + decimals > 15) return ReadNumber(line, i, value);
  // A blank may carry the number on; what the blanks end at must not.
  const char* end = p;
  while (end != stop && IsSpace(*end)) ++end;
  if (end != p && end != stop &&
      (static_cast<unsigned char>(*end - '0') <= 9 || (*end == '.' && !point))) {
    return ReadNumber(line, i, value);
  }
  i = static_cast<std::size_t>(end - begin);
  value = ScaledValue(static_cast<double>(digits), static_cast<int>(decimals), negative);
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

void ParseBlock(std::string_view line, Block& block) {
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
    const NumberRead read = ReadPlainNumber(line, i, word.value);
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
