// How a conversion of a whole stream ended, whichever conversion it was.
#pragma once

#include <cstddef>
#include <string>

#include "engine/base/run_state.h"

namespace tolvane {

// How a conversion of a whole stream ended.
enum class ConvertStatus {
  kDone,
  kLineTooLong,  // a line longer than LineReader::kMaxLineLength
  kReadError,
  kWriteError,
  kRefused,  // the GRBL-safe conversion cannot write a job that does what the file does
};

struct StreamResult {
  ConvertStatus status = ConvertStatus::kDone;
  RunState state;               // as the last line left it
  std::size_t line_number = 0;  // the line being read when the conversion stopped
  std::string refusal;          // why, for kRefused
};

// The read block and write buffer size of a conversion.
inline constexpr std::size_t kBlockSize = 256 * 1024;

}  // namespace tolvane
