#include "engine/rules/rewrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <string>
#include <vector>

#include "engine/base/ascii.h"
#include "engine/rules/rule_bytes.h"
#include "tests/support/byte_streams.h"

namespace tolvane {
namespace {

using testing::Crlf;
using testing::StringSink;

struct LineCase {
  std::string input;
  std::string written;  // with "\n" line ends; the file gets CR LF
};

// Feeds `lines` in order through one RunState and checks what each one wrote.
void ExpectPipeline(const ConversionSettings& settings, const std::vector<LineCase>& lines,
                    RunState& state) {
  StringSink sink;
  TextWriter writer(sink);
  for (const LineCase& c : lines) {
    SCOPED_TRACE("input line: " + c.input);
    sink.bytes.clear();
    std::string line = c.input;
    RewriteLine(line, settings, state, writer);
    ASSERT_TRUE(writer.Flush());
    EXPECT_EQ(sink.bytes, Crlf(c.written));
  }
}

// A short router job as a Vectric-style post writes it.
const std::vector<std::string> kRouterJob = {
    "%",
    "G90",
    "G21",
    "G0Z5.000",
    "T1",
    "S12000M3",
    "G0X0.000Y0.000Z5.000",
    "G0X10.000Y10.000Z5.000",
    "G1Z-1.000F500.0",
    "G1X20.000Y10.000F1500.0",
    "G1X20.000Y20.000",
    "G0Z5.000",
    "G0X0.000Y0.000",
    "M5",
    "M30",
};

std::vector<LineCase> Pair(const std::vector<std::string>& written) {
  std::vector<LineCase> cases;
  for (std::size_t i = 0; i < kRouterJob.size(); ++i) cases.push_back({kRouterJob[i], written[i]});
  return cases;
}

TEST(RewriteLineTest, DefaultSettingsRewriteRouterJob) {
  RunState state;
  ExpectPipeline(ConversionSettings{},
                 Pair({
                     "%\n",
                     "G90\n",
                     "G21\n",
                     "S0 M3\n",
                     "",
                     "",
                     "G0X0.000Y0.000\n",
                     "G0X10.000Y10.000\n",
                     "G0 F30 S255\n",
                     "G1X20.000Y10.000F1500.0\n",
                     "G1X20.000Y20.000\n",
                     "",
                     "G0X0.000Y0.000\n",
                     "M5\n",
                     "",
                 }),
                 state);
  EXPECT_EQ(state.MinX, 20.0f);
  EXPECT_EQ(state.MaxX, 20.0f);
  EXPECT_EQ(state.MinY, 10.0f);
  EXPECT_EQ(state.MaxY, 20.0f);
  EXPECT_EQ(state.PauseCount, 0);
}

TEST(RewriteLineTest, WrapDwellsAndFeedReplacement) {
  ConversionSettings settings;
  settings.Wrap = 1;
  settings.InsertG4 = 1;
  settings.LineCount = 3;
  settings.ReplaceF = 1;
  settings.Divide10 = 1;
  settings.FeedRate = 305;
  RunState state;
  ExpectPipeline(settings,
                 Pair({
                     "%\n",
                     "G90\n",
                     "G21\n",
                     "S0 M3\nS0\nG0\nG4 P120.\nG1\n",
                     "",
                     "",
                     "G0X0.000Y0.000\n",
                     "G0X10.000Y10.000\n",
                     "G0 F30.5 S255\nS255\n",
                     "G1X20.000Y10.000\n",
                     "G1X20.000Y20.000\n",
                     "S0\nG0\nG4 P120.\nG1\n",
                     "G0X0.000Y0.000\n",
                     "M5\n",
                     "",
                 }),
                 state);
  EXPECT_EQ(state.PauseCount, 2);
  EXPECT_EQ(state.MinX, 20.0f);
  EXPECT_EQ(state.MaxY, 20.0f);
}

TEST(RewriteLineTest, CommentLinesBypassEveryRule) {
  RunState state;
  ExpectPipeline(ConversionSettings{},
                 {
                     {"  (G0 M3 S1000 Z5 T2 X9)\t", "(G0 M3 S1000 Z5 T2 X9)\n"},
                     {"(G1 F100)", ""},
                 },
                 state);
  EXPECT_TRUE(state.FirstG0Pending);
  EXPECT_FALSE(state.UnitsSeen);
  EXPECT_TRUE(state.LaserLit);
  EXPECT_EQ(state.MaxX, -1e10f);
  EXPECT_EQ(state.BlockCount, 1);
}

TEST(RewriteLineTest, UnitsAndAirAssistComeBeforeTheFirstX) {
  ConversionSettings settings;
  settings.Metric = -1;  // no button selected counts as millimetres
  settings.RemoveM8 = 1;
  RunState state;
  ExpectPipeline(settings,
                 {
                     {"G1X5.0", "S0 M3\nG0 F30 S255\nG21\nM8\nG1X5.0\n"},
                     {"G1X6.0", "G1X6.0\n"},
                 },
                 state);
  EXPECT_EQ(state.BlockCount, 3);
}

TEST(RewriteLineTest, AxisWithoutNumberTakesThePreviousCoordinate) {
  RunState state;
  ExpectPipeline(ConversionSettings{},
                 {
                     {"G20", "G20\n"},
                     {"G1X7Y3", "S0 M3\nG0 F30 S255\nG1X7Y3\n"},
                     {"XA", "XA\n"},  // still cutting: X takes the 3 last read after Y
                 },
                 state);
  EXPECT_EQ(state.MinX, 3.0f);
  EXPECT_EQ(state.MaxX, 7.0f);
}

// G00 and G01 both hold "G0"; a line holding both "G1" (here in G17) and
// "G0" ends the cutting move too.
TEST(RewriteLineTest, RapidMovesTakeNoBounds) {
  RunState state;
  ExpectPipeline(ConversionSettings{},
                 {
                     {"G21", "G21\n"},
                     {"G01X5Y5", "S0 M3\nG01X5Y5\n"},
                     {"X8Y8", "X8Y8\n"},
                     {"G1X1Y1", "G0 F30 S255\nG1X1Y1\n"},
                     {"G17G0X9Y9", "G17G0X9Y9\n"},
                     {"X7Y7", "X7Y7\n"},
                 },
                 state);
  EXPECT_EQ(state.MinX, 1.0f);
  EXPECT_EQ(state.MaxX, 1.0f);
  EXPECT_EQ(state.MaxY, 1.0f);
}

TEST(RewriteLineTest, DynamicModeArmsWithM4AndDwellsWithoutMoves) {
  ConversionSettings settings;
  settings.LaserMd = 1;
  settings.InsertG4 = 1;
  settings.ForceG4 = 1;
  settings.LineCount = 1;
  RunState state;
  ExpectPipeline(settings,
                 {
                     {"G21", "G21\n"},
                     {"G0X1", "S0 M4\nG4 P120.\nG0X1\n"},
                 },
                 state);
  EXPECT_EQ(state.PauseCount, 1);
}

TEST(RewriteLineTest, LineCountZeroForcesADwellBeforeEveryLineButComments) {
  ConversionSettings settings;
  settings.InsertG4 = 1;
  settings.ForceG4 = 1;
  settings.LineCount = 0;
  RunState state;
  ExpectPipeline(settings,
                 {
                     {"G90", "G0\nG4 P120.\nG1\nG90\n"},
                     {"(note)", "(note)\n"},
                     {"M5", "G0\nG4 P120.\nG1\nM5\n"},
                 },
                 state);
  EXPECT_EQ(state.PauseCount, 2);
}

TEST(RewriteLineTest, RemoveZOfTwoKeepsZWords) {
  ConversionSettings settings;
  settings.RemoveZ = 2;
  RunState state;
  ExpectPipeline(settings,
                 {
                     {"G21", "G21\n"},
                     {"G0X1Z5", "S0 M3\nG0X1Z5\n"},
                     {"G1Z-1F100", "G0 F30 S255\nG1Z-1F100\n"},
                 },
                 state);
}

TEST(RewriteLineTest, ArmingBlockLeftOpenWhenModeWasWritten) {
  ConversionSettings settings;
  settings.Wrap = 1;
  struct Case {
    std::string name;
    std::vector<LineCase> lines;
  };
  // A laser-off block before the first rapid move writes the mode; the later
  // arming text then runs on into the next block written, unless that block
  // has an S word of its own (GRBL rejects "S0 S0").
  for (const Case& c : std::vector<Case>{
           {"continued by units", {{"Z2", "S0 M3\n"}, {"G0X1", "S0 G20\nM8\nG0X1\n"}}},
           {"ended before laser-off",
            {{"G21", "G21\n"}, {"Z2", "S0 M3\n"}, {"Z0", "S255\n"}, {"G0Z2", "S0 \nS0\n"}}},
           {"ended before preamble",
            {{"G21", "G21\n"}, {"Z2", "S0 M3\n"}, {"G1Z-1F90", "S0 \nG0 F30 S255\nS255\n"}}},
           {"ended before a line's second S",
            {{"G21", "G21\n"}, {"Z2", "S0 M3\n"}, {"G0 S1 S2 X1", "S0 \nG0  S2 X1\n"}}},
           {"a comment's S does not count",
            {{"G21", "G21\n"}, {"Z2", "S0 M3\n"}, {"G0", "S0 "}, {"(S1)", "(S1)\n"}}},
       }) {
    SCOPED_TRACE(c.name);
    RunState state;
    ExpectPipeline(settings, c.lines, state);
    EXPECT_FALSE(state.ArmingOpen);
  }
}

// A job whose first cut comes before its first rapid move is armed before
// its preamble, or the laser never lights.
TEST(RewriteLineTest, CutBeforeTheFirstRapidMoveArmsFirst) {
  struct Case {
    int32_t mode;
    int32_t wrap;
    std::vector<LineCase> lines;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, {{"G21", "G21\n"}, {"G1Z-1F100", "S0 M3\nG0 F30 S255\n"}, {"G0X1", "G0X1\n"}}},
           {1, 1, {{"G21", "G21\n"}, {"G1Z2F100", "S0 M4\nG0 F30 S255\nS0\n"}}},
       }) {
    ConversionSettings settings;
    settings.LaserMd = c.mode;
    settings.Wrap = c.wrap;
    RunState state;
    ExpectPipeline(settings, c.lines, state);
    EXPECT_FALSE(state.FirstG0Pending);
  }
}

// Moves that name X or Y are kept even when they start with "G1 F"; units
// named before a comment count; a gap or a plus sign between a letter and its
// number goes with the word.
TEST(RewriteLineTest, WordsAsOtherPostsWriteThem) {
  struct Case {
    std::string name;
    std::vector<LineCase> lines;
  };
  for (const Case& c : std::vector<Case>{
           {"feed first",
            {{"G21", "G21\n"},
             {"G1 F2000.0 X12.5 Y3.0", "S0 M3\nG0 F30 S255\nG1 F2000.0 X12.5 Y3.0\n"},
             {"G1 F2000.0 Y4.0", "G1 F2000.0 Y4.0\n"},
             {"G1 F300.0 Z-0.5", ""},
             {"(G1 F1 X2)", "(G1 F1 X2)\n"}}},
           {"units before a comment",
            {{"G21 (metric)", "G21 (metric)\n"}, {"G0X1", "S0 M3\nG0X1\n"}}},
           {"units in the comment only",
            {{"G90 (G21)", "G90 (G21)\n"}, {"G0X1", "S0 M3\nG20\nM8\nG0X1\n"}}},
           {"gaps and signs",
            {{"G90 G20 (G49 G61)", "G90 G20 (G49 G61)\n"},
             {"G00 Z 5.0000", "S0 M3\nG00\n"},
             {"S 1000 M3", ""},
             {"G01 X 0.87 Y 32.59 Z -0.125 F 600", "G01 X 0.87 Y 32.59   F 600\n"},
             {"G1 Z+2.1 X6", "G0 F30 S255\nG1   X6\n"},
             {"T\t2 M5", "M5\n"}}},
       }) {
    SCOPED_TRACE(c.name);
    RunState state;
    ExpectPipeline(ConversionSettings{}, c.lines, state);
  }
}

TEST(RewriteLineTest, PowerTextFollowsLaserOn) {
  struct Case {
    int32_t laser_on;
    uint32_t custom;
    std::string preamble;
  };
  for (const Case& c : std::vector<Case>{{1, 0, "G0 F30 S500\n"},
                                         {2, 0, "G0 F30 S1000\n"},
                                         {3, 42, "G0 F30 S42\n"},
                                         {3, 4294967295u, "G0 F30 S-1\n"},
                                         {-1, 0, "G0 F30 S"}}) {
    SCOPED_TRACE(c.preamble);
    ConversionSettings settings;
    settings.LaserOn = c.laser_on;
    settings.LaserFO = c.custom;
    RunState state;
    state.UnitsSeen = true;
    ExpectPipeline(settings, {{"G1Y1", "S0 M3\n" + c.preamble + "G1Y1\n"}}, state);
  }
}

TEST(RewriteLineTest, ReplacedFeedIsAppendedToLongLines) {
  ConversionSettings settings;
  settings.ReplaceF = 1;
  RunState state;
  state.UnitsSeen = true;
  state.PreamblePending = false;
  std::string words = "G1Y1" + std::string(600, 'A');
  ExpectPipeline(settings,
                 {
                     {words + "F900", words + "F30\n"},
                     {"G1Y2F900", "G1Y2\n"},
                 },
                 state);
}

// Every field of `state`, the floats by their bits, for comparing states.
std::string StateText(const RunState& state) {
  auto bits = [](float value) {
    uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return std::to_string(b);
  };
  std::string text;
  for (bool flag :
       {state.FirstG0Pending, state.PreamblePending, state.FirstFeedPending, state.LaserLit,
        state.ModeWritten, state.UnitsSeen, state.CuttingMove, state.ArmingOpen}) {
    text += flag ? '1' : '0';
  }
  for (int32_t count : {state.BlockCount, state.PauseCount}) {
    text.append(" ").append(std::to_string(count));
  }
  for (float value : {state.Coordinate, state.MinX, state.MinY, state.MaxX, state.MaxY}) {
    text.append(" ").append(bits(value));
  }
  return text;
}

// A run must do with each line exactly what RewriteLine does, in every state
// it starts in, whether it takes the line by its shortcut or by the rules; and
// it must take lines once the job has started, those with a Z word included.
TEST(RewriteQuietRunTest, DoesWhatRewriteLineDoes) {
  const std::vector<std::string> lines = {
      "G1X20.000Y10.000",
      "G1X246.424Y592.427F1500.0",
      "G3X257.396Y561.605I4.663J-6.629",
      "G0X10.000Y10.000",
      "X1.5Y-2.25",
      "G1X-0.000Y-1000000.5",
      "G1X12345678.9Y1",
      "G1XY5",
      "G1X5Y",
      "G1X 5Y+3",
      "G1X1e3Y2",
      "G17G1X1Y1",
      "G1 F2000.0 X12.5 Y3.0",
      "G1 F900",
      "G21",
      "G20G1X1Y1",
      "G2X1Y1 ",
      " G2X1Y1",
      "G1",
      "G01X7.0Y7.0",
      "G1X.5Y5.",
      "G1X1Y1(c)",
      "G1X1Y1Z1",
      "G1X1Y1S5",
      "G1X9" + std::string(70, '0') + "Y1",
      "X9999999.5Y-9999999.5",
      "G1X0.9Y0.1",
      "Y7X3",
      "G1Y1X",
      // Lines whose one stop is a Z: taken once the laser is out for good.
      "G0Z5.000",
      "G1Z-0.683F500.0",
      "G0X245.906Y585.051Z5.000",
      "Z5X1",
      "G1 Z 5",
      "G0Z+5X1",
      "G1X1Z5z5Y2",
      "G1 F5 Z1",
      "G1 Z1 F5",
      "G0 Z5",
      "G1Z-1F300Y2",
      "G1Z-1F300",
      "G0 Z5 X1",
      "G17Z1",
      "G0Z1M3",
      // Where a Z word ends: its gap and one sign go with it; "/" and ","
      // are no part of a number.
      "G1X1Z\t-2.5 ",
      "G1X1Zz-.5Y2",
      "G1X1Z++5",
      "G1X1Z-1/2",
      "G1X1Z-1,5",
      "G1X1Z",
      "G1X1Z ",
      "G1X1Z1.234567890123456789012345Y3",
      // White space at the ends: the line is written trimmed, or dropped
      // when what is left moves nothing.
      " X-10.3183 Y-34.2653 ",
      "\tG1X1Y1\t",
      "\vX1Y2\f",
      " G1  X1   Y2 ",
      "    ",
      " \t ",
      " G1 ",
      "G0\t\t",
      " G17 ",
      " G1 F5 X1 ",
      " G1 F2300.0 ",
      " X1 Z5 ",
      " G0 Z19.0040 ",
      " G1 Z-6.65 F2300.0 ",
      " G1X1(c) ",
      " G0X1 ",
      "\tG21 ",
  };
  ConversionSettings replace_feed;
  replace_feed.ReplaceF = 1;
  ConversionSettings forced;
  forced.InsertG4 = 1;
  forced.ForceG4 = 1;
  forced.LineCount = 3;
  RunState started;
  started.FirstG0Pending = false;
  started.PreamblePending = false;
  started.UnitsSeen = true;
  started.ModeWritten = true;
  RunState cutting = started;
  cutting.CuttingMove = true;
  cutting.MinX = 0.5f;
  cutting.MaxX = 20.5f;
  cutting.MinY = -3.0f;
  cutting.MaxY = 1.0f;
  cutting.Coordinate = 42.0f;
  RunState due = cutting;
  due.BlockCount = 3;
  RunState open = cutting;
  open.ArmingOpen = true;
  RunState no_rapid_yet = cutting;
  no_rapid_yet.FirstG0Pending = true;
  RunState no_units = cutting;
  no_units.UnitsSeen = false;
  RunState out = cutting;
  out.LaserLit = false;
  ConversionSettings keep_z;
  keep_z.RemoveZ = 0;
  ConversionSettings wrap;
  wrap.Wrap = 1;

  int quiet = 0;
  int with_z = 0;
  int trimmed = 0;
  for (const ConversionSettings& settings :
       {ConversionSettings{}, replace_feed, forced, keep_z, wrap}) {
    for (const RunState& start :
         {RunState{}, started, cutting, due, open, no_rapid_yet, no_units, out}) {
      for (const std::string& input : lines) {
        SCOPED_TRACE("line " + input);
        RunState fast_state = start;
        StringSink fast_sink;
        TextWriter fast(fast_sink);
        DeferredCoordinate deferred;
        // As the reader hands it out: a line end and more after it, in a
        // block whose padding may be read.
        const std::string block = input + "\r\nM" + std::string(AlignedBlock::kPadding, '\0');
        std::size_t lines = 0;
        const std::size_t used =
            RewriteQuietRun(std::string_view(block.data(), input.size() + 3), settings, fast_state,
                            fast, deferred, nullptr, lines);
        deferred.Settle(fast_state);
        const bool taken = used > 0;
        EXPECT_EQ(used, taken ? input.size() + 2 : 0);
        EXPECT_EQ(lines, taken ? 1u : 0u);
        if (!taken) {
          ASSERT_TRUE(fast.Flush());
          EXPECT_EQ(fast_sink.bytes, "");
          EXPECT_EQ(StateText(fast_state), StateText(start));
          continue;
        }
        ++quiet;
        if (input.find('Z') != std::string::npos) ++with_z;
        if (IsSpace(input.front()) || IsSpace(input.back())) ++trimmed;
        RunState rules_state = start;
        StringSink rules_sink;
        TextWriter rules(rules_sink);
        std::string line = input;
        RewriteLine(line, settings, rules_state, rules);
        ASSERT_TRUE(fast.Flush() && rules.Flush());
        EXPECT_EQ(fast_sink.bytes, rules_sink.bytes);
        EXPECT_EQ(StateText(fast_state), StateText(rules_state));
      }
    }
  }
  EXPECT_GT(quiet, 0);
  EXPECT_GT(with_z, 0);
  EXPECT_GT(trimmed, 0);
}

TEST(StripWordTest, DeletesTheRunOfTheWordSet) {
  struct Case {
    std::string line;
    std::size_t position;
    std::string_view set;
    std::string result;
  };
  for (const Case& c : std::vector<Case>{
           {"G1Z-1.000F500.0", 2, kWordSetZ, "G1F500.0"},
           {"S12000M3", 0, kWordSetS, "M3"},
           {"G0m30X1", 2, kWordSetM, "G0X1"},
           {"T1", 0, kWordSetT, ""},
           {"G1X1", 0, kWordSetM, "G1X1"},
           {"G1", 2, kWordSetM, "G1"},
           {"G1", 9, kWordSetM, "G1"},
           {"S 1000", 0, kWordSetS, ""},
           {"S \t+1000M3", 0, kWordSetS, "M3"},
           {"S++5", 0, kWordSetS, "+5"},  // one plus sign only
           {"S- 5", 0, kWordSetS, " 5"},  // a gap counts only right after the letter
           // Step 13 strips from just after the blank its Z leaves.
           {"G1 +2.1 X6", 3, kWordSetZ, "G1  X6"},
           {"G0  5.0", 3, kWordSetZ, "G0 "},
           {"F+600X1", 0, kWordSetF, "X1"},
       }) {
    std::string line = c.line;
    StripWord(line, c.position, c.set);
    EXPECT_EQ(line, c.result) << c.line << " at " << c.position;
  }
}

TEST(EmitDelayTest, WritesDwellAndRestartsTheCount) {
  struct Case {
    int32_t mode;
    uint32_t seconds;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{{0, 120, "G0\nG4 P120.\nG1\n"},
                                         {1, 120, "G4 P120.\n"},
                                         {-1, 4294967295u, "G4 P-1.\n"}}) {
    ConversionSettings settings;
    settings.LaserMd = c.mode;
    settings.Seconds = c.seconds;
    RunState state;
    state.BlockCount = 17;
    state.PauseCount = 4;
    StringSink sink;
    TextWriter writer(sink);
    EmitDelay(settings, state, writer);
    ASSERT_TRUE(writer.Flush());
    EXPECT_EQ(sink.bytes, Crlf(c.written));
    EXPECT_EQ(state.BlockCount, 0);
    EXPECT_EQ(state.PauseCount, 5);
  }
}

TEST(FeedTextTest, PrintsWholeOrTenths) {
  struct Case {
    uint32_t feed;
    int32_t divide;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{30, 0, "30"},
                                         {0, 0, "0"},
                                         {4294967295u, 0, "4294967295"},
                                         {305, 1, "30.5"},
                                         {30, 1, "3.0"},
                                         {0, 1, "0.0"},
                                         {4294967295u, 1, "429496729.5"}}) {
    ConversionSettings settings;
    settings.FeedRate = c.feed;
    settings.Divide10 = c.divide;
    EXPECT_EQ(FeedText(settings), c.text);
  }
}

// The shortcut decides most bounds from a number's whole part alone; whatever
// the bounds (negative, fractional, not yet set, infinite) and the numbers
// near them, it must move them exactly as the rules do.
TEST(RewriteQuietRunTest, MovesTheBoundsAsTheRulesDo) {
  std::mt19937 random(20261217);
  const std::vector<float> edges = {0.0f,   -0.0f,  0.5f,  -0.5f,    1.0f,     -1.0f,  2.0f,
                                    599.0f, 600.0f, 9.75f, -9.75f,   1e10f,    -1e10f, 9999999.0f,
                                    1e7f,   1e8f,   -1e8f, INFINITY, -INFINITY};
  auto pick = [&] { return edges[random() % edges.size()] + (random() % 3 == 0 ? 0.25f : 0.0f); };
  // Mostly whole parts next to the edges, where the shortcut decides.
  auto number = [&] {
    const float edge = std::fabs(edges[random() % edges.size()]);
    const long near = edge < 1e7f ? static_cast<long>(edge) + static_cast<long>(random() % 5) - 2
                                  : static_cast<long>(random() % 10000000);
    std::string text = random() % 2 == 0 ? "-" : "";
    text += std::to_string(std::max(near, 0L));
    if (random() % 2 == 0) text.append(".").append(std::to_string(random() % 1000));
    return text;
  };
  for (int n = 0; n < 20000; ++n) {
    RunState start;
    start.FirstG0Pending = false;
    start.PreamblePending = false;
    start.UnitsSeen = true;
    start.CuttingMove = true;
    start.MinX = pick();
    start.MaxX = pick();
    start.MinY = pick();
    start.MaxY = pick();
    const std::string input = "G1X" + number() + "Y" + number();
    SCOPED_TRACE(input + " in " + StateText(start));
    RunState fast_state = start;
    StringSink fast_sink;
    TextWriter fast(fast_sink, 64);
    DeferredCoordinate deferred;
    const std::string block = input + "\r\nM" + std::string(AlignedBlock::kPadding, '\0');
    std::size_t lines = 0;
    ASSERT_EQ(RewriteQuietRun(std::string_view(block.data(), input.size() + 3),
                              ConversionSettings{}, fast_state, fast, deferred, nullptr, lines),
              input.size() + 2);
    deferred.Settle(fast_state);
    RunState rules_state = start;
    StringSink rules_sink;
    TextWriter rules(rules_sink, 64);
    std::string line = input;
    RewriteLine(line, ConversionSettings{}, rules_state, rules);
    ASSERT_EQ(StateText(fast_state), StateText(rules_state));
  }
}

// ---- The table of which bytes arm which rule (kRuleBytes), held to RewriteLine ----

// The rules no settings or state keep idle: their bytes are left out of every
// line below, so that only the rule under test may act on it.
constexpr RuleSet kNeverIdle =
    kCommentRule | kSpindleOnRule | kXRule | kYRule | kToolRule | kEndRule;

// A rule, how to arm it, and a line holding its bytes that it then changes.
struct ArmedRule {
  const char* name;
  Rule rule;
  void (*arm)(ConversionSettings&, RunState&);
  std::string changed;
};
void PrintTo(const ArmedRule& r, std::ostream* os) { *os << r.name; }

const ArmedRule kArmedRules[] = {
    {"Comment", kCommentRule, [](ConversionSettings&, RunState& s) { s.UnitsSeen = false; },
     "G21 (mm)"},
    {"SpindleOn", kSpindleOnRule, [](ConversionSettings&, RunState&) {}, "M3"},
    {"FirstRapid", kFirstRapidRule,
     [](ConversionSettings&, RunState& s) { s.FirstG0Pending = true; }, "G0X1"},
    {"Preamble", kPreambleRule, [](ConversionSettings&, RunState& s) { s.PreamblePending = true; },
     "G1X1"},
    {"Units", kUnitsRule, [](ConversionSettings&, RunState& s) { s.UnitsSeen = false; }, "G21"},
    {"X", kXRule,
     [](ConversionSettings&, RunState& s) {
       s.UnitsSeen = false;
       s.CuttingMove = true;
     },
     "X1"},
    {"Y", kYRule, [](ConversionSettings&, RunState& s) { s.CuttingMove = true; }, "Y1"},
    {"ToolAndSpeed", kToolRule, [](ConversionSettings& c, RunState&) { c.RemoveM8 = 1; }, "M8"},
    {"Feed", kFeedRule, [](ConversionSettings& c, RunState&) { c.ReplaceF = 1; }, "F100"},
    {"Z", kZRule,
     [](ConversionSettings& c, RunState& s) {
       c.RemoveZ = 1;
       c.Wrap = 1;
       s.LaserLit = true;
     },
     "Z1"},
    {"End", kEndRule, [](ConversionSettings&, RunState& s) { s.ArmingOpen = true; }, "s1"},
};

class RuleBytesTest : public ::testing::TestWithParam<ArmedRule> {};

// Armed, a rule leaves alone a line holding none of its bytes: the line is
// written as it stands, and the state moves only as for any written line.
TEST_P(RuleBytesTest, ArmedRuleLeavesLinesWithoutItsBytes) {
  const ArmedRule& armed = GetParam();
  // Every rule that can be idle is, but the one under test.
  ConversionSettings settings;
  settings.RemoveZ = 0;
  RunState start;
  start.FirstG0Pending = false;
  start.PreamblePending = false;
  start.UnitsSeen = true;
  start.ModeWritten = true;
  start.LaserLit = false;
  armed.arm(settings, start);
  auto rewrite = [&](std::string line, RunState& state) {
    StringSink sink;
    TextWriter output(sink);
    RewriteLine(line, settings, state, output);
    EXPECT_TRUE(output.Flush());
    return sink.bytes;
  };
  // What any written line does: one block more, an open arming block ended.
  RunState unchanged = start;
  ++unchanged.BlockCount;
  unchanged.ArmingOpen = false;
  {
    RunState state = start;
    const std::string written = rewrite(armed.changed, state);
    EXPECT_TRUE(written != armed.changed + "\r\n" || StateText(state) != StateText(unchanged))
        << armed.changed << " is not changed by the rule";
  }

  std::string allowed;
  for (int c = 0; c < 256; ++c) {
    if ((RulesOf(static_cast<unsigned char>(c)) & (armed.rule | kNeverIdle)) == 0) {
      allowed += static_cast<char>(c);
    }
  }
  std::string common;
  for (char c : std::string_view("0123456789.-+XYZFGIJKPRSTMNEeh%;()[] \t")) {
    if (allowed.find(c) != std::string::npos) common += c;
  }
  std::mt19937 random(20261218);
  for (int n = 0; n < 3000; ++n) {
    std::string line(1 + random() % 24, '\0');
    for (char& c : line) {
      c = random() % 2 == 0 ? common[random() % common.size()] : allowed[random() % allowed.size()];
    }
    SCOPED_TRACE(::testing::PrintToString(line));
    RunState state = start;
    ASSERT_EQ(rewrite(line, state), line + "\r\n");
    ASSERT_EQ(StateText(state), StateText(unchanged));
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleBytesTest, ::testing::ValuesIn(kArmedRules),
                         [](const auto& info) { return std::string(info.param.name); });

// Every rule the table names is armed above.
TEST(RuleBytesTest, EveryRuleOfTheTableHasItsCase) {
  RuleSet named = 0, tested = 0;
  for (const RuleByte& row : kRuleBytes) named |= row.rules;
  for (const ArmedRule& armed : kArmedRules) tested |= armed.rule;
  EXPECT_EQ(named, tested);
}

}  // namespace
}  // namespace tolvane
