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

#include "engine/base/settings.h"
#include "engine/text/text_io.h"
#include "tests/support/byte_streams.h"

namespace tolvane::fuzz {

// Stops the run with `what` on stderr when `ok` is false.
inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Stops the run when `got` and `want` differ, showing `what`, the first
// differing byte and the lines around it on both sides.
inline void RequireSameBytes(std::string_view got, std::string_view want, const char* what) {
  if (got == want) return;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  std::size_t from = want.substr(0, at).rfind('\n');
  from = from == std::string_view::npos ? 0 : from + 1;
  from = std::max(from, at > 160 ? at - 160 : 0);  // a long line is shown in part
  auto show = [&](std::string_view text) {
    std::string shown;
    for (char c : text.substr(std::min(from, text.size()), at - from + 80)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7f) {
        shown += c;
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        shown += escaped;
      }
    }
    return shown;
  };
  std::fprintf(stderr, "fuzz check failed: %s: first difference at byte %zu of %zu/%zu\n", what, at,
               got.size(), want.size());
  std::fprintf(stderr, "  got:  %s\n  want: %s\n", show(got).c_str(), show(want).c_str());
  std::abort();
}

// In-memory streams with faults, shared with the tests.
using MemorySource = testing::StringSource;
using testing::StringSink;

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
