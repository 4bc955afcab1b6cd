// The lines read ahead for GRBL-safe give what reading them one by one gives:
// the same lines, statuses and words, at any chunk size, block size and
// count of reader threads.
#include "engine/safe/parsed_lines.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/byte_streams.h"

namespace tolvane {
namespace {

using testing::StringSource;

// One line as the conversion is handed it.
struct Got {
  Got(LineReader::Status s, std::string_view l) : status(s), line(l) {}
  LineReader::Status status;
  std::string line;
  bool read = false;  // words were read ahead
  std::vector<Word> words;
  bool dollar = false, percent = false;
};

bool SameWords(const std::vector<Word>& a, const std::vector<Word>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].letter != b[i].letter || a[i].has_value != b[i].has_value ||
        std::bit_cast<uint64_t>(a[i].value) != std::bit_cast<uint64_t>(b[i].value)) {
      return false;
    }
  }
  return true;
}

struct Source {
  Source(std::string d, std::size_t size = 1 << 20, std::optional<std::size_t> fail = {})
      : data(std::move(d)), read_size(size), fail_after(fail) {}
  std::string data;
  std::size_t read_size;
  std::optional<std::size_t> fail_after;
};

// The lines as LineReader gives them, one by one, with ParseBlock's words.
std::vector<Got> InTurn(const Source& s, std::size_t block_size) {
  StringSource source(s.data, s.read_size, s.fail_after);
  LineReader reader(source, block_size);
  std::vector<Got> lines;
  for (;;) {
    std::string_view line;
    Got got(reader.ReadLine(line), line);
    Block block;
    ParseBlock(line, block);
    got.read = block.o_keyword.empty() && block.bad.empty() && !block.evaluate &&
               block.words.size() <= ParsedLines::kMaxWords;
    if (got.read) {
      got.words = block.words;
      got.dollar = block.dollar;
      got.percent = block.percent;
    }
    if (got.status == LineReader::Status::kTooLong ||
        got.status == LineReader::Status::kReadError) {
      got = Got(got.status, "");
    }
    lines.push_back(got);
    if (got.status != LineReader::Status::kLine) return lines;
  }
}

std::vector<Got> ReadAhead(const Source& s, std::size_t block_size, unsigned readers,
                           std::size_t chunk) {
  StringSource source(s.data, s.read_size, s.fail_after);
  LineReader reader(source, block_size);
  ParsedLines parsed(reader, readers, chunk);
  std::vector<Got> lines;
  for (;;) {
    std::string_view line;
    const Block* block = nullptr;
    Got got(parsed.Next(line, block), line);
    if (block) {
      got.read = true;
      got.words = block->words;
      got.dollar = block->dollar;
      got.percent = block->percent;
    }
    if (got.status == LineReader::Status::kTooLong ||
        got.status == LineReader::Status::kReadError) {
      got = Got(got.status, "");
    }
    lines.push_back(got);
    if (got.status != LineReader::Status::kLine) return lines;
  }
}

// Compares, reporting the first line that differs.
void ExpectSame(const Source& s, std::size_t block_size, unsigned readers, std::size_t chunk) {
  SCOPED_TRACE(::testing::Message()
               << "block " << block_size << ", readers " << readers << ", chunk " << chunk);
  const std::vector<Got> want = InTurn(s, block_size);
  const std::vector<Got> got = ReadAhead(s, block_size, readers, chunk);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Got& a = got[i];
    const Got& b = want[i];
    ASSERT_TRUE(a.status == b.status && a.line == b.line && a.read == b.read &&
                SameWords(a.words, b.words) && a.dollar == b.dollar && a.percent == b.percent)
        << "line " << i + 1 << " \"" << b.line << "\"";
  }
}

// A job of every kind of line, `copies` times over, its line ends `end`.
std::string Job(const std::string& end, int copies) {
  const char* lines[] = {
      "%",
      "G21 G90 (a comment with X1 inside)",
      "$H",
      "G0 X1.5 Y-2.25 Z5",
      "g1 x 1 . 5 y2 f300 ; the rest",
      "G2 X10 Y10 I5 J0",
      "#1 = [#1 + 1]",
      "O100 sub",
      "O100 endsub",
      "G1 X10,5",
      "G1.5 X1",
      "G1 X1 Y2 Z3 A4 B5 C6 I7 J8 K9 F10 S11 P12 Q13 R14 G1 X1 Y2 Z3 A4 B5 C6 I7 J8 K9 F10 S11 "
      "P12 Q13 R14 X1 Y2 Z3 A4 B5 C6 I7 J8 K9 F10 S11 P12 Q13 R14 X1 Y2 Z3 A4 B5 C6 I7 J8 K9 F10 "
      "S11 P12 Q13 R14 G1 X1 Y2 Z3 A4 B5 C6 I7 J8 K9 F10 S11 P12 Q13 R14",
      "M30",
  };
  std::string job;
  for (int c = 0; c < copies; ++c) {
    for (const char* line : lines) {
      job += line;
      job += end;
    }
    job += "G1 X" + std::to_string(c) + ".125 Y" + std::to_string(c * 7 % 1000) + end;
  }
  return job;
}

TEST(ParsedLinesTest, TheSameLinesAndWordsAsReadingThemInTurn) {
  std::vector<Source> sources = {
      {""},
      {"G1 X1"},
      {"\r\n\r\nG1 X1\r\n"},
      {Job("\n", 1)},
      {Job("\r", 2)},
      {Job("\r\n", 3)},
      {Job("\r\n\n\r", 2)},
      {"G1 X1\nG1 X2\x1AG1 X3\nG1 X4\n"},  // the input ends at a Ctrl-Z
      {Job("\r\n", 3), 7},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.data.substr(0, 40));
    for (const std::size_t block : {1, 5, 1 << 18}) {
      for (const unsigned readers : {0u, 1u, 3u}) {
        for (const std::size_t chunk : {1, 2, 17, 1 << 16}) ExpectSame(s, block, readers, chunk);
      }
    }
  }
}

// Enough lines that every chunk is filled, read and handed out many times.
TEST(ParsedLinesTest, ManyChunksKeepTheirOrder) {
  const Source s{Job("\r\n", 1000)};
  for (const unsigned readers : {0u, 1u, 2u, 4u}) {
    for (const std::size_t chunk : {3, 100, 4096, 1 << 16}) ExpectSame(s, 1 << 18, readers, chunk);
  }
}

// The input failing, or a line too long to hold, ends the lines at the same
// line, with the same status, wherever it falls in a chunk.
TEST(ParsedLinesTest, AReadErrorOrALongLineEndsWhereReadingInTurnEnds) {
  const std::string job = Job("\r\n", 40);
  std::vector<Source> sources;
  for (const std::size_t at : {0, 1, 9, 100, 1000, 4000}) sources.push_back({job, 64, at});
  sources.push_back(
      {job + std::string(LineReader::kMaxLineLength + 1, 'X') + "\r\n" + job, 1 << 16});
  for (const Source& s : sources) {
    SCOPED_TRACE(::testing::Message() << "fail after " << s.fail_after.value_or(0));
    for (const unsigned readers : {0u, 2u}) {
      for (const std::size_t chunk : {1, 50, 1 << 16}) ExpectSame(s, 256, readers, chunk);
    }
  }
}

}  // namespace
}  // namespace tolvane
