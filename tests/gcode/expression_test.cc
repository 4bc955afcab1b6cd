// Parameters and expressions: the values lines compute, the words they make,
// and what does not evaluate.
#include "engine/gcode/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Parameters a few cases read: #1 = 3, #2 = -2, #<_top> = 10, #<local> = 4,
// #5221 set by the file, #7 = 2 so that ##7 reads #2.
Parameters Sample() {
  Parameters p;
  std::string error;
  const std::vector<Assignment> set = {{{1, ""}, 3.0},      {{2, ""}, -2.0},   {{0, "_top"}, 10},
                                       {{0, "local"}, 4.0}, {{5221, ""}, 1.5}, {{7, ""}, 2.0}};
  EXPECT_TRUE(Assign(p, set, error)) << error;
  return p;
}

TEST(ExpressionTest, ValuesAsTheControllerComputesThem) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"[1 + 2 * 3]", 7},
      {"[[1 + 2] * 3]", 9},
      {"[2 ** 3 ** 2]", 64},  // left to right
      {"[2 * 3 ** 2]", 18},   // ** binds tighter
      {"[10 - 4 - 3]", 3},
      {"[12 / 4 / 3]", 1},
      {"[7 MOD 3]", 1},
      {"[-7 MOD 3]", 2},  // the remainder is never negative
      {"[7.5 mod 2]", 1.5},
      {"[1 + 2 EQ 3]", 1},  // comparisons bind looser than arithmetic
      {"[1 EQ 1.00001]", 1},
      {"[1 NE 1.001]", 1},
      {"[2 GT 1]", 1},
      {"[1 GT 1]", 0},
      {"[1 GE 1]", 1},
      {"[1 LT 2]", 1},
      {"[2 LE 1]", 0},
      {"[1 LT 2 AND 3 LT 2]", 0},  // logic binds loosest
      {"[0 OR 2]", 1},
      {"[1 XOR 1]", 0},
      {"[1 XOR 0]", 1},
      {"-[2 + 3]", -5},
      {"[-#1 + 1]", -2},
      {"#1", 3},
      {"##7", -2},
      {"#[3 - 2]", 3},
      {"#<_top>", 10},
      {"#<Lo cal>", 4},  // names are read without blanks, in any case
      {"#5221", 1.5},
      {"#31", 0},  // a numbered parameter never set is 0
      {"ABS[-2.5]", 2.5},
      {"SIN[30]", 0.5},
      {"COS[60]", 0.5},
      {"TAN[45]", 1},
      {"ASIN[1]", 90},
      {"ACOS[0]", 90},
      {"ATAN[1]/[1]", 45},
      {"ATAN[1]/[-1]", 135},
      {"SQRT[16]", 4},
      {"EXP[0]", 1},
      {"LN[1]", 0},
      {"FIX[-2.5]", -3},
      {"FUP[-2.5]", -2},
      {"FIX[2.7]", 2},
      {"FUP[2.1]", 3},
      {"ROUND[2.5]", 3},
      {"ROUND[-2.5]", -3},
      {"EXISTS[#<_top>]", 1},
      {"EXISTS[#<_none>]", 0},
      {"[ 1.5 + .5 ]", 2},
  };
  const Parameters p = Sample();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    double value = 0.0;
    std::size_t i = 0;
    ASSERT_TRUE(ReadValue(c.text, i, p, value, error)) << error;
    EXPECT_NEAR(value, c.value, 1e-9);
    EXPECT_EQ(i, std::string(c.text).size());
  }
}

TEST(ExpressionTest, WhatDoesNotEvaluateIsNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[1 / 0]", "a division by zero"},
      {"[1 MOD 0]", "MOD by zero"},
      {"SQRT[-1]", "SQRT of -1, below 0"},
      {"LN[0]", "LN of 0, not above 0"},
      {"ACOS[2]", "ACOS of 2, outside -1..1"},
      {"[10 ** 400]", "a value out of range"},
      {"#<_never>", "#<_never> is read before it is set"},
      {"#<local_never>", "#<local_never> is read before it is set"},
      {"#5061", "#5061 holds the machine's own state, which the file does not tell"},
      {"#5400", "parameter #5400 is none of #1 to #5399"},
      {"#0", "parameter #0 is none of #1 to #5399"},
      {"#1.5", "parameter #1.5 is none of #1 to #5399"},
      {"[1 + 2", "expression \"[1 + 2\" lacks its \"]\""},
      {"[1 FOO 2]", "the word \"FOO 2]\" is no operator"},
      {"BIN[3]", "the word \"BIN[3]\" is no function"},
      {"[1 2 3 , 4]", "an operator is missing before \", 4]\""},
      {"[-.]", "the number \".]\" cannot be read"},
      {"ATAN[1]", "ATAN is written ATAN[y]/[x]"},
      {"[", "a value is missing at the end of the line"},
  };
  const Parameters p = Sample();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    double value = 0.0;
    std::size_t i = 0;
    EXPECT_FALSE(ReadValue(c.text, i, p, value, error));
    EXPECT_EQ(error, c.error);
  }
}

// Brackets nested a megabyte deep are refused, not followed down the stack.
TEST(ExpressionTest, NestingIsBounded) {
  const std::string deep = std::string(1 << 20, '[') + "1" + std::string(1 << 20, ']');
  const Parameters p;
  std::string error;
  double value = 0.0;
  std::size_t i = 0;
  EXPECT_FALSE(ReadValue(deep, i, p, value, error));
  EXPECT_EQ(error, "expressions nest deeper than 64");
}

// A line's words come out as ParseBlock reads the same words written with
// plain numbers, and its settings take effect only after the whole line.
TEST(ExpressionTest, LinesBecomePlainWordsAndSettingsComeAfter) {
  struct Case {
    const char* line;
    const char* plain;        // the same words with their values written out
    std::vector<double> set;  // #1, #2 after the line
  };
  const Case cases[] = {
      {"G1 X[#1 * 2] Y#2 F[100]", "G1 X6 Y-2 F100", {3, -2}},
      {"G0 X-#1 (comment [#9 / 0]) Y-[#2]", "G0 X-3 Y2", {3, -2}},
      {"#1 = 5 #2 = [#1 + 1] G1 X#1", "G1 X3", {5, 4}},  // #2 and X read the old #1
      {"#2=#1 #1=#2", "", {-2, 3}},                      // a swap
      {"g1x#1y#2 ; [#1/0]", "G1 X3 Y-2", {3, -2}},
      {"G[1] X[#<_top> / 4]", "G1 X2.5", {3, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Parameters p = Sample();
    ASSERT_TRUE(NeedsEvaluation(c.line));
    Block evaluated, plain;
    std::vector<Assignment> assignments;
    std::string error;
    ASSERT_TRUE(ReadEvaluatedBlock(c.line, p, evaluated, assignments, error)) << error;
    ParseBlock(c.plain, plain);
    ASSERT_EQ(evaluated.words.size(), plain.words.size());
    for (std::size_t k = 0; k < plain.words.size(); ++k) {
      EXPECT_EQ(evaluated.words[k].letter, plain.words[k].letter);
      EXPECT_DOUBLE_EQ(evaluated.words[k].value, plain.words[k].value);
    }
    ASSERT_TRUE(Assign(p, assignments, error)) << error;
    EXPECT_EQ(p.numbered[1], c.set[0]);
    EXPECT_EQ(p.numbered[2], c.set[1]);
  }
  EXPECT_FALSE(NeedsEvaluation("G1 X1 (#1 [2])"));
  EXPECT_FALSE(NeedsEvaluation("G1 X1 ; #1"));
  // A line of no bytes, as an empty view gives it (checked under UBSan).
  EXPECT_FALSE(NeedsEvaluation(std::string_view()));
}

TEST(ExpressionTest, LinesThatDoNotReadAreNamed) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"G1 X#1 Y", "the word \"Y\" has no number"},
      {"G1 X[#1],5", "the number of \"X[#1],5\" cannot be read"},
      {"G[1.5] X#1", "\"G1.5\" is no command (from \"G[1.5]\")"},
      {"M[3.5] X#1", "\"M3.5\" is no command (from \"M[3.5]\")"},
      {"#1 X2", "parameter #1 is read where a word or \"=\" belongs"},
      {"X#1 O100 call", "an O-word stands inside the line"},
      {"X#1 [2]", "the text \"[2]\" is no word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Parameters p = Sample();
    Block block;
    std::vector<Assignment> assignments;
    std::string error;
    EXPECT_FALSE(ReadEvaluatedBlock(c.line, p, block, assignments, error));
    EXPECT_EQ(error, c.error);
  }
}

// Named parameters past the bound are refused rather than kept.
TEST(ExpressionTest, NamedParametersAreBounded) {
  Parameters p;
  std::string error;
  for (std::size_t k = 0; k < Parameters::kMaxNamed; ++k) {
    ASSERT_TRUE(WriteParameter(p, {0, "_n" + std::to_string(k)}, 1.0, error)) << error;
  }
  EXPECT_TRUE(WriteParameter(p, {0, "_n0"}, 2.0, error)) << "setting one again takes no room";
  EXPECT_FALSE(WriteParameter(p, {0, "_more"}, 1.0, error));
  EXPECT_EQ(error, "it sets more than 10000 named parameters");
}

}  // namespace
}  // namespace tolvane
