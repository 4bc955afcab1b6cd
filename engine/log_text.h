// The log of one batch, as the window shows it.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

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
