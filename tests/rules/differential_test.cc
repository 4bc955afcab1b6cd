// The conversion against the plain model of its rules (reference_convert.h):
// the same bytes and the same end state on the shared router samples, on
// small files with every kind of line end and edge, and on generated lines,
// under a table of settings and read in blocks of several sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/convert.h"
#include "tests/rules/reference_convert.h"
#include "tests/support/byte_streams.h"
#include "tests/support/settings_table.h"

namespace tolvane {
namespace {

using testing::NamedSettings;
using testing::SettingsTable;

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Converts `input` with the product in blocks of `block` bytes and checks it
// against the model.
void ExpectSameAsModel(const std::string& input, const ConversionSettings& settings,
                       std::size_t block) {
  testing::ReferenceResult want = testing::ReferenceConvert(input, settings);
  testing::StringSource source(input);
  testing::StringSink sink;
  StreamResult got = ConvertStream(source, sink, settings, block);
  if (want.too_long) {
    EXPECT_EQ(got.status, ConvertStatus::kLineTooLong);
    return;
  }
  ASSERT_EQ(got.status, ConvertStatus::kDone);
  {
    // Watched, the conversion must write the same and show every line as read.
    testing::StringSource watched_source(input);
    testing::StringSink watched_sink;
    testing::RecordingObserver observer;
    ConvertStream(watched_source, watched_sink, settings, block, &observer);
    EXPECT_EQ(watched_sink.bytes, sink.bytes);
    EXPECT_EQ(observer.lines, testing::LinesAsRead(input));
    EXPECT_EQ(observer.output, sink.bytes);
  }
  if (sink.bytes != want.output) {
    // Name the first line that differs rather than printing megabytes.
    std::size_t at = 0;
    while (at < sink.bytes.size() && at < want.output.size() && sink.bytes[at] == want.output[at]) {
      ++at;
    }
    std::size_t from = want.output.rfind('\n', at);
    from = from == std::string::npos ? 0 : from + 1;
    FAIL() << "output differs at byte " << at << "\n  got:  " << sink.bytes.substr(from, 120)
           << "\n  want: " << want.output.substr(from, 120);
  }
  for (auto [g, w] : {std::pair{got.state.MinX, want.state.MinX},
                      {got.state.MinY, want.state.MinY},
                      {got.state.MaxX, want.state.MaxX},
                      {got.state.MaxY, want.state.MaxY},
                      {got.state.Coordinate, want.state.Coordinate}}) {
    EXPECT_EQ(Bits(g), Bits(w)) << g << " vs " << w;
  }
  EXPECT_EQ(got.state.PauseCount, want.state.PauseCount);
  EXPECT_EQ(got.state.BlockCount, want.state.BlockCount);
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos;
       pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos);
  return out;
}

// The file with LF, CR LF and CR line ends.
std::vector<std::pair<std::string, std::string>> LineEndForms(const std::string& text) {
  std::string lf = Replace(text, "\r\n", "\n");
  return {{"as is", text},
          {"lf", lf},
          {"crlf", Replace(lf, "\n", "\r\n")},
          {"cr", Replace(lf, "\n", "\r")}};
}

TEST(DifferentialTest, SharedSamples) {
  const std::filesystem::path dir = TOLVANE_SAMPLES_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no samples at " << dir;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() != "SOURCES.txt") files.push_back(entry.path());
  }
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    for (const auto& [form, text] : LineEndForms(bytes.str())) {
      for (const NamedSettings& s : SettingsTable()) {
        SCOPED_TRACE(path.filename().string() + ", " + form + ", " + s.name);
        ExpectSameAsModel(text, s.settings, 256 * 1024);
      }
    }
  }
}

// Lines of 30 to 33 and of 58 to 66 bytes, with and without a Z word once
// the laser is out, each followed by runs of line ends: where the shortcut's
// look at a line's first 32 or 64 bytes ends, inside or just past the line end.
std::string EndsNear64Bytes() {
  std::string text = "G21\nG0X0Y0Z5\nG1X1Y1\n";
  for (std::size_t length : {30, 31, 32, 33, 58, 59, 60, 61, 62, 63, 64, 65, 66}) {
    for (const char* end : {"\r\n", "\r\n\r\n", "\r\n\n", "\n", "\r\r\n", "\n\r\n"}) {
      // The third, blank-edged, is written trimmed; the last has a word for
      // the rules in its last byte.
      for (const auto& [line, fill] :
           {std::pair{std::string("G1X1.5Y2.5"), 'A'}, std::pair{std::string("G1X3Z-1Y4"), 'A'},
            std::pair{std::string(" X1.5 Y2.5"), ' '}, std::pair{std::string("G1X2Y2"), ' '}}) {
        text += line + std::string(length - line.size(), fill);
        if (fill == ' ' && line[0] == 'G') text.back() = 'T';
        text += end;
      }
    }
  }
  return text + "M30";
}

// Small files with the edges of reading and of the rules, each read in
// blocks of several sizes so that lines and line ends fall across blocks.
TEST(DifferentialTest, EdgesOfReadingAndRules) {
  const std::string job =
      "%\r\nG90\r\nG21\r\nG0Z5.000\r\nT1\r\nS12000M3\r\nG0X0.000Y0.000Z5.000\r\n"
      "G1Z-1.000F500.0\r\nG1X20.000Y10.000F1500.0\r\nG1X-0.000Y20.000\r\nG2X1e2Y-1.5E-1I5J5\r\n"
      "G0Z5.000\r\nM5\r\nM30\r\n";
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"job", job},
      {"mixed line ends", "G21\nG1X1Y1\r\rG1X2Y2\n\r\nG1X3Y3\r\n\r\nM30"},
      {"mixed line ends after the start",
       "G21\nG0X0Y0\nG1X1Y1\nG1X2Y2\r\rG1X3Y3\n\nG1X4Y4\n\r\nG1X5Y5\r\n\r\nG1X6Y6\r"
       "G1X7Y7\r\nG1X8Y8\nM30"},
      {"blank start", "\r\n\r\nG1X1Y1\nM30\n"},
      {"only line ends", "\r\n\n\r"},
      {"ctrl-z", "G21\nG1X1Y1\n\x1aG1X9Y9\nM30\n"},
      {"ctrl-z in a line", "G21\nG1X1Y1\x1aY9\n"},
      {"long lines", "G21\nG1X5" + std::string(300, ' ') + "S1\n(" + std::string(253, 'c') +
                         ")\nG1Y7" + std::string(260, 'A') + "F9\nM30"},
      {"exponents and zeros",
       "G20\nG1X1e3Y-0.000\nG1X-0Y.5\nX1e-50Y1e50\nG1X+3Y 4\nXY\nG1X.Y-\nX0x10Yinf\n%"},
      {"trailing M30 without line end", "G21\nG1X1Y1\nM30"},
      {"M30 then percent", "G21\nG1X1Y1\nM30\n%\n"},
      {"edge white space", " G1X1Y1 \n\tG0X2Y2\t\nG1  F9\n G1 \nG0\nG1\n M5"},
      {"blank ends on moves, every line end",
       "G21\nG0X0Y0\n X-10.3183 Y-34.2653 \r\n\tX1Y1\t\r X2  Y2 \n\n   \r\n\t\n"
       " G1 \n G0\t\r\n X3 Z5 \n G0 Z1.5 \r\n G1 F9 \n G1 F9 X4 \r\n X5 (c) \n"
       "\vY6\f\r\n G1 X7 Y7 \n M30 "},
      {"cut before rapid, open arming", "Z2\nZ0\nG0X1Y1Z2\nG1Z-1F9\nG0S5X1\nG1 F9 X2\n(S9)\nS7"},
      {"comments and units", "(G20)\nG21 (mm)\nG0X1 (S1 M3 Z5)\nG1X2Y2;S5\nM30"},
      {"line ends at 64 bytes", EndsNear64Bytes()},
      {"feeds to replace, each way an F word is written",
       "G21\nG0X0Y0\nG1X1Y1F100\nG1X2 F200 Y2\nF300 X3\nG1X4Y4F 400\nG1X5F+5.5Y5\n"
       "G1X6F6F7Y6\nX7F8f9\nF.5Y8\nG1X8Y8F9\t\nG1 X9 F1\nG1 F2\nG1Y3F-\nM30\n"},
  };
  for (const auto& [name, input] : inputs) {
    for (const NamedSettings& s : SettingsTable()) {
      for (std::size_t block :
           {std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{4096}}) {
        SCOPED_TRACE(name + ", " + s.name + ", block " + std::to_string(block));
        ExpectSameAsModel(input, s.settings, block);
      }
    }
  }
}

// Lines made of the words and separators the rules look at, from a fixed
// seed, so that unusual orders and neighbours turn up.
TEST(DifferentialTest, GeneratedLines) {
  const std::vector<std::string> pieces = {
      "G0", "G1", "G00", "G01", "G17", "G2",    "G20", "G21",       "X",   "Y",  "Z",    "F",
      "S",  "T",  "M3",  "M30", "M4",  "M8",    "M",   "(",         ")",   " ",  "\t",   "+",
      "-",  ".",  "1",   "0",   "5.5", "-2.25", "e3",  "12345.678", "1e2", "S0", "G1 F", ";"};
  std::mt19937 random(11);
  std::string input;
  for (int line = 0; line < 4000; ++line) {
    int words = static_cast<int>(random() % 8);
    for (int w = 0; w < words; ++w) input += pieces[random() % pieces.size()];
    input += (random() % 3 == 0) ? "\n" : "\r\n";
  }
  for (const NamedSettings& s : SettingsTable()) {
    for (std::size_t block : {std::size_t{7}, std::size_t{256 * 1024}}) {
      SCOPED_TRACE(s.name + ", block " + std::to_string(block));
      ExpectSameAsModel(input, s.settings, block);
    }
  }
}

}  // namespace
}  // namespace tolvane
