// The GRBL-safe conversion of whole files: programs with parameters and
// O-word flow, what it refuses, and output handed to the check in parts.
#include "engine/safe/grbl_safe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/grbl/grbl.h"
#include "engine/safe/expanded.h"
#include "engine/safe/stock_top_pass.h"
#include "tests/support/byte_streams.h"
#include "tests/support/convert_file.h"

namespace tolvane {
namespace {

using testing::Convert;
using testing::Converted;

ConversionSettings Safe() {
  ConversionSettings settings;
  settings.GrblSafe = 1;
  // A laser whose full power is the default power, so that no power line
  // stands among the lines these tests look for.
  settings.MaxPower = 255;
  return settings;
}

// A program with parameters, expressions, a subroutine with arguments and
// each kind of loop and condition.
constexpr const char* kProgram = R"(G21
#<size> = 10
#<passes> = 3
#1 = 0
O100 sub
  G0 X[#1] Y[#2]
  G1 Z-1 F300
  G1 X[#1 + #<_side>]
  G1 Y[#2 + #<_side>] (a side of #<_side>)
  G1 X#1
  G1 Y#2
  G0 Z5
O100 endsub
#<_side> = [#<size> / 2]
O101 while [#1 LT #<passes>]
  O100 call [#1 * 20] [5]
  #1 = [#1 + 1]
O101 endwhile
O102 if [#<passes> GT 2]
  G0 X0 Y0
O102 else
  G0 X99 Y99
O102 endif
O103 repeat [3000]
  G1 Z-1
  G1 X[SQRT[16]] Y[ABS[-3]]
  G1 X[4 * COS[90]] Y0
  G0 Z5
O103 endrepeat
O104 do
  G1 Z-[0.5 * 2] X[ATAN[1]/[1] / 9]
  #1 = [#1 - 1]
O104 while [#1 GT 2]
G0 Z5
M30
)";

// The same job written out by hand.
std::string ExpandedTwin() {
  std::ostringstream twin;
  twin << "G21\n";
  for (int x : {0, 20, 40}) {
    twin << "G0 X" << x << " Y5\nG1 Z-1 F300\nG1 X" << x + 5 << "\nG1 Y10\nG1 X" << x
         << "\nG1 Y5\nG0 Z5\n";
  }
  twin << "G0 X0 Y0\n";
  for (int k = 0; k < 3000; ++k) twin << "G1 Z-1\nG1 X4 Y3\nG1 X0 Y0\nG0 Z5\n";
  twin << "G1 Z-1 X5\nG0 Z5\nM30\n";
  return twin.str();
}

// The XY length GRBL burns along `job`; every line must be one it takes.
double GrblBurn(const std::string& job) {
  Grbl grbl;
  double burn = 0.0;
  std::istringstream lines(job);
  std::string line;
  while (std::getline(lines, line)) {
    const GrblAnswer answer = grbl.Send(line);
    EXPECT_EQ(answer.error, 0) << line;
    if (!answer.burns) continue;
    EXPECT_NE(answer.move.kind, GrblMove::kArc) << "the program has no arcs";
    burn += std::hypot(answer.move.to[0] - answer.move.from[0],
                       answer.move.to[1] - answer.move.from[1]);
  }
  return burn;
}

TEST(GrblSafeTest, ParameterProgramBurnsAsItsExpandedTwin) {
  const Converted program = Convert(kProgram, Safe());
  const Converted twin = Convert(ExpandedTwin(), Safe());
  EXPECT_EQ(program.log, twin.log) << "the same summary, and no Check line for either";
  EXPECT_EQ(program.log.find("Check:"), std::string::npos) << program.log;
  EXPECT_EQ(program.output, twin.output);
  const double burn = GrblBurn(program.output);
  // Three squares of side 5, 3000 rounds out and back along a 3-4-5 triangle's
  // side, and the sixth of the last move below the surface.
  EXPECT_NEAR(burn, 3 * 20.0 + 3000 * 10.0 + 5.0 / 6, 1e-3);
}

TEST(GrblSafeTest, RefusalsNameTheLineAndTheConstruct) {
  struct Case {
    const char* name;
    std::string file;
    const char* why;
    uint32_t expand_limit = 10000000;
  };
  const Case cases[] = {
      {"a parameter never set", "G21\nO101 if [#<_nope> GT 0]\nG1X1F10\nO101 endif\n",
       "line 4: #<_nope> is read before it is set (at line 2)"},
      {"a division by zero", "G21\nG1 X[1/0] F10\n", "line 2: a division by zero"},
      {"an O-word it does not know", "G21\nO5 goto\n",
       "line 2: O-word \"goto\" (O5) is not supported"},
      {"M98 subprograms", "G21\nG0X0Y0\nM98 P100 L3\nM30\nO100\nG1X10F100\nM99\n",
       "line 3: M98 subprogram calls are not followed"},
      {"a subroutine without its endsub", "G21\nG0X0Y0\nO100 sub\nG1Z-1F100\nG1X20\nG1Y20\nM30\n",
       "line 3: subroutine O100 has no endsub"},
      {"a loop without its end", "G21\nO7 while [1]\nG1X1F10\n", "line 2: O7 has no endwhile"},
      {"a decimal comma", "G21\nG1 X10,5 F100\n", "line 2: the word \"X10,5\" cannot be read"},
      {"a point and no digit", "G21\nG1 X. F100\n", "line 2: the word \"X.\" cannot be read"},
      {"a sign, a point and no digit", "G21\nG1 X-. F100\n",
       "line 2: the word \"X-.\" cannot be read"},
      {"two signs", "G21\nG1 X+-1 F100\n", "line 2: the word \"X+-1\" cannot be read"},
      {"a bare letter", "G21\nG1 X F100\n", "line 2: the word \"X\" cannot be read"},
      {"a G code no controller has", "G21\nG1.5 X1 F100\n",
       "line 2: the word \"G1.5\" cannot be read"},
      {"the expansion limit",
       "G21\nG0X0Y0\nG1Z-1F100\nO1 repeat [1000]\nG1X1\nG1X0\nO1 endrepeat\nM30\n",
       "line 7: its loops and subroutine calls run more than 100 lines (the ExpandLimit "
       "setting)",
       100},
      // Each run of the loop writes an arc through the stock top as hundreds
      // of chords: what a loop writes counts, not only how often it runs.
      {"the expansion limit, by an arc's chords",
       "G21\nG0X0Y0\nG1Z-1F100\nO1 repeat [100]\nG18 G2 X0 Z-1 I755 K0\nO1 endrepeat\nM30\n",
       "line 6: its loops and subroutine calls run more than 1000 lines (the ExpandLimit "
       "setting)",
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings = Safe();
    settings.ExpandLimit = c.expand_limit;
    const Converted r = Convert(c.file, settings);
    EXPECT_EQ(r.log, "ERROR: job.tap cannot be converted safely: " + std::string(c.why) + ".");
    EXPECT_EQ(r.output, "") << "no output is left behind";
  }
}

TEST(GrblSafeTest, HundredsOfDigitsStillMakeTheirNumber) {
  const std::string zeros(400, '0');
  const Converted r =
      Convert("G21\nG0 X0 Y0\nG1 Z-1 F100\nG1 X1." + zeros + " Y0\nG0 Z5\n", Safe());
  EXPECT_NE(r.output.find("G1 X1 Y0"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("nan"), std::string::npos) << r.output;
  EXPECT_EQ(r.log.find("Check:"), std::string::npos) << r.log;
}

// Watches what each call is handed: the largest piece, and all of it.
class PieceWatcher : public LineObserver {
 public:
  void OnLine(std::string_view, std::string_view written) override { Take(written); }
  bool TakesParts() const override { return true; }
  void OnPartialOutput(std::string_view written) override {
    ++parts;
    Take(written);
  }
  std::size_t largest = 0, parts = 0;
  std::string all;

 private:
  void Take(std::string_view written) {
    largest = std::max(largest, written.size());
    all.append(written);
  }
};

// A line that writes megabytes, by a loop or as the chords of a huge arc
// through the stock top, reaches the observer in parts no larger than
// kPartBytes and a line, so that what is held does not grow with it.
TEST(GrblSafeTest, ALineThatWritesMegabytesIsHandedOverInParts) {
  struct Case {
    const char* name;
    const char* file;
    std::size_t at_least;
  };
  const Case cases[] = {
      {"loop", "G21\nG0X0Y0\nG1Z-1F100\nO1 repeat [100000]\nG1X10\nG1X0\nO1 endrepeat\nM30\n",
       2000000},
      {"arc", "G21\nG0X0Y0\nG1Z-1F100\nG18 G2 X0 Z-1 I100000 K0\nM30\n", 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::StringSource input(c.file);
    testing::StringSink output;
    PieceWatcher watcher;
    const StreamResult result = ConvertGrblSafe(input, output, Safe(), &watcher);
    ASSERT_EQ(result.status, ConvertStatus::kDone) << result.refusal;
    EXPECT_GT(output.bytes.size(), c.at_least);
    EXPECT_EQ(watcher.all, output.bytes);
    EXPECT_GT(watcher.parts, 3u);
    EXPECT_LT(watcher.largest, kPartBytes + 64);
  }
}

// However the input arrives (read in pieces of any size, read ahead on a
// thread or not) and whatever the reader's block size, so that lines fall
// differently into the chunks read ahead, the output and the summary are the
// same: for real jobs (CR LF ends, blanks and arcs), a program with loops and
// calls, and depth as power with one pass per path (two reads of the file).
TEST(GrblSafeTest, TheSameJobHoweverTheLinesFallIntoChunks) {
  const auto sample = [](const char* name) {
    std::ifstream in(std::string(TOLVANE_SHARED_DIR "/samples/") + name, std::ios::binary);
    std::stringstream job;
    job << in.rdbuf();
    return job.str();
  };
  ConversionSettings shaped = Safe();
  shaped.PowerByDepth = 1;
  shaped.Once = 1;
  const struct {
    const char* name;
    std::string file;
    ConversionSettings settings;
  } jobs[] = {
      {"fusion360-SheepTile-v2.nc", sample("fusion360-SheepTile-v2.nc"), Safe()},
      {"vectric-mm-crlf-flagblade.tap", sample("vectric-mm-crlf-flagblade.tap"), Safe()},
      {"program", kProgram, Safe()},
      {"vectric-grbl-mm-demo.gcode, shaped", sample("vectric-grbl-mm-demo.gcode"), shaped},
  };
  for (const auto& job : jobs) {
    ASSERT_GT(job.file.size(), 500u) << job.name;
    std::optional<std::string> first;
    StreamResult want;
    // NOTE: a source read ahead on a thread is read so in large blocks only:
    // a handover per byte would make the test slow, and test nothing more.
    const struct {
      std::size_t block;
      bool never_waits;
    } reads[] = {{1, false}, {7, false}, {4096, false}, {4096, true}, {kBlockSize, true}};
    for (const auto& [block, never_waits] : reads) {
      SCOPED_TRACE(::testing::Message()
                   << job.name << ", block " << block << ", read ahead " << never_waits);
      testing::StringSource input(job.file, 333);
      input.never_waits = never_waits;
      testing::StringSink output;
      const StreamResult result = ConvertGrblSafe(input, output, job.settings, nullptr, block);
      ASSERT_EQ(result.status, ConvertStatus::kDone) << result.refusal;
      if (!first) {
        first = output.bytes;
        want = result;
        EXPECT_GT(first->size(), 1000u);
        continue;
      }
      EXPECT_EQ(output.bytes, *first);
      EXPECT_EQ(result.line_number, want.line_number);
      EXPECT_EQ(result.state.PauseCount, want.state.PauseCount);
      EXPECT_EQ(result.state.MinX, want.state.MinX);
      EXPECT_EQ(result.state.MaxY, want.state.MaxY);
    }
  }
}

// A stop far into a file, past many chunks of lines read ahead, is met at
// its own line, with what reading the lines one by one reports: a line the
// conversion refuses, the input failing, a line too long to hold.
TEST(GrblSafeTest, AStopFarIntoTheFileIsMetAtItsLine) {
  std::string body = "G21\nG0X0Y0\nG1Z-1F100\n";
  for (int i = 0; i < 30000; ++i)
    body += "G1 X" + std::to_string(i % 97) + ".5 Y" + std::to_string(i % 13) + "\r\n";
  const std::size_t body_lines = 3 + 30000;
  const std::string tail = "G1 X1 Y1\nM30\n";
  // The line LineReader is at when the input fails after `bytes`.
  const auto failing_line = [&](const std::string& file, std::size_t bytes) {
    testing::StringSource source(file, 4096, bytes);
    LineReader reader(source);
    std::string line;
    while (reader.ReadLine(line) == LineReader::Status::kLine) {
    }
    return reader.line_number();
  };
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::size_t> fail_after;
    ConvertStatus status;
    std::size_t line;
    std::string refusal;
  };
  const std::string long_line(LineReader::kMaxLineLength + 1, 'X');
  const Case cases[] = {
      {"refused",
       body + "O5 goto\n" + tail,
       {},
       ConvertStatus::kRefused,
       body_lines + 1,
       "line " + std::to_string(body_lines + 1) + ": O-word \"goto\" (O5) is not supported"},
      {"read error", body + tail, body.size() / 2, ConvertStatus::kReadError,
       failing_line(body + tail, body.size() / 2), ""},
      {"line too long",
       body + long_line + "\n" + tail,
       {},
       ConvertStatus::kLineTooLong,
       body_lines + 1,
       ""},
  };
  for (const Case& c : cases) {
    for (const bool never_waits : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (never_waits ? ", read ahead" : ""));
      testing::StringSource input(c.file, 4096, c.fail_after);
      input.never_waits = never_waits;
      testing::StringSink output;
      const StreamResult result = ConvertGrblSafe(input, output, Safe());
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.line_number, c.line);
      EXPECT_EQ(result.refusal, c.refusal);
    }
  }
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// Everything `source` gives until its end or a failure; false on a failure.
bool ReadAll(ByteSource& source, std::string& bytes) {
  char buffer[7];
  for (;;) {
    const std::ptrdiff_t n = source.Read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// The look ahead for the stock top reads no further than it must, and the
// conversion then gets every byte of the file from the first, in order,
// however the source hands them out; a failure met while looking ahead is met
// again where it came.
TEST(StockTopPassTest, TheFileIsReadAgainFromItsFirstByte) {
  std::string zeroed_on_top = "G21\nG0Z5\nG0X0Y0\nG1Z-1F100\n";
  for (int i = 0; i < 20000; ++i) zeroed_on_top += "G1X" + std::to_string(i % 100) + "\n";
  std::string zeroed_on_the_bed = "G21\nG0Z20\nG0X0Y0\nG1Z18F100\n";
  for (int i = 0; i < 20000; ++i) zeroed_on_the_bed += "G1X" + std::to_string(i % 100) + "\n";
  ConversionSettings settings;
  for (const bool on_top : {true, false}) {
    const std::string& file = on_top ? zeroed_on_top : zeroed_on_the_bed;
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
      testing::StringSource source(file, chunk);
      ReplaySource replay(source);
      const StockTop top = FindStockTop(replay, settings);
      EXPECT_EQ(top.thousandths, on_top ? 0 : 18000);
      if (on_top) {
        EXPECT_LT(replay.kept(), file.size()) << "read no further than it must";
      }
      std::string again;
      EXPECT_TRUE(ReadAll(replay, again));
      EXPECT_EQ(again, file) << chunk;
    }
  }
  testing::StringSource failing(zeroed_on_the_bed, 1000, 5000);
  ReplaySource replay(failing);
  FindStockTop(replay, settings);
  std::string again;
  EXPECT_FALSE(ReadAll(replay, again));
  EXPECT_EQ(again, zeroed_on_the_bed.substr(0, 5000));
}

}  // namespace
}  // namespace tolvane
