// Byte sources and sinks over strings, and line-end helpers, for the engine tests.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/byte_streams.h"

namespace tolvane::testing {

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
