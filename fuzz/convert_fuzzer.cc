// Converts arbitrary bytes as a whole file and checks what must hold for any
// input: a good run ends with the trailer and has only CR LF line ends, the
// result does not depend on how the reads are split, and an injected read or
// write fault is reported, never passed off as a good run.
//
// Input: byte 0 picks the read size, byte 1 holds option and fault bits, byte
// 2 places the fault, byte 3 picks the block size; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/check/check.h"
#include "engine/check/line_check.h"
#include "engine/job/convert.h"
#include "engine/safe/grbl_safe.h"
#include "engine/base/settings.h"
#include "engine/text/text_io.h"
#include "fuzz/fuzz_support.h"

namespace {

using tolvane::ConvertStatus;
using tolvane::fuzz::MemorySource;
using tolvane::fuzz::Require;
using tolvane::fuzz::StringSink;

constexpr std::size_t kHeader = 4;
// NOTE: blocks far smaller than the program's own, so that lines and line ends
// straddle them often (and sanitizer runs stay fast).
constexpr std::size_t kWholeBlock = 4096;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The last line of `file` as a text-mode reader sees it: the input ends at the
// first Ctrl-Z, and any run of CR and LF ends a line.
std::string LastLine(std::string_view file) {
  file = file.substr(0, file.find('\x1a'));
  while (!file.empty() && IsLineEnd(file.back())) file.remove_suffix(1);
  std::size_t cut = file.find_last_of("\r\n");
  return std::string(cut == std::string_view::npos ? file : file.substr(cut + 1));
}

// The end every good output has: the last line unchanged and "M5" after it,
// or "M5" (and "M9" unless M words are removed) before a last line with "M30".
std::string Trailer(const std::string& last, const tolvane::ConversionSettings& settings) {
  if (last.find("M30") != std::string::npos) {
    return std::string(settings.RemoveM8 ? "M5\r\n" : "M5\r\nM9\r\n") + last + "\r\n";
  }
  return last + "\r\nM5\r\n";
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Hands a conversion to a LineCheck on this thread and to an OutputCheck
// whose workers check chunks of a few lines ahead of their turn.
class AheadAndDirect : public tolvane::LineObserver {
 public:
  explicit AheadAndDirect(const tolvane::ConversionSettings& settings)
      : direct(settings), ahead(settings, 64, nullptr, 2) {}
  void OnLine(std::string_view input, std::string_view written) override {
    // NOTE: an empty line may come with no data at all; LineCheck's words
    // reader hands its data to memchr, which must not be given null even for
    // no bytes. OutputCheck hands it its own copy.
    if (input.data() == nullptr) input = std::string_view("", 0);
    direct.OnLine(input, written);
    ahead.OnLine(input, written);
  }
  void OnUnchangedLine(std::string_view input) override {
    direct.OnUnchangedLine(input);
    ahead.OnUnchangedLine(input);
  }
  void OnUnchangedLines(std::string_view text) override {
    direct.OnUnchangedLines(text);
    ahead.OnUnchangedLines(text);
  }
  void OnStockTop(const tolvane::StockTop& top) override {
    direct.OnStockTop(top);
    ahead.OnStockTop(top);
  }
  bool TakesParts() const override { return true; }
  void OnPartialOutput(std::string_view written) override {
    direct.OnPartialOutput(written);
    ahead.OnPartialOutput(written);
  }

  tolvane::LineCheck direct;
  tolvane::OutputCheck ahead;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::size_t chunk = std::size_t{data[0]} + 1;
  const uint8_t bits = data[1];
  const uint8_t place = data[2];
  const std::size_t block = std::size_t{data[3]} + 1;
  const std::string_view file(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);

  tolvane::ConversionSettings settings;
  settings.OpenOut = 0;
  settings.RemoveM8 = bits & 1;
  settings.Wrap = (bits >> 1) & 1;
  settings.InsertG4 = (bits >> 2) & 1;
  settings.LineCount = 3;
  settings.ReplaceF = (bits >> 3) & 1;
  settings.RemoveZ = (bits >> 6) & 1;

  StringSink whole_sink;
  MemorySource whole(file, file.size() + 1);
  const tolvane::StreamResult good =
      tolvane::ConvertStream(whole, whole_sink, settings, kWholeBlock);
  if (file.size() > tolvane::LineReader::kMaxLineLength) {
    if (good.status == ConvertStatus::kLineTooLong) return 0;
  }
  Require(good.status == ConvertStatus::kDone, "a readable file did not convert");
  const std::string& out = whole_sink.bytes;
  Require(tolvane::fuzz::OnlyCrLfLineEnds(out), "output has a lone CR or LF");

  // NOTE: an input that starts with a line end may either end at that empty
  // first line (as the router-era tool did) or skip it; both keep the trailer.
  const bool leading_end = !file.empty() && IsLineEnd(file[0]);
  Require(EndsWith(out, Trailer(LastLine(file), settings)) ||
              (leading_end && EndsWith(out, Trailer("", settings))),
          "output does not end with the trailer");

  // The split run is watched by the check of the output, which must not change
  // a byte of it.
  StringSink split_sink;
  MemorySource split(file, chunk);
  tolvane::OutputCheck check(settings);
  const tolvane::StreamResult again =
      tolvane::ConvertStream(split, split_sink, settings, block, &check);
  for (const std::string& line : check.Report()) {
    Require(line.rfind("Check: ", 0) == 0 && line.find_first_of("\r\n") == std::string::npos,
            "a check line that is not one log line");
  }
  Require(again.status == ConvertStatus::kDone, "small reads and blocks changed the status");
  Require(split_sink.bytes == out, "small reads and blocks changed the output");
  Require(again.state.MinX == good.state.MinX && again.state.MinY == good.state.MinY &&
              again.state.MaxX == good.state.MaxX && again.state.MaxY == good.state.MaxY &&
              again.state.PauseCount == good.state.PauseCount,
          "small reads and blocks changed the bounds or the dwells");

  if (bits & 0x80) {
    // The GRBL-safe conversion of the same file, checked as it is written,
    // with depth as power and one pass per path (which read it twice) or not.
    tolvane::ConversionSettings safe = settings;
    safe.GrblSafe = 1;
    safe.PowerByDepth = (bits >> 4) & 1;
    safe.Once = (bits >> 5) & 1;
    StringSink sink;
    MemorySource source(file, chunk);
    tolvane::OutputCheck safe_check(safe);
    const tolvane::StreamResult r =
        tolvane::ConvertGrblSafe(source, sink, safe, &safe_check, block);
    Require(r.status == ConvertStatus::kDone || r.status == ConvertStatus::kRefused ||
                r.status == ConvertStatus::kLineTooLong,
            "GRBL-safe conversion gave a wrong status");
    if (r.status == ConvertStatus::kDone) {
      Require(tolvane::fuzz::OnlyCrLfLineEnds(sink.bytes), "GRBL-safe output has a lone CR or LF");
      Require(EndsWith(sink.bytes, "M5\r\n") || EndsWith(sink.bytes, "M30\r\n") ||
                  EndsWith(sink.bytes, "M9\r\n"),
              "GRBL-safe output does not end with the laser off");
    }
    safe_check.Report();
  }
  {
    // Whatever its workers predict, the check reports what LineCheck does.
    tolvane::ConversionSettings checked = settings;
    checked.GrblSafe = (bits >> 6) & 1;
    StringSink sink;
    MemorySource source(file, chunk);
    AheadAndDirect both(checked);
    const tolvane::StreamResult r =
        checked.GrblSafe ? tolvane::ConvertGrblSafe(source, sink, checked, &both, block)
                         : tolvane::ConvertStream(source, sink, checked, block, &both);
    if (r.status == ConvertStatus::kDone) {
      Require(both.ahead.Report() == both.direct.Report(),
              "the check ahead of its turn reported otherwise");
      Require(both.ahead.JobLine() == both.direct.JobLine(),
              "the check ahead of its turn gave another job line");
    }
  }
  if (bits & 0x10) {
    // A read that fails somewhere in the file, or instead of the end.
    const std::size_t at = file.size() * place / 255;
    StringSink sink;
    MemorySource failing(file, chunk, at);
    const tolvane::StreamResult r = tolvane::ConvertStream(failing, sink, settings, block);
    const bool read_to_end = file.find('\x1a') == std::string_view::npos && !leading_end;
    if (read_to_end) Require(r.status == ConvertStatus::kReadError, "read fault not reported");
    if (r.status == ConvertStatus::kDone)
      Require(sink.bytes == out, "read fault changed a good run");
    Require(r.status == ConvertStatus::kDone || r.status == ConvertStatus::kReadError,
            "read fault gave a wrong status");
  }
  if (bits & 0x20) {
    const std::size_t at = out.size() * place / 256;
    StringSink sink(at);
    MemorySource source(file, chunk);
    const tolvane::StreamResult r = tolvane::ConvertStream(source, sink, settings, block);
    Require(r.status == ConvertStatus::kWriteError, "write fault not reported");
  }
  return 0;
}
