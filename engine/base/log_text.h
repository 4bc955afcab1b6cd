// The log of one batch, as the window shows it.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// `name` as the log shows it: every control character written as an escape
// ("\n", "\r", "\t", "\x1b", ...), so that a file name can never start a line
// of its own that looks like an "ERROR: " or "Done." line. Other bytes,
// backslashes included (they separate Windows folders), stay as they are.
inline std::string LogName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown;
}

// A growing text with CR LF line ends (it is shown in a multi-line edit box).
// Emptied at the start of each batch, then only appended to.
class LogText {
 public:
  void Clear() { text_.clear(); }
  void Append(std::string_view text) { text_.append(text); }
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace tolvane
