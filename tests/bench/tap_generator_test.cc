#include "bench/tap_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::bench {
namespace {

std::string Generate(uint64_t seed, uint64_t target) {
  std::string text;
  const uint64_t bytes = GenerateRouterFile(seed, target, [&text](std::string_view piece) {
    text.append(piece);
    return true;
  });
  EXPECT_EQ(bytes, text.size());
  return text;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text does not end in CR LF";
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(TapGeneratorTest, SameSeedSameFileOtherSeedOtherFile) {
  const std::string first = Generate(1, 3 << 20);
  EXPECT_EQ(first, Generate(1, 3 << 20));
  EXPECT_NE(first, Generate(2, 3 << 20));
}

TEST(TapGeneratorTest, FileIsAtLeastTheTargetAndAtMostOneToolpathMore) {
  for (uint64_t target : {0ull, 100ull, 1ull << 20, 5ull << 20}) {
    const std::string text = Generate(9, target);
    EXPECT_GE(text.size(), target);
    EXPECT_LT(text.size(), target + 8 * 1024) << target;
  }
}

// Matches `line` against `pattern`, in which '#' stands for a number as router
// posts write it (optional '-', one to three digits, '.', three digits) and
// every other character for itself. The numbers go to `numbers`, in thousandths.
bool Matches(std::string_view line, std::string_view pattern, std::vector<int64_t>& numbers) {
  numbers.clear();
  std::size_t at = 0;
  for (char want : pattern) {
    if (want != '#') {
      if (at >= line.size() || line[at] != want) return false;
      ++at;
      continue;
    }
    const bool negative = at < line.size() && line[at] == '-';
    if (negative) ++at;
    int64_t value = 0;
    std::size_t digits = 0;
    for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at, ++digits) {
      value = value * 10 + (line[at] - '0');
    }
    if (digits < 1 || digits > 3 || at >= line.size() || line[at] != '.') return false;
    ++at;
    for (int n = 0; n < 3; ++n, ++at) {
      if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) return false;
      value = value * 10 + (line[at] - '0');
    }
    numbers.push_back(negative ? -value : value);
  }
  return at == line.size();
}

TEST(TapGeneratorTest, EveryLineIsARouterBlockWithCrLf) {
  const std::string text = Generate(3, 2 << 20);
  const std::vector<std::string> lines = SplitCrLf(text);
  ASSERT_GT(lines.size(), 20u);
  const std::vector<std::string> header = {
      "%", "G90", "G21", "G0Z5.000", "T1", "S12000M3", "G0X0.000Y0.000Z5.000"};
  const std::vector<std::string> trailer = {"G0Z5.000", "G0X0.000Y0.000", "M5", "M30"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), header);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), trailer);

  // Moves that end somewhere, then the others; arcs also carry their centre.
  const std::vector<std::string_view> moves = {"G0X#Y#Z5.000", "G1X#Y#F1500.0", "G1X#Y#",
                                               "G2X#Y#I#J#", "G3X#Y#I#J#"};
  const std::vector<std::string_view> others = {"G1Z#F500.0", "G0Z5.000"};
  int64_t x = 0;
  int64_t y = 0;
  std::size_t arcs = 0;
  std::vector<int64_t> numbers;
  for (std::size_t n = 7; n + 4 < lines.size(); ++n) {
    const std::string& line = lines[n];
    const bool move = std::any_of(moves.begin(), moves.end(),
                                  [&](std::string_view p) { return Matches(line, p, numbers); });
    if (!move) {
      ASSERT_TRUE(std::any_of(others.begin(), others.end(),
                              [&](std::string_view p) { return Matches(line, p, numbers); }))
          << "line " << n << ": " << line;
      continue;
    }
    const int64_t ex = numbers[0];
    const int64_t ey = numbers[1];
    EXPECT_TRUE(ex >= 0 && ey >= 0 && ex <= kBedSize && ey <= kBedSize) << line;
    if (numbers.size() == 4) {
      // The end lies on the circle through the start: a G-code sender
      // rejects an arc whose two radii differ.
      const int64_t cx = x + numbers[2];
      const int64_t cy = y + numbers[3];
      EXPECT_EQ((x - cx) * (x - cx) + (y - cy) * (y - cy),
                (ex - cx) * (ex - cx) + (ey - cy) * (ey - cy))
          << line;
      ++arcs;
    }
    x = ex;
    y = ey;
  }
  EXPECT_GT(arcs, lines.size() / 10);
}

struct MillimetreCase {
  int32_t thousandths;
  const char* text;
};

void PrintTo(const MillimetreCase& c, std::ostream* os) { *os << c.text; }

class AppendMillimetresTest : public ::testing::TestWithParam<MillimetreCase> {};

TEST_P(AppendMillimetresTest, WritesThreeFractionDigits) {
  std::string out = "X";
  AppendMillimetres(out, GetParam().thousandths);
  EXPECT_EQ(out, std::string("X") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, AppendMillimetresTest,
                         ::testing::Values(MillimetreCase{0, "0.000"}, MillimetreCase{5, "0.005"},
                                           MillimetreCase{-1000, "-1.000"},
                                           MillimetreCase{-50, "-0.050"},
                                           MillimetreCase{12345, "12.345"},
                                           MillimetreCase{600000, "600.000"}),
                         [](const ::testing::TestParamInfo<MillimetreCase>& info) {
                           std::string name;
                           for (const char* c = info.param.text; *c != 0; ++c) {
                             name += *c == '-'   ? std::string("Minus")
                                     : *c == '.' ? std::string("_")
                                                 : std::string(1, *c);
                           }
                           return name;
                         });

}  // namespace
}  // namespace tolvane::bench
