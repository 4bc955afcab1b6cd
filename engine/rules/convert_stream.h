// The default conversion of a whole stream, and the summary of its run.
#pragma once

#include <cstddef>
#include <string>

#include "engine/base/line_observer.h"
#include "engine/base/run_state.h"
#include "engine/base/settings.h"
#include "engine/base/stream_result.h"
#include "engine/text/text_io.h"

namespace tolvane {

// Converts all of `input` into `output`: every line but the last through
// RewriteLine, then the trailer (the last line unchanged, with "M5" after it,
// or "M5" and "M9" before it when it holds "M30"). An empty line writes
// nothing. Output is flushed before returning; on any status but kDone what
// reached `output` must be thrown away. `blockSize` sizes the read block and
// the write buffer; the result does not depend on it. An `observer` sees every
// input line with what was written for it.
StreamResult ConvertStream(ByteSource& input, ByteSink& output, const ConversionSettings& settings,
                           std::size_t blockSize = kBlockSize, LineObserver* observer = nullptr);

// The one-line summary of a good run, e.g. "Min X = 20.000000, Y = 10.000000,
// Max X = 20.000000, Y = 20.000000, Done.", printed the same under any locale.
std::string FormatSummary(const ConversionSettings& settings, const RunState& state);

}  // namespace tolvane
