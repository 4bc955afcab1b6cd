// What the product writes for real router files, pinned: for every shared
// sample and examples/sign.tap, under every row of the settings table and
// with both conversions, the status, the output's size and 64-bit FNV-1a
// hash, the summary or the refusal, and the log ConvertFile writes with the
// check on, "Check: " lines and all. The expected records are in
// outputs.golden beside this file, one per case.
//
// When a change of output is intended, rewrite that file instead of
// comparing against it, and review its diff before committing it:
//   TOLVANE_WRITE_GOLDEN=1 ctest -R GoldenTest
// (or run tolvane_golden_tests with the variable set). The test is then
// reported as skipped, so that a run with the variable left set never passes
// for a comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/job/convert.h"
#include "engine/safe/grbl_safe.h"
#include "engine/base/log_text.h"
#include "tests/support/byte_streams.h"
#include "tests/support/memory_fs.h"
#include "tests/support/settings_table.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileComment =
    "# The golden outputs of tests/golden/golden_test.cc, written by it with\n"
    "# TOLVANE_WRITE_GOLDEN=1. One record per case: FILE | ROW | CONVERSION, then\n"
    "# its values, indented; control characters in values are escaped as the log\n"
    "# escapes them in file names.\n";

// The samples whose stock top lies well above Z 0, where the default Surface
// misjudges which moves cut: each also runs in the GRBL-safe conversion with
// its own stock top (in thousandths of the file's unit).
const std::map<std::string, int32_t> kSurfaces = {{"insole-3d-KB-850.nc", 18000},
                                                  {"vectric-grbl-mm-demo.gcode", 48500}};

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

const char* StatusName(ConvertStatus status) {
  switch (status) {
    case ConvertStatus::kDone:
      return "done";
    case ConvertStatus::kLineTooLong:
      return "line too long";
    case ConvertStatus::kReadError:
      return "read error";
    case ConvertStatus::kWriteError:
      return "write error";
    case ConvertStatus::kRefused:
      return "refused";
  }
  return "unknown";
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Record {
  std::string header;
  std::vector<std::string> values;
};

// Converts `input`, named `name`, with `settings` (GrblSafe picks the
// conversion): once as a stream, for what it returns and writes, and once
// through ConvertFile with the check on, for the log the user sees.
Record Convert(std::string header, const std::string& name, const std::string& input,
               const ConversionSettings& settings) {
  Record record{std::move(header), {}};
  testing::StringSource source(input);
  testing::StringSink sink;
  const StreamResult result = settings.GrblSafe ? ConvertGrblSafe(source, sink, settings)
                                                : ConvertStream(source, sink, settings);
  record.values.push_back(std::string("status: ") + StatusName(result.status));
  if (result.status == ConvertStatus::kDone) {
    // What reached the sink on any other status is thrown away, never written.
    record.values.push_back("output: " + std::to_string(sink.bytes.size()) + " bytes, fnv1a64 " +
                            Hex(Fnv1a64(sink.bytes)));
    record.values.push_back("summary: " + FormatSummary(settings, result.state));
  } else {
    record.values.push_back("stopped at line: " + std::to_string(result.line_number));
    if (result.status == ConvertStatus::kRefused) {
      record.values.push_back("refusal: " + LogName(result.refusal));
    }
  }

  testing::MemoryFileSystem files;
  files.files[name] = input;
  const std::string output_name = name + ".TXT";
  ConversionSettings checked = settings;
  checked.Check = 1;
  LogText log;
  ConvertFile(name, output_name, checked, log, files);
  const std::string& text = log.text();
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find("\r\n", from);
    record.values.push_back("log: " + LogName(text.substr(from, end - from)));
    if (end == std::string::npos) break;
    from = end + 2;
  }

  // Watched by the check, the conversion must write what it writes unwatched.
  const auto written = files.files.find(output_name);
  if (result.status == ConvertStatus::kDone) {
    EXPECT_TRUE(written != files.files.end() && written->second == sink.bytes)
        << record.header << ": ConvertFile wrote "
        << (written == files.files.end() ? std::string("nothing")
                                         : std::to_string(written->second.size()) +
                                               " bytes, fnv1a64 " + Hex(Fnv1a64(written->second)));
  } else {
    EXPECT_TRUE(written == files.files.end()) << record.header << ": a failed run left an output";
  }
  return record;
}

std::string Text(const std::vector<Record>& records) {
  std::string text = kFileComment;
  for (const Record& record : records) {
    text += "\n" + record.header + "\n";
    for (const std::string& value : record.values) text += "  " + value + "\n";
  }
  return text;
}

std::vector<Record> Parse(const std::string& text) {
  std::vector<Record> records;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("  ", 0) == 0) {
      if (records.empty()) records.push_back({"(values before any case)", {}});
      records.back().values.push_back(line.substr(2));
    } else {
      records.push_back({line, {}});
    }
  }
  return records;
}

std::string Clip(const std::string& line) {
  constexpr std::size_t kWidth = 150;
  return line.size() <= kWidth ? line : line.substr(0, kWidth) + "...";
}

// The lines of `want` and `got` as a unified diff shows them (" ", "-", "+"),
// from their longest common subsequence; records are a few dozen lines.
std::vector<std::string> DiffLines(const std::vector<std::string>& want,
                                   const std::vector<std::string>& got) {
  const std::size_t n = want.size(), m = got.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = want[i] == got[j] ? common[i + 1][j + 1] + 1
                                       : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::string> lines;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && want[i] == got[j]) {
      lines.push_back("   " + want[i++]);
      ++j;
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      lines.push_back("-  " + want[i++]);
    } else {
      lines.push_back("+  " + got[j++]);
    }
  }
  return lines;
}

// A short account of how `got` differs from `want`: how many cases, and a
// diff of the first few, each cut to a screenful; empty when they agree.
std::string Differences(const std::vector<Record>& want, const std::vector<Record>& got) {
  constexpr std::size_t kShown = 3, kLinesEach = 30;
  std::map<std::string, const Record*> wanted;
  for (const Record& record : want) wanted.emplace(record.header, &record);
  std::set<std::string> present;
  for (const Record& record : got) present.insert(record.header);

  std::size_t differing = 0;
  std::string shown;
  auto show = [&](const std::string& header, const std::vector<std::string>& want_values,
                  const std::vector<std::string>& got_values, const char* what) {
    if (++differing > kShown) return;
    shown += "--- golden: " + Clip(header) + what + "\n+++ now\n";
    std::vector<std::string> lines = DiffLines(want_values, got_values);
    for (std::size_t k = 0; k < lines.size() && k < kLinesEach; ++k) shown += Clip(lines[k]) + "\n";
    if (lines.size() > kLinesEach)
      shown += "   ... " + std::to_string(lines.size() - kLinesEach) + " more lines\n";
  };
  for (const Record& record : got) {
    const auto it = wanted.find(record.header);
    if (it == wanted.end()) {
      show(record.header, {}, record.values, " (a new case)");
    } else if (it->second->values != record.values) {
      show(record.header, it->second->values, record.values, "");
    }
  }
  for (const Record& record : want) {
    if (!present.count(record.header)) show(record.header, record.values, {}, " (a case gone)");
  }
  if (differing == 0) return "";
  return std::to_string(differing) + " of " + std::to_string(got.size()) + " cases differ from " +
         TOLVANE_GOLDEN_FILE +
         " (rewrite it with TOLVANE_WRITE_GOLDEN=1 if the change is intended)" +
         (differing > kShown ? "; the first " + std::to_string(kShown) + ":\n" : ":\n") + shown;
}

std::vector<Record> EveryCase(const fs::path& samples) {
  std::vector<std::pair<std::string, fs::path>> inputs;  // as the header names it, where it is
  for (const auto& entry : fs::directory_iterator(samples)) {
    const std::string name = entry.path().filename().string();
    if (name != "SOURCES.txt") inputs.emplace_back(name, entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  inputs.emplace_back("examples/sign.tap", fs::path(TOLVANE_EXAMPLES_DIR) / "sign.tap");

  std::vector<Record> records;
  for (const auto& [label, path] : inputs) {
    const std::string input = ReadWhole(path);
    EXPECT_FALSE(input.empty()) << "cannot read " << path;
    const std::string name = path.filename().string();
    for (const testing::NamedSettings& row : testing::SettingsTable()) {
      ConversionSettings safe = row.settings;
      safe.GrblSafe = 1;
      records.push_back(
          Convert(label + " | " + row.name + " | default", name, input, row.settings));
      records.push_back(Convert(label + " | " + row.name + " | grbl-safe", name, input, safe));
    }
    if (const auto surface = kSurfaces.find(name); surface != kSurfaces.end()) {
      ConversionSettings safe;
      safe.GrblSafe = 1;
      safe.Surface = surface->second;
      records.push_back(Convert(
          label + " | defaults, Surface " + FormatThousandths(safe.Surface) + " | grbl-safe", name,
          input, safe));
    }
  }
  return records;
}

TEST(GoldenTest, EveryOutput) {
  const fs::path samples = TOLVANE_SAMPLES_DIR;
  if (!fs::is_directory(samples)) {
    GTEST_SKIP() << "the router samples are not at " << samples
                 << "; the golden outputs are made of them";
  }
  const std::vector<Record> got = EveryCase(samples);
  // A run that could not read an input, or whose check changed an output, is
  // neither compared nor written.
  ASSERT_FALSE(::testing::Test::HasFailure());

  const char* write = std::getenv("TOLVANE_WRITE_GOLDEN");
  if (write && std::string_view(write) == "1") {
    std::ofstream out(TOLVANE_GOLDEN_FILE, std::ios::binary | std::ios::trunc);
    out << Text(got);
    out.close();
    ASSERT_TRUE(out) << "cannot write " << TOLVANE_GOLDEN_FILE;
    GTEST_SKIP() << "wrote " << got.size() << " cases to " << TOLVANE_GOLDEN_FILE;
  }
  const std::string golden = ReadWhole(TOLVANE_GOLDEN_FILE);
  ASSERT_FALSE(golden.empty()) << "no golden outputs at " << TOLVANE_GOLDEN_FILE
                               << "; write them with TOLVANE_WRITE_GOLDEN=1";
  const std::string differences = Differences(Parse(golden), got);
  EXPECT_TRUE(differences.empty()) << differences;
}

}  // namespace
}  // namespace tolvane
