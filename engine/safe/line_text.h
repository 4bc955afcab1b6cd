// The text of one output line as GRBL-safe builds it: words and numbers put
// into a fixed buffer, with no call for each piece.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/fixed_decimals.h"

namespace tolvane {

class LineText {
 public:
  // NOTE: a line holds at most a few words of a few bytes and five numbers,
  // each at most the 300-odd digits of the largest double; kRoom holds them
  // with room to spare, and 64 bytes past the text may always be read.
  static constexpr std::size_t kRoom = 4096;

  LineText& operator=(std::string_view text) {
    size_ = 0;
    return *this += text;
  }
  LineText& operator+=(std::string_view text) {
    std::memcpy(text_ + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  // Appends `value` with at most four decimals and no trailing zeros, as
  // AppendFixedDecimals writes it, with no "-0".
  void Number(double value) {
    if (std::fabs(value) < 5e-5) value = 0.0;
    if (char* end = WriteFixedDecimals(text_ + size_, value, 4, true)) {
      size_ = static_cast<std::size_t>(end - text_);
      return;
    }
    std::string big;
    AppendFixedDecimals(big, value, 4, true);
    *this += big;
  }

  const char* data() const { return text_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(text_, size_); }

 private:
  char text_[kRoom + 64] = {};
  std::size_t size_ = 0;
};

}  // namespace tolvane
