// Runs arbitrary command-line texts through the tokenizer and the batch, in
// memory: every named path exists, and some outputs fail to write or to be
// put in place. Checks the tokens, the count of failures, that a failed output
// leaves the earlier file untouched, and that path splitting loses nothing.
//
// Input: the command line, then optionally a NUL and the file content that
// every named path holds.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "engine/job/convert.h"
#include "engine/base/log_text.h"
#include "engine/base/settings.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/memory_fs.h"
#include "tests/support/recording_host.h"

namespace {

using tolvane::PathStyle;
using tolvane::fuzz::Require;

constexpr std::string_view kEarlier = "earlier output\r\n";

using tolvane::testing::RecordingHost;

// The tokens by the command-line rule: the double quote is the only
// delimiter, and pieces of fewer than two characters are skipped.
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find('"', start);
    if (end == std::string_view::npos) end = line.size();
    if (end - start > 1) tokens.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whether the output at `path` is set to fail: about a third fail to write,
// a third fail to be put in place.
int FaultOf(const std::string& path) {
  unsigned sum = 0;
  for (unsigned char c : path) sum += c;
  return static_cast<int>(sum % 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view line = input.substr(0, nul);
  const std::string content = nul == std::string_view::npos
                                  ? std::string("G0 X1 Y1\nG1 X2 Y3\nM30\n")
                                  : std::string(input.substr(nul + 1));
  const PathStyle style = size % 2 ? PathStyle::kWindows : PathStyle::kPosix;

  const std::vector<std::string> tokens = tolvane::SplitCommandLine(line);
  Require(tokens == Tokens(line), "tokens differ from the double-quote rule");

  tolvane::testing::MemoryFileSystem fs;
  std::set<std::string> failing_outputs;
  std::vector<std::string> outputs(tokens.size());
  std::size_t expected_failures = 0;
  std::map<std::string, std::string> written;  // output key -> the input that wrote it
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& path = tokens[i];
    const tolvane::PathPieces p = tolvane::SplitPath(path, style);
    Require(p.drive + p.directory + p.name + p.extension == path, "split lost part of the path");
    fs.files[path] = content;
    using tolvane::Utf16Length;
    const bool too_long = Utf16Length(path) > tolvane::kMaxPath ||
                          Utf16Length(p.directory) > tolvane::kMaxPathPiece ||
                          Utf16Length(p.name) > tolvane::kMaxPathPiece ||
                          Utf16Length(p.extension) > tolvane::kMaxPathPiece;
    if (too_long || Upper(p.extension) != ".TAP") {
      ++expected_failures;
      continue;
    }
    const std::string output = p.drive + p.directory + p.name + ".TXT";
    // A second input for an output an earlier one wrote is refused.
    const std::string key = style == PathStyle::kWindows ? Upper(output) : output;
    if (auto w = written.find(key); w != written.end() && w->second != path) {
      ++expected_failures;
      continue;
    }
    outputs[i] = output;
    // Every output holds at least "M5" and its line end, so the write fails part-way.
    if (FaultOf(outputs[i]) == 1) fs.write_fails_after[outputs[i]] = 3;
    if (FaultOf(outputs[i]) == 2) fs.commit_fails.insert(outputs[i]);
    if (FaultOf(outputs[i]) != 0) {
      failing_outputs.insert(outputs[i]);
      fs.files[outputs[i]] = std::string(kEarlier);
      ++expected_failures;
    } else {
      written.emplace(key, path);
    }
  }
  // A later input may be named like an earlier one's output.
  for (const std::string& out : failing_outputs) fs.files[out] = std::string(kEarlier);

  tolvane::ConversionSettings settings;
  tolvane::LogText log;
  log.Append("left over from an earlier batch");
  RecordingHost host;
  const std::size_t failures = tolvane::ProcessCommandLine(line, settings, log, host, fs, style);

  Require(failures == expected_failures, "wrong number of failures");
  Require(host.shown.size() == 2 * tokens.size(), "log not shown before and after each path");
  Require(host.opened.size() == tokens.size() - failures, "not one open per good output");
  Require(static_cast<std::size_t>(host.timers) == host.opened.size(), "not one raise timer per open");
  for (const std::string& opened : host.opened) {
    auto it = fs.files.find(opened);
    Require(it != fs.files.end() && it->second != kEarlier, "opened an output that is not there");
  }
  for (const std::string& out : failing_outputs) {
    Require(fs.files[out] == kEarlier, "a failed output disturbed the earlier file");
  }
  if (tokens.empty()) {
    Require(log.empty(), "log not emptied");
  } else {
    const std::string& text = log.text();
    Require(text.rfind("Working... " + tolvane::LogName(tokens[0]) + "\r\n", 0) == 0,
            "log does not start anew");
    Require(text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0,
            "log does not end with a blank line");
    std::size_t errors = 0;
    for (std::size_t at = text.find("ERROR: "); at != std::string::npos;
         at = text.find("ERROR: ", at + 1)) {
      ++errors;
    }
    Require(errors >= failures, "a failure without an ERROR line");
  }
  return 0;
}
