#include "engine/text/text_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/byte_streams.h"

namespace tolvane {
namespace {

using testing::StringSink;
using testing::StringSource;

// Reads all of `source`: every line returned, the last one being the line of
// kLastLine (or of the status that stopped the reading).
std::vector<std::string> ReadAll(LineReader& reader, LineReader::Status* final_status) {
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    LineReader::Status status = reader.ReadLine(line);
    lines.push_back(line);
    if (status != LineReader::Status::kLine) {
      *final_status = status;
      return lines;
    }
  }
}

struct LineEndCase {
  std::string name;
  std::string input;
  std::vector<std::string> lines;
};
void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LineReaderTest : public ::testing::TestWithParam<LineEndCase> {};

// Every case runs with blocks and reads small enough to split lines and CR LF
// pairs at every position, and with the default block.
TEST_P(LineReaderTest, SplitsLinesLikeTextMode) {
  const LineEndCase& c = GetParam();
  for (std::size_t block :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{256 * 1024}}) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
      for (bool ahead : {false, true}) {
        SCOPED_TRACE("block " + std::to_string(block) + ", chunk " + std::to_string(chunk) +
                     (ahead ? ", read ahead" : ""));
        StringSource source(c.input, chunk);
        source.never_waits = ahead;
        LineReader reader(source, block);
        LineReader::Status status;
        EXPECT_EQ(ReadAll(reader, &status), c.lines);
        EXPECT_EQ(status, LineReader::Status::kLastLine);
        EXPECT_EQ(reader.line_number(), c.lines.size());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, LineReaderTest,
    ::testing::Values(LineEndCase{"Lf", "G90\nG0X1\n", {"G90", "G0X1"}},
                      LineEndCase{"CrLf", "G90\r\nG0X1\r\n", {"G90", "G0X1"}},
                      LineEndCase{"Cr", "G90\rG0X1\r", {"G90", "G0X1"}},
                      LineEndCase{"NoFinalLineEnd", "G90\nG0X1", {"G90", "G0X1"}},
                      LineEndCase{"MixedBlankRuns", "A\r\n\r\n\n\rB\n\n\r\rC", {"A", "B", "C"}},
                      LineEndCase{"Empty", "", {""}}, LineEndCase{"OnlyLineEnds", "\r\n\r\n", {""}},
                      LineEndCase{"LeadingLineEnd", "\r\nA\nB\n", {"", "A", "B"}},
                      LineEndCase{"CtrlZEndsInput",
                                  "A\nB\x1A"
                                  "C\nD\n",
                                  {"A", "B"}},
                      LineEndCase{"CtrlZAfterLineEnd", "A\r\n\x1A\r\nB\n", {"A"}},
                      LineEndCase{"CtrlZFirst",
                                  "\x1A"
                                  "A\n",
                                  {""}},
                      LineEndCase{"KeepsBlanksAndTabs", " G0 \t\nX1 ", {" G0 \t", "X1 "}},
                      LineEndCase{
                          "EndsAtEveryOffset",
                          "\nA\r\nAB\rABC\nABCD\r\nABCDE\rABCDEF\nABCDEFG\r\n"
                          "ABCDEFGH\rABCDEFGHI\nABCDEFGHIJKLMNOPQ\r\nABCDEFGHIJKLMNOPQR",
                          {"", "A", "AB", "ABC", "ABCD", "ABCDE", "ABCDEF", "ABCDEFG", "ABCDEFGH",
                           "ABCDEFGHI", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQR"}},
                      LineEndCase{"LongLinesWhole",
                                  std::string(300, 'a') + "\n" + std::string(255, 'b') + "\nc",
                                  {std::string(300, 'a'), std::string(255, 'b'), "c"}}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) { return info.param.name; });

TEST(LineReaderLimitsTest, LongestLineReadsAndLongerIsRefused) {
  const std::size_t max = LineReader::kMaxLineLength;
  {
    StringSource source("G90\n" + std::string(max, 'x') + "\nM30\n", 4096);
    LineReader reader(source, 1000);
    LineReader::Status status;
    std::vector<std::string> lines = ReadAll(reader, &status);
    EXPECT_EQ(status, LineReader::Status::kLastLine);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].size(), max);
  }
  {
    StringSource source("G90\n" + std::string(max + 1, 'x') + "\nM30\n", 4096);
    LineReader reader(source, 1000);
    LineReader::Status status;
    ReadAll(reader, &status);
    EXPECT_EQ(status, LineReader::Status::kTooLong);
    EXPECT_EQ(reader.line_number(), 2u);
  }
}

// Fails every read once `good` bytes are handed out; counts its reads.
class FailingSource : public ByteSource {
 public:
  explicit FailingSource(std::string data, bool fails = true)
      : data_(std::move(data)), fails_(fails) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    ++reads;
    if (pos_ == data_.size()) return fails_ ? -1 : 0;
    std::size_t n = std::min(size, data_.size() - pos_);
    data_.copy(buffer, n, pos_);
    pos_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  bool NeverWaits() const override { return never_waits; }

  int reads = 0;
  bool never_waits = false;

 private:
  std::string data_;
  bool fails_;
  std::size_t pos_ = 0;
};

TEST(LineReaderLimitsTest, ReadErrorIsReportedNotTakenForTheEnd) {
  for (std::string data : {"A\nB", "A\nB\n", ""}) {
    for (bool ahead : {false, true}) {
      FailingSource source(data);
      source.never_waits = ahead;
      LineReader reader(source, 2);
      LineReader::Status status;
      ReadAll(reader, &status);
      EXPECT_EQ(status, LineReader::Status::kReadError) << data;
    }
  }
}

// Reading ahead on a thread makes the very reads the reader makes without
// it, and none past the one that ends the input: an end, an error, a Ctrl-Z.
TEST(LineReaderLimitsTest, ReadingAheadMakesTheSameReads) {
  for (std::string data :
       {std::string("A\nB\nC\n"), std::string("A\nB\x1A") + "C\nD\n", std::string("\x1A"),
        std::string(""), std::string(100, 'x') + "\n" + std::string(30, 'y')}) {
    for (bool fails : {false, true}) {
      for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
        SCOPED_TRACE(data + (fails ? ", failing" : "") + ", block " + std::to_string(block));
        FailingSource plain(data, fails);
        FailingSource ahead(data, fails);
        ahead.never_waits = true;
        LineReader::Status plain_status, ahead_status;
        std::vector<std::string> plain_lines, ahead_lines;
        {
          LineReader reader(plain, block);
          plain_lines = ReadAll(reader, &plain_status);
        }
        {
          LineReader reader(ahead, block);
          ahead_lines = ReadAll(reader, &ahead_status);
        }
        EXPECT_EQ(ahead_lines, plain_lines);
        EXPECT_EQ(ahead_status, plain_status);
        EXPECT_EQ(ahead.reads, plain.reads);
      }
    }
  }
}

// Takes `fail_at` bytes, then refuses every write; records how it was called.
class CountingSink : public ByteSink {
 public:
  explicit CountingSink(std::size_t fail_at = std::string::npos) : fail_at_(fail_at) {}
  bool Write(const char* data, std::size_t size) override {
    ++writes;
    if (bytes.size() + size > fail_at_) return false;
    bytes.append(data, size);
    return true;
  }
  bool NeverWaits() const override { return never_waits; }
  std::string bytes;
  int writes = 0;
  bool never_waits = false;

 private:
  std::size_t fail_at_;
};

TEST(TextWriterTest, EveryLineFeedBecomesCrLfAndBlocksAreLarge) {
  CountingSink sink;
  TextWriter writer(sink, 8);
  writer.Write("G0\nG1X1\n");
  writer.Write("\n\nA");
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.bytes, "G0\r\nG1X1\r\n\r\n\r\nA");
  EXPECT_EQ(sink.writes, 2);  // once full at 8 bytes, then the rest on Flush
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.writes, 2);
}

TEST(TextWriterTest, FailureIsSticky) {
  CountingSink sink(4);
  TextWriter writer(sink, 4);
  writer.Write("AB\nCD\n");
  EXPECT_TRUE(writer.failed());
  int writes = sink.writes;
  writer.Write("more\n");
  EXPECT_FALSE(writer.Flush());
  EXPECT_EQ(sink.writes, writes);
  EXPECT_EQ(sink.bytes, "AB\r\n");
}

// Written behind on a thread, a failed write shows at a later hand-over, and
// always by Flush; nothing is written after it, and what came before it is
// all there.
TEST(TextWriterTest, FailureBehindIsReportedByFlush) {
  for (std::size_t fail_at : {std::size_t{0}, std::size_t{4}, std::size_t{10}, std::size_t{11}}) {
    SCOPED_TRACE(fail_at);
    CountingSink sink(fail_at);
    sink.never_waits = true;
    TextWriter writer(sink, 4);
    for (int i = 0; i < 20; ++i) writer.Write("AB\n");
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.failed());
    std::string taken;
    for (std::size_t i = 0; i < fail_at / 4; ++i) taken += "AB\r\n";
    EXPECT_EQ(sink.bytes, taken);
    EXPECT_EQ(sink.writes, static_cast<int>(fail_at / 4) + 1);
  }
}

// WriteLine must be Write of the line plus "\n" in every respect a sink can
// see: the bytes, the hand-overs, and what a failing sink gets.
TEST(TextWriterTest, WriteLineActsAsWriteWithLineFeed) {
  const std::vector<std::string> lines = {"", "G1", "X", "G1X1.5Y2", "", "M30", "G0X10.000Y20.000"};
  for (std::size_t capacity = 1; capacity <= 12; ++capacity) {
    for (std::size_t fail_at :
         {std::string::npos, std::size_t{0}, std::size_t{7}, std::size_t{13}}) {
      CountingSink by_write(fail_at);
      CountingSink by_line(fail_at);
      TextWriter write(by_write, capacity);
      TextWriter line(by_line, capacity);
      for (const std::string& text : lines) {
        write.Write(text + "\n");
        line.WriteLine(text);
        ASSERT_EQ(line.failed(), write.failed()) << capacity << " " << text;
      }
      EXPECT_EQ(line.Flush(), write.Flush());
      EXPECT_EQ(by_line.bytes, by_write.bytes) << capacity;
      EXPECT_EQ(by_line.writes, by_write.writes) << capacity;
    }
  }
}

// A marked line's text stays whole in the writer for the observer, however
// small the buffer, while what came before the mark is handed over; the
// bytes reach the sink unchanged and in order.
TEST(TextWriterTest, MarkedTextIsKeptWhole) {
  for (std::size_t capacity : {std::size_t{1}, std::size_t{4}, std::size_t{8}, std::size_t{64}}) {
    for (bool behind : {false, true}) {
      SCOPED_TRACE(std::to_string(capacity) + (behind ? ", written behind" : ""));
      CountingSink sink;
      sink.never_waits = behind;
      TextWriter writer(sink, capacity);
      std::string all;
      for (const std::string& line :
           {std::string("G0X1"), std::string(""), std::string("S0 M3\nG1X2.5Y7.25F900.0"),
            std::string(40, 'A')}) {
        writer.Mark();
        writer.WriteVerbatim("N1\r\n");
        writer.Write(line + "\n");
        std::string crlf = "N1\r\n";
        for (char c : line + "\n") crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(writer.MarkedText(), crlf);
        all += crlf;
      }
      EXPECT_TRUE(writer.Flush());
      EXPECT_EQ(sink.bytes, all);
    }
  }
}

}  // namespace
}  // namespace tolvane
