// Converts the same file with the engine and with the plain model of its rules
// (tests/rules/reference_convert.h) and stops at the first difference: a byte
// of the output, the summary or any field of the end state, or the status.
// The engine reads and writes in blocks of a size the input picks, from a
// source that hands out a size the input picks, so that lines, line ends and
// runs of unchanged lines fall across blocks; when asked, an observer watches
// the run and must see every line as read and every byte as written.
//
// Input: the first kHeader bytes, then the file.
//   0  bits 0-5: ReplaceF, InsertG4, ForceG4, RemoveM8, Wrap, Divide10;
//      bits 6-7: RemoveZ 1, 0, 2, -1
//   1  bits 0-2: LaserOn 0..4 (5..7: -1); bits 3-4: LaserMd 0, 1, -1, 2;
//      bits 5-6: Metric 0, 1, -1, 2; bit 7: watch the run with an observer
//   2  bits 0-3: LineCount from kLineCounts; bits 4-7: Seconds from kSeconds
//   3  FeedRate, low byte
//   4  FeedRate, high byte (0xFF: FeedRate near 2^32, from 0xFFFFFF00 up)
//   5  LaserFO (0xF8 and up: from kWideAmounts)
//   6  bits 0-3: read size from kReadSizes; bits 4-7: block size from kBlockSizes
//   7  bits 0-3: how many more times the picked line stands, from kRepeats
//   8  the picked line: the first line that starts at or after this much of
//      the file, in 256ths
// NOTE: lines near the reader's limit (a megabyte) are left to the reader's
// tests: one such input costs as much as a thousand ordinary ones.
// Check and GrblSafe stay off: the model knows only the conversion itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/job/convert.h"
#include "engine/base/line_observer.h"
#include "engine/rules/rewrite.h"
#include "engine/base/settings.h"
#include "engine/text/text_io.h"
#include "fuzz/fuzz_support.h"
#include "tests/rules/reference_convert.h"

namespace {

using tolvane::ConversionSettings;
using tolvane::ConvertStatus;
using tolvane::RunState;
using tolvane::fuzz::Require;
using tolvane::fuzz::RequireSameBytes;

constexpr std::size_t kHeader = 9;

// NOTE: small counts and waits first, so that dwells fall inside the few
// hundred blocks a fuzz input writes; the wide values are the edges of the
// 32-bit options.
constexpr uint32_t kLineCounts[16] = {0, 1,  2,  3,   4,    5,          6,          7,
                                      8, 11, 16, 100, 5000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
constexpr uint32_t kSeconds[16] = {0,          1,          2,          3,      5,     9,
                                   10,         59,         120,        1000,   65535, 0x7FFFFFFF,
                                   0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 4294967};
constexpr uint32_t kWideAmounts[8] = {10000,      10001,      65535,   0x7FFFFFFF,
                                      0x80000000, 0xFFFFFFFF, 1000000, 0};
constexpr std::size_t kReadSizes[16] = {1,   2,   3,    5,    7,    16,    64,      100,
                                        255, 256, 1000, 4096, 8191, 65536, 1 << 20, SIZE_MAX};
// NOTE: no block of the program's own size: a fuzz input fits in 20 KiB
// already, and large blocks cost more to allocate than the conversion.
constexpr std::size_t kBlockSizes[16] = {1,   2,   3,   7,    8,    13,   64,   100,
                                         255, 256, 511, 1000, 4095, 4096, 8192, 16384};
constexpr std::size_t kRepeats[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 7, 31, 64, 255, 1000};
// The repeats stop at this many bytes, so that a long picked line stays cheap;
// runs still cross the 4096-byte blocks several times.
constexpr std::size_t kMaxRepeated = 12 * 1024;

ConversionSettings SettingsFromHeader(const uint8_t* h) {
  constexpr int32_t kTwoBitGroup[4] = {0, 1, -1, 2};
  constexpr int32_t kRemoveZ[4] = {1, 0, 2, -1};
  ConversionSettings s;
  s.ReplaceF = h[0] & 1;
  s.InsertG4 = (h[0] >> 1) & 1;
  s.ForceG4 = (h[0] >> 2) & 1;
  s.RemoveM8 = (h[0] >> 3) & 1;
  s.Wrap = (h[0] >> 4) & 1;
  s.Divide10 = (h[0] >> 5) & 1;
  s.RemoveZ = kRemoveZ[h[0] >> 6];
  s.LaserOn = (h[1] & 7) <= 4 ? h[1] & 7 : -1;
  s.LaserMd = kTwoBitGroup[(h[1] >> 3) & 3];
  s.Metric = kTwoBitGroup[(h[1] >> 5) & 3];
  s.LineCount = kLineCounts[h[2] & 15];
  s.Seconds = kSeconds[h[2] >> 4];
  s.FeedRate = h[4] == 0xFF ? 0xFFFFFF00u | h[3] : uint32_t{h[3]} | uint32_t{h[4]} << 8;
  s.LaserFO = h[5] < 0xF8 ? h[5] : kWideAmounts[h[5] - 0xF8];
  s.Check = 0;
  s.GrblSafe = 0;
  s.OpenOut = 0;
  return s;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The file the header asks for: `body` with the picked line (with its run of
// line ends) standing `repeats` more times after itself.
std::string Expand(std::string_view body, const uint8_t* h) {
  std::string file(body);
  std::size_t start = file.size() * h[8] / 256;
  while (start > 0 && start < file.size() && !IsLineEnd(file[start - 1])) ++start;
  while (start < file.size() && IsLineEnd(file[start])) ++start;
  const std::size_t end = std::min(file.find_first_of("\r\n", start), file.size());
  const std::size_t unit_end = std::min(file.find_first_not_of("\r\n", end), file.size());
  const std::size_t unit = unit_end - start;
  if (unit == 0) return file;
  const std::size_t repeats = std::min(kRepeats[h[7] & 15], kMaxRepeated / unit);
  std::string run;
  run.reserve(repeats * unit);
  for (std::size_t i = 0; i < repeats; ++i) run.append(file, start, unit);
  file.insert(unit_end, run);
  return file;
}

// Every field of a RunState, the numbers as their bits too, so that NaN and
// -0 count.
std::string Describe(const RunState& s) {
  auto bits = [](float value) {
    uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    char text[48];
    std::snprintf(text, sizeof text, "%g/%08x", static_cast<double>(value), b);
    return std::string(text);
  };
  char flags[200];
  std::snprintf(flags, sizeof flags,
                "FirstG0Pending %d PreamblePending %d FirstFeedPending %d LaserLit %d "
                "ModeWritten %d UnitsSeen %d CuttingMove %d ArmingOpen %d BlockCount %d "
                "PauseCount %d",
                s.FirstG0Pending, s.PreamblePending, s.FirstFeedPending, s.LaserLit, s.ModeWritten,
                s.UnitsSeen, s.CuttingMove, s.ArmingOpen, s.BlockCount, s.PauseCount);
  return std::string(flags) + " Coordinate " + bits(s.Coordinate) + " MinX " + bits(s.MinX) +
         " MinY " + bits(s.MinY) + " MaxX " + bits(s.MaxX) + " MaxY " + bits(s.MaxY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const ConversionSettings settings = SettingsFromHeader(data);
  const std::string file =
      Expand(std::string_view(reinterpret_cast<const char*>(data) + kHeader, size - kHeader), data);
  const std::size_t read_size = kReadSizes[data[6] & 15];
  const std::size_t block = kBlockSizes[data[6] >> 4];
  const bool watched = data[1] >> 7;

  const tolvane::testing::ReferenceResult want = tolvane::testing::ReferenceConvert(file, settings);

  tolvane::fuzz::MemorySource source(file, read_size);
  tolvane::fuzz::StringSink sink;
  tolvane::testing::RecordingObserver observer;
  const tolvane::StreamResult got =
      tolvane::ConvertStream(source, sink, settings, block, watched ? &observer : nullptr);

  if (want.too_long || got.status == ConvertStatus::kLineTooLong) {
    Require(want.too_long, "the engine found a line too long that the model takes");
    Require(got.status == ConvertStatus::kLineTooLong,
            "the engine took a line longer than the model takes");
    RequireSameBytes(Describe(got.state), Describe(want.state),
                     "the state at the long line differs");
    return 0;
  }
  Require(got.status == ConvertStatus::kDone, "the engine did not finish an in-memory file");
  RequireSameBytes(sink.bytes, want.output, "the output differs from the model's");
  RequireSameBytes(tolvane::FormatSummary(settings, got.state),
                   tolvane::FormatSummary(settings, want.state), "the summary differs");
  RequireSameBytes(Describe(got.state), Describe(want.state), "the end state differs");
  if (watched) {
    RequireSameBytes(observer.lines, tolvane::testing::LinesAsRead(file),
                     "the observer saw other lines");
    RequireSameBytes(observer.output, sink.bytes, "the observer saw other bytes");
  }
  return 0;
}
