// Byte sources and sinks over strings, and line-end helpers, for the engine tests.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "engine/text_io.h"

namespace tolvane::testing {

// Collects everything written into `bytes`.
class StringSink : public ByteSink {
 public:
  bool Write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }
  std::string bytes;
};

// Hands out `data` at most `chunk` bytes per Read.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t chunk = 1 << 20)
      : data_(std::move(data)), chunk_(chunk) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min({size, chunk_, data_.size() - pos_});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// `text` with every "\n" as CR LF: what the output file holds for it.
inline std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tolvane::testing
