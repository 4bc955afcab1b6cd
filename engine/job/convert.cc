#include "engine/job/convert.h"

#include "engine/check/check.h"
#include "engine/safe/grbl_safe.h"

#include <charconv>
#include <new>
#include <optional>
#include <vector>

namespace tolvane {
namespace {

// Appends `value` as "%f" prints it in the C locale: fixed, six decimals.
void AppendFixed6(std::string& out, float value) {
  char buf[64];
  auto result =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 6);
  out.append(buf, result.ptr);
}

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

std::string NumberText(std::size_t value) {
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

}  // namespace

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (!valid) length = 1;
    units += valid && length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

std::string PathTooLongError(const std::string& path) {
  return "ERROR: Path longer than " + NumberText(kMaxPath) + " characters: " + LogName(path);
}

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

bool ConvertFile(const std::string& inputPath, const std::string& outputPath,
                 const ConversionSettings& settings, LogText& log, ConversionHost& host,
                 FileSystem& files) {
  for (const std::string* path : {&inputPath, &outputPath}) {
    if (Utf16Length(*path) > kMaxPath) {
      log.Append(PathTooLongError(*path));
      return false;
    }
  }
  const std::string in = LogName(inputPath);
  const std::string out = LogName(outputPath);
  std::unique_ptr<ByteSource> input = files.OpenForReading(inputPath);
  if (!input) {
    log.Append("ERROR: Cannot open " + in + " file.");
    return false;
  }
  std::unique_ptr<OutputFile> output = files.CreateOutput(outputPath);
  if (!output) {
    log.Append("ERROR: Cannot create " + out + " file.");
    return false;
  }
  std::optional<OutputCheck> check;
  if (settings.Check) check.emplace(settings);
  LineObserver* observer = check ? &*check : nullptr;
  StreamResult result;
  std::vector<std::string> findings;
  try {
    result = settings.GrblSafe ? ConvertGrblSafe(*input, *output, settings, observer)
                               : ConvertStream(*input, *output, settings, kBlockSize, observer);
    // NOTE: asked for before the output is put in place: the check's threads
    // hand back running out of memory here, which must drop the output too.
    if (check && result.status == ConvertStatus::kDone) findings = check->Report();
  } catch (const std::bad_alloc&) {
    // NOTE: the output is dropped on the way out, so that no part of it is
    // left; the batch goes on with the next file, which may well fit.
    output.reset();
    log.Append("ERROR: Not enough memory to convert " + in + " file.");
    return false;
  }
  if (result.status == ConvertStatus::kDone && input->ChangedWhileRead()) {
    log.Append("ERROR: " + in + " changed while it was read.");
    return false;
  }
  switch (result.status) {
    case ConvertStatus::kDone:
      break;
    case ConvertStatus::kLineTooLong:
      log.Append("ERROR: Line " + NumberText(result.line_number) + " of " + in +
                 " is longer than " + NumberText(LineReader::kMaxLineLength) + " characters.");
      return false;
    case ConvertStatus::kReadError:
      log.Append("ERROR: Cannot read " + in + " file.");
      return false;
    case ConvertStatus::kWriteError:
      log.Append("ERROR: Cannot write " + out + " file.");
      return false;
    case ConvertStatus::kRefused:
      log.Append("ERROR: " + in + " cannot be converted safely: " + result.refusal + ".");
      return false;
  }
  if (!output->Commit()) {
    log.Append("ERROR: Cannot write " + out + " file.");
    return false;
  }
  output.reset();
  input.reset();
  log.Append(FormatSummary(settings, result.state));
  for (const std::string& line : findings) log.Append("\r\n" + line);
  if (settings.OpenOut) {
    host.OpenWithDesktop(outputPath);
    host.StartRaiseTimer();
  }
  return true;
}

}  // namespace tolvane
