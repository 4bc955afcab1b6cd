// Helpers shared by the libFuzzer targets: in-memory byte sources and sinks
// with faults to inject, settings taken from raw bytes, and a check that stops
// the run with a message (libFuzzer then saves the input as a crash).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/settings.h"
#include "engine/text_io.h"

namespace tolvane::fuzz {

// Stops the run with `what` on stderr when `ok` is false.
inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Hands out `data` in pieces of at most `chunk` bytes; fails (-1) once
// `fail_after` bytes are out, when that is set.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string_view data, std::size_t chunk,
               std::optional<std::size_t> fail_after = std::nullopt)
      : data_(data), chunk_(std::max<std::size_t>(chunk, 1)), fail_after_(fail_after) {}

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    if (fail_after_ && pos_ >= *fail_after_) return -1;
    std::size_t n = std::min({size, chunk_, data_.size() - pos_});
    if (fail_after_) n = std::min(n, *fail_after_ - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::optional<std::size_t> fail_after_;
  std::size_t pos_ = 0;
};

// Collects what is written; refuses a write that would take it past
// `fail_after` bytes, when that is set.
class StringSink : public ByteSink {
 public:
  explicit StringSink(std::optional<std::size_t> fail_after = std::nullopt)
      : fail_after_(fail_after) {}

  bool Write(const char* data, std::size_t size) override {
    if (fail_after_ && text.size() + size > *fail_after_) return false;
    text.append(data, size);
    return true;
  }

  std::string text;

 private:
  std::optional<std::size_t> fail_after_;
};

// The number of input bytes SettingsFromBytes consumes: one little-endian
// DWORD per option.
inline constexpr std::size_t kSettingBytes = 4 * kSettingCount;

// Sets every option from `bytes` (at least kSettingBytes long), the way the
// store hands over DWORDs: any 32-bit value, in or out of the window's range.
inline ConversionSettings SettingsFromBytes(const uint8_t* bytes) {
  ConversionSettings settings;
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const uint8_t* b = bytes + 4 * i;
    uint32_t value =
        uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    SetSetting(settings, i, value);
  }
  return settings;
}

// True when every CR in `text` is followed by LF and every LF preceded by CR.
inline bool OnlyCrLfLineEnds(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace tolvane::fuzz
