#include "engine/rules/convert_stream.h"

#include <charconv>

#include "engine/base/number_text.h"
#include "engine/rules/rewrite.h"

namespace tolvane {
namespace {

// Appends `value` as "%f" prints it in the C locale: fixed, six decimals.
void AppendFixed6(std::string& out, float value) { AppendFixed(out, value, 6); }

// Writes the end of the program around the last line of the input.
// NOTE: the last line is written as read, untrimmed; an "M30" in it gets the
// laser (M5) and coolant (M9) switched off ahead of it, since GRBL ends the
// program at M30.
void WriteTrailer(std::string_view last, const ConversionSettings& settings, RunState& state,
                  TextWriter& output) {
  if (last.find("M30") != std::string_view::npos) {
    CloseOpenArming("M5", state, output);
    output.Write(settings.RemoveM8 ? "M5\n" : "M5\nM9\n");
    output.Write(last);
    output.Write("\n");
  } else {
    CloseOpenArming(last, state, output);
    output.Write(last);
    output.Write("\nM5\n");
  }
}

}  // namespace

StreamResult ConvertStream(ByteSource& input, ByteSink& output, const ConversionSettings& settings,
                           std::size_t blockSize, LineObserver* observer) {
  StreamResult result;
  LineReader reader(input, blockSize);
  TextWriter writer(output, blockSize);
  std::string_view line;  // as read: the observer sees it so
  std::string rewritten;
  rewritten.reserve(256);
  DeferredCoordinate deferred;
  auto stopped = [&](ConvertStatus status) {
    result.status = status;
    result.line_number = reader.line_number();
    deferred.Settle(result.state);
    return result;
  };
  for (;;) {
    // NOTE: most lines of a job are taken in runs where they lie in the read
    // block; the line-by-line path below takes the rest, and a line it takes
    // may end a run or the block.
    std::size_t lines = 0;
    const std::size_t taken =
        RewriteQuietRun(reader.Ahead(), settings, result.state, writer, deferred, observer, lines);
    reader.Skip(taken, lines);
    if (writer.failed()) return stopped(ConvertStatus::kWriteError);

    LineReader::Status status = reader.ReadLine(line);
    if (status == LineReader::Status::kTooLong) return stopped(ConvertStatus::kLineTooLong);
    if (status == LineReader::Status::kReadError) return stopped(ConvertStatus::kReadError);
    if (status == LineReader::Status::kLastLine) break;
    if (observer) writer.Mark();
    // NOTE: an empty line only comes first (the input starts with a line
    // end); it holds nothing to rewrite, and the rest of the file still counts.
    if (!line.empty()) {
      deferred.Settle(result.state);
      rewritten.assign(line.data(), line.size());
      RewriteLine(rewritten, settings, result.state, writer);
    }
    if (observer) observer->OnLine(line, writer.MarkedText());
    if (writer.failed()) return stopped(ConvertStatus::kWriteError);
  }
  result.line_number = reader.line_number();
  deferred.Settle(result.state);
  if (observer) writer.Mark();
  WriteTrailer(line, settings, result.state, writer);
  if (observer) observer->OnLine(line, writer.MarkedText());
  if (!writer.Flush()) result.status = ConvertStatus::kWriteError;
  return result;
}

std::string FormatSummary(const ConversionSettings& settings, const RunState& state) {
  std::string text = "Min X = ";
  AppendFixed6(text, state.MinX);
  text += ", Y = ";
  AppendFixed6(text, state.MinY);
  text += ", Max X = ";
  AppendFixed6(text, state.MaxX);
  text += ", Y = ";
  AppendFixed6(text, state.MaxY);
  if (settings.InsertG4) {
    char buf[16];
    auto result = std::to_chars(buf, buf + sizeof buf, state.PauseCount);
    text += ", G4 pauses = ";
    text.append(buf, result.ptr);
    text += ". Done.";
  } else {
    text += ", Done.";
  }
  return text;
}

}  // namespace tolvane
