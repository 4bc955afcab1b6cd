// Feeds lines through the line rewriter under arbitrary options: the first
// bytes become a DWORD per option, the rest is split into lines as the reader
// would hand them over (no CR or LF inside a line).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/rules/rewrite.h"
#include "engine/base/settings.h"
#include "engine/text/text_io.h"
#include "fuzz/fuzz_support.h"

namespace {

using tolvane::fuzz::Require;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// NOTE: the bounds move together (each cutting coordinate lowers the minimum
// and raises the maximum), so once touched the minimum can never pass the
// maximum.
void CheckBounds(float min, float max) {
  Require(!std::isnan(min) && !std::isnan(max), "bound is NaN");
  Require((min == 1e10f && max == -1e10f) || min <= max, "minimum above maximum");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < tolvane::fuzz::kSettingBytes) return 0;
  const tolvane::ConversionSettings settings = tolvane::fuzz::SettingsFromBytes(data);
  std::string_view text(reinterpret_cast<const char*>(data) + tolvane::fuzz::kSettingBytes,
                        size - tolvane::fuzz::kSettingBytes);

  tolvane::fuzz::StringSink sink;
  // A small buffer, so that hand-overs to the sink happen mid-file too.
  tolvane::TextWriter writer(sink, 64);
  tolvane::RunState state;
  // Everything written so far, as CR LF, fits in this: inserted blocks are a
  // few short lines per input line; anything beyond is runaway output.
  std::size_t budget = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    const std::size_t length = line.size();

    budget += 2 * (length + 256);
    tolvane::RewriteLine(line, settings, state, writer);

    Require(line.size() <= length + 16, "rewritten line grew by more than one F word");
    Require(line.empty() || (!IsBlank(line.front()) && !IsBlank(line.back())),
            "rewritten line is not trimmed");
    Require(sink.bytes.size() <= budget, "a line wrote far more than its blocks");
    CheckBounds(state.MinX, state.MaxX);
    CheckBounds(state.MinY, state.MaxY);
    Require(state.PauseCount >= 0 && state.BlockCount >= 0, "negative block or pause count");
    Require(!std::isnan(state.Coordinate), "coordinate is NaN");
    start = text.find_first_not_of("\r\n", end);
    if (start == std::string_view::npos) break;
  }
  Require(writer.Flush(), "flush to a memory sink failed");
  Require(sink.bytes.size() <= budget, "the lines wrote far more than their blocks");
  Require(tolvane::fuzz::OnlyCrLfLineEnds(sink.bytes), "output has a lone CR or LF");
  return 0;
}
