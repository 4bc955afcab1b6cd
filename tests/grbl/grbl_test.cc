// What the model answers and does, line by line, where the check and the
// GRBL-safe conversion lean on it. The recorded answers (recorded_answers_test)
// pin the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/grbl/block.h"
#include "engine/grbl/grbl.h"
#include "engine/grbl/number.h"

namespace tolvane {
namespace {

struct GrblLine {
  const char* line;
  int error;  // as GRBL 1.1h answers it after "G21F100"
};

// Lines at the edges of GRBL's rules, with GRBL's answers.
const GrblLine kGrblLines[] = {
    {"G1X1)", 1},
    {"(!)G0X1", 0},
    {"G0X1;(comment", 0},
    {"g0x1y2", 0},
    {"G1X5", 0},
    {"G1X5F0", 22},
    {"G0X1X2", 25},
    {"G2X10Y0I5", 0},
    {"G2X10Y0R4", 34},
    {"G2X10Y0R5", 0},
    {"G3X10I5J1", 0},
    {"G2X10Y0I5J0.6", 0},
    {"G2Z5X1I1", 33},
    {"G18G2X10I5", 0},
    {"G18G2Y10J5", 32},
    {"G2X0Y0I5", 0},
    {"G2R5", 26},
    {"G17G18", 21},
    {"M3M5", 21},
    {"G38.2Z-1", 0},
    {"G38.2X0", 33},
    {"G43.1Z2", 0},
    {"G43.1X2", 37},
    {"G43Z2", 20},
    {"M7", 20},
    {"M6", 20},
    {"T256", 38},
    {"T255", 0},
    {"F-1", 4},
    {"N99999999", 27},
    {"G92", 26},
    {"G92X1G0X2", 24},
    {"G10L20P7X0", 29},
    {"G10L3P1X0", 20},
    {"G10L2P1X0R1", 20},
    {"G53G2X1", 30},
    {"G80X1", 31},
    {"G1I1X2", 36},
    {"G4", 28},
    {"G4P-1", 4},
    {"G4P1", 0},
    {"G28.2", 20},
    {"G28.1", 0},
    {"G90.1", 20},
    {"G91.1", 0},
    {"G1.5", 23},
    {"M3.1", 23},
    {"X1E5", 20},
    {"S100S200", 25},
    {"%", 1},
    {"O100", 20},
    {"G0X1/Y2", 0},
    {"G1X1F10G0", 24},
    {"G-1", 20},
    {"M-3", 23},
    {"N1G0X1", 0},
    {"G64", 20},
    {"G41", 20},
    {"G81X1Y1Z-1R1", 20},
    {"G93G1X1", 22},
    {"G20G1X1", 0},
    {"$H", 5},
    {"$X", 0},
    {"$$", 0},
    {"$Q", 2},
    {"$J=G91X1F100", 8},
    {"G1X1.2.3", 1},
    {"X", 2},
    {"G1 X 1 0", 0},
    {"123456789012345678901234567890123456789012345678901234567890123456789012345678", 1},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789", 1},
    {"G0X1                                                                                         "
     "(long comment and blanks do not count)",
     0},
    // G10 takes a missing P as the work system in use; L, or P alone, decides the error.
    {"G10L20X0", 0},
    {"G10P1X0", 20},
    {"G10X0", 28},
    {"G10L2P1", 26},
    {"G10L258P1X1", 0},
};

TEST(GrblTest, AnswersAsGrblDoes) {
  for (const GrblLine& c : kGrblLines) {
    Grbl grbl;
    ASSERT_EQ(grbl.Send("G21F100").error, 0);
    EXPECT_EQ(grbl.Send(c.line).error, c.error) << c.line;
  }
}

// A job's moves as GRBL makes them: where they go in machine coordinates and
// whether the laser burns along them.
TEST(GrblTest, MovesInMachineCoordinatesAndBurnsOnlyWithPower) {
  Grbl grbl;
  for (const char* line : {"G21 G90 G94", "G10 L2 P1 X10 Y20", "G54", "M3 S0", "G1 X1 Y1 F100"}) {
    ASSERT_EQ(grbl.Send(line).error, 0) << line;
  }
  GrblAnswer a = grbl.Send("S500 G1 X2");
  EXPECT_TRUE(a.burns);
  EXPECT_EQ(a.move.kind, GrblMove::kLine);
  EXPECT_EQ(a.move.from[0], 11.0f);
  EXPECT_EQ(a.move.to[0], 12.0f);
  EXPECT_EQ(a.move.to[1], 21.0f);
  EXPECT_FALSE(grbl.Send("G0 X3").burns) << "rapids never burn in laser mode";
  EXPECT_FALSE(grbl.Send("M5 G1 X4").burns);
  a = grbl.Send("M4 G20 G1 X1");
  EXPECT_TRUE(a.burns);
  EXPECT_FLOAT_EQ(a.move.to[0], 10.0f + 25.4f);
  EXPECT_EQ(grbl.Send("G1 X1 F0").error, 22);
  EXPECT_EQ(grbl.Send("G1 X1 F0").move.kind, GrblMove::kNone) << "a refused line does not move";
}

TEST(GrblTest, ArcsGiveTheirCentreAndPlane) {
  Grbl grbl;
  ASSERT_EQ(grbl.Send("G21 G90 G0 X0 Y0 Z0").error, 0);
  GrblAnswer a = grbl.Send("G2 X10 Y0 I5 J0 F100");
  ASSERT_EQ(a.error, 0);
  EXPECT_EQ(a.move.kind, GrblMove::kArc);
  EXPECT_TRUE(a.move.clockwise);
  EXPECT_EQ(a.move.center[0], 5.0f);
  EXPECT_EQ(a.move.center[1], 0.0f);
  a = grbl.Send("G18 G3 X0 Z0 R-5");
  ASSERT_EQ(a.error, 0);
  EXPECT_EQ(a.move.axis0, 2);
  EXPECT_EQ(a.move.axis1, 0);
  EXPECT_FALSE(a.move.clockwise);
  EXPECT_NEAR(a.move.center[0], 5.0f, 1e-5);
  EXPECT_EQ(grbl.Send("G17 G2 X1 Y0 I0.4 J0").error, 33) << "end off its circle";
}

TEST(GrblTest, ArcEndToleranceIsGrbls) {
  // 0.005 mm off is always taken; more only within 0.1 % of the radius, up to 0.5 mm.
  EXPECT_TRUE(GrblTakesArcEnd(10.004f, 0, 5, 0));
  EXPECT_FALSE(GrblTakesArcEnd(10.006f, 0, 5, 0));
  EXPECT_TRUE(GrblTakesArcEnd(200.09f, 0, 100, 0));
  EXPECT_FALSE(GrblTakesArcEnd(200.11f, 0, 100, 0));
  EXPECT_FALSE(GrblTakesArcEnd(2000.6f, 0, 1000, 0));
}

// "$" lines, real-time characters and what GRBL is doing between lines.
TEST(GrblTest, SystemCommandsAndRealTimeCharacters) {
  Grbl grbl;
  GrblAnswer a = grbl.Send("$H");
  EXPECT_TRUE(a.system);
  EXPECT_EQ(a.error, 5) << "homing is not enabled";
  EXPECT_EQ(grbl.Send("$$").error, 0);
  EXPECT_EQ(grbl.Send("$I").error, 0);
  EXPECT_EQ(grbl.Send("$Q").error, 2);
  EXPECT_EQ(grbl.Send("$GX").error, 3);
  EXPECT_EQ(grbl.Send("$J=X1F100").error, 8) << "no jog while checking";
  a = grbl.Send("G1X1F100!");
  EXPECT_TRUE(a.feed_hold);
  EXPECT_EQ(a.error, 0);
  // Leaving check mode resets GRBL, and the line that comes meanwhile is lost.
  EXPECT_EQ(grbl.Send("$C").error, 0);
  EXPECT_FALSE(grbl.Send("G1X2").answered);
  EXPECT_EQ(grbl.Send("G1X2").error, 22) << "the reset cleared the feed rate";
}

// Which bytes of a line are real-time commands: GRBL's documented ones act
// from inside a comment; other bytes above 0x7F (most of UTF-8) are dropped.
TEST(GrblTest, RealTimeCommandsAnywhereInALine) {
  struct Case {
    const char* line;
    bool realtime;
  };
  const Case cases[] = {
      {"G0X1(plain comment)", false},
      {"(caf\xc3\xa9 \xc2\xb0)", false},  // é, °: no command among their bytes
      {"(\xc3\x84)", true},               // Ä holds 0x84, the safety door
      {"(10 \xc3\x97 20)", true},         // × holds 0x97, rapids 25 %
      {"(a \xe2\x80\x93 b)", true},       // an en dash holds 0x93, feed +1 %
      {"(size?)", true},
      {"(~)", true},
      {"(!)", true},
  };
  for (const Case& c : cases) {
    Grbl grbl;
    const GrblAnswer answer = grbl.Send(c.line);
    EXPECT_EQ(answer.realtime, c.realtime) << c.line;
    EXPECT_EQ(answer.error, 0) << c.line;
  }
  Grbl grbl;
  const GrblAnswer reset = grbl.Send("(stop\x18)");
  EXPECT_TRUE(reset.realtime);
  EXPECT_EQ(reset.error, 1) << "what follows the reset is read as G-code: \")\" is no word";
}

TEST(GrblTest, SteadyViewMatchesWhatLinesDo) {
  Grbl grbl;
  for (const char* line : {"G20 G90", "M3 S100", "G1 X2 Y3 F10"}) {
    ASSERT_EQ(grbl.Send(line).error, 0) << line;
  }
  const GrblSteadyView view = grbl.Steady();
  EXPECT_TRUE(view.steady);
  EXPECT_TRUE(view.inches);
  EXPECT_TRUE(view.burns);
  EXPECT_TRUE(view.has_feed);
  EXPECT_EQ(view.motion, 1);
  const Decimal two{2, 0, false};
  EXPECT_EQ(view.position[0], grbl.CoordinateReading(0, two));
  EXPECT_EQ(grbl.OffsetReading(two), static_cast<float>(2 * 25.4));
  EXPECT_FALSE((grbl.Send("G92 X1"), grbl.Steady().steady)) << "an offset on X";
  EXPECT_FALSE((grbl.Send("G92.1 G91"), grbl.Steady().steady)) << "incremental distances";
}

}  // namespace
}  // namespace tolvane

namespace tolvane::grbl {
namespace {

// A word's number reads as ReadNumberParts reads it: every mix of digits
// (leading zeros, more than GRBL keeps), points and signs.
TEST(GrblReadBlockTest, NumbersReadAsReadNumberPartsReadsThem) {
  uint32_t seed = 161803;
  const auto next = [&](uint32_t range) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % range;
  };
  static constexpr char kBytes[] = "00000123456789123456789..-+";
  for (int round = 0; round < 20000; ++round) {
    std::string line = "X";
    const uint32_t length = next(next(3) == 0 ? 16 : 8);
    for (uint32_t k = 0; k < length; ++k) line += kBytes[next(sizeof kBytes - 1)];
    SCOPED_TRACE(line);
    std::size_t at = 1;
    NumberParts parts;
    const bool read = ReadNumberParts(line, at, parts);
    Block block;
    const int error = ReadBlock(line, block);
    // What follows a number here is no letter.
    EXPECT_EQ(error, !read ? 2 : at < line.size() ? 1 : 0);
    if (error == 0) {
      EXPECT_EQ(block.Value('X'), NumberValue(parts));
    }
  }
}

}  // namespace
}  // namespace tolvane::grbl
