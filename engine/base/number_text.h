// Numbers as a conversion writes them: fixed notation with the C locale's
// point, whatever the user's locale.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

namespace tolvane {

// Appends `value` in fixed notation with `decimals` digits after the point;
// with `trim`, trailing zeros and then a bare point are dropped ("48.500"
// becomes "48.5", "2.000" becomes "2").
inline void AppendFixed(std::string& out, double value, int decimals, bool trim = false) {
  // NOTE: room for any double in fixed notation (up to 309 digits before the
  // point): a wild file's number is written, not a failed conversion.
  char buf[320];
  char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals).ptr;
  if (trim && decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  out.append(buf, end);
}

inline std::string FixedText(double value, int decimals, bool trim = false) {
  std::string text;
  AppendFixed(text, value, decimals, trim);
  return text;
}

// `value` in decimal.
inline std::string WholeText(std::size_t value) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace tolvane
