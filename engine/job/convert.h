// Converting one router file into one laser file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/base/line_observer.h"
#include "engine/base/log_text.h"
#include "engine/rules/rewrite.h"
#include "engine/base/settings.h"
#include "engine/text/text_io.h"

namespace tolvane {

// Longest path, and longest piece of a path (directory, name, extension),
// that the tool takes, on every platform, so that a job behaves the same
// wherever it is converted.
inline constexpr std::size_t kMaxPath = 260;
inline constexpr std::size_t kMaxPathPiece = 255;

// The length of `text` as Windows counts it: UTF-16 code units of its UTF-8
// (a character outside the Basic Multilingual Plane counts two); a byte that
// is not part of valid UTF-8 counts one, as in a single-byte code page.
std::size_t Utf16Length(std::string_view text);

// The log line for a path longer than kMaxPath.
std::string PathTooLongError(const std::string& path);

// What a finished conversion asks of the window around it.
class ConversionHost {
 public:
  virtual ~ConversionHost() = default;
  // Opens `path` with the desktop's default program for it, without running
  // anything through a shell and without activating the new window.
  virtual void OpenWithDesktop(const std::string& path) = 0;
  // Starts the 500 ms timer after which the window raises itself once.
  virtual void StartRaiseTimer() = 0;
};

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

// Converts the file at `inputPath` into `outputPath` and appends the summary,
// or an "ERROR: " message, to `log` (no line end). On success with OpenOut set,
// asks `host` to open the output and start its raise timer. A failed run
// leaves no output behind and never disturbs an earlier output at outputPath.
// Returns true when the output was written.
bool ConvertFile(const std::string& inputPath, const std::string& outputPath,
                 const ConversionSettings& settings, LogText& log, ConversionHost& host,
                 FileSystem& files);

}  // namespace tolvane
