// The arcs' geometry and the plain lines' numbers of the router model.
#include "engine/gcode/gcode_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

constexpr double kPi = std::numbers::pi;

// The move of one line run from `from`.
Move MoveOf(const std::string& line, const Point& from = {0, 0, 0}) {
  RouterState state;
  state.position = from;
  state.z_known = true;
  Block block;
  ParseBlock(line, block);
  return ApplyBlock(block, state).move;
}

// The centre of an R arc: a positive R asks for the arc shorter than a half
// circle, a negative one for the longer; the direction then puts the centre
// on one side of the chord. The 6-long chord and |R| 5 put it 4 off the
// chord's middle (a 3-4-5 triangle), in each plane's own axes.
TEST(ArcCentreTest, RadiusSignPicksTheArcAndDirectionTheSide) {
  struct Case {
    const char* line;
    Point centre;
    double sweep;  // about the centre, from start to end
  };
  const double short_turn = 2 * std::atan2(3.0, 4.0);
  const double long_turn = 2 * kPi - short_turn;
  const std::vector<Case> cases = {
      {"G2X6Y0R5", {3, -4, 0}, -short_turn},
      {"G3X6Y0R5", {3, 4, 0}, short_turn},
      {"G2X6Y0R-5", {3, 4, 0}, -long_turn},
      {"G3X6Y0R-5", {3, -4, 0}, long_turn},
      {"G2X0Y6R5", {4, 3, 0}, -short_turn},
      {"G3X-6Y0R-5", {-3, 4, 0}, long_turn},
      // In G18 the plane's first axis is Z and its second X; in G19, Y and Z.
      {"G18G2X6R5", {3, 0, 4}, -short_turn},
      {"G18G3X6R-5", {3, 0, 4}, long_turn},
      {"G19G2Y6R5", {0, 3, -4}, -short_turn},
      {"G19G3Y6R5", {0, 3, 4}, short_turn},
      // A half circle has its centre on the chord, whichever the R's sign.
      {"G2X10Y0R5", {5, 0, 0}, -kPi},
      {"G3X10Y0R-5", {5, 0, 0}, kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Move move = MoveOf(c.line);
    ASSERT_EQ(move.kind, Move::kArc);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(move.center[i], c.centre[i], 1e-12) << i;
    const ArcPlan plan = PlanArc(move);
    EXPECT_NEAR(plan.radius, 5.0, 1e-12);
    EXPECT_NEAR(plan.sweep, c.sweep, 1e-12);
  }
}

// The centre of a random R arc in each plane lies |R| from both ends, and the
// arc it gives turns the named way, by less than a half turn for a positive
// R and by more for a negative one.
TEST(ArcCentreTest, CentreIsRadiusFromBothEnds) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  std::uniform_real_distribution<double> stretch(1.001, 6.0);
  const char* const planes[] = {"G17", "G18", "G19"};
  for (int n = 0; n < 3000; ++n) {
    const int plane = n % 3;
    const bool clockwise = random() % 2 != 0;
    const bool negative = random() % 2 != 0;
    const Point from = {coordinate(random), coordinate(random), coordinate(random)};
    const Point to = {coordinate(random), coordinate(random), coordinate(random)};
    const int a0 = plane == 0 ? 0 : plane == 1 ? 2 : 1;
    const int a1 = plane == 0 ? 1 : plane == 1 ? 0 : 2;
    const double chord = std::hypot(to[a0] - from[a0], to[a1] - from[a1]);
    const double r = 0.5 * chord * stretch(random);
    char line[200];
    std::snprintf(line, sizeof line, "%s%sX%.9fY%.9fZ%.9fR%s%.9f", planes[plane],
                  clockwise ? "G2" : "G3", to[0], to[1], to[2], negative ? "-" : "", r);
    SCOPED_TRACE(line);
    const Move move = MoveOf(line, from);
    const double r_read = std::fabs(std::stod(std::strchr(line, 'R') + 1));
    const double tolerance = 1e-9 * (1.0 + r_read);
    EXPECT_NEAR(std::hypot(move.from[a0] - move.center[a0], move.from[a1] - move.center[a1]),
                r_read, tolerance);
    EXPECT_NEAR(std::hypot(move.to[a0] - move.center[a0], move.to[a1] - move.center[a1]), r_read,
                tolerance);
    const ArcPlan plan = PlanArc(move);
    EXPECT_EQ(plan.sweep < 0, clockwise);
    EXPECT_EQ(std::fabs(plan.sweep) > kPi, negative);
  }
}

// An R that cannot reach both ends is taken as the half circle on the chord;
// ends that meet leave no chord, and the centre is the start.
TEST(ArcCentreTest, RadiusTooShortOrNoChord) {
  struct Case {
    const char* line;
    Point from;
    Point centre;
  };
  const std::vector<Case> cases = {
      {"G2X10Y0R4", {0, 0, 0}, {5, 0, 0}},
      {"G3X10Y10R-1", {0, 0, 0}, {5, 5, 0}},
      {"G2X10Y0R0", {0, 0, 0}, {5, 0, 0}},
      {"G2X10Y0R5", {0, 0, 7}, {5, 0, 7}},
      {"G2X1Y2R5", {1, 2, 0}, {1, 2, 0}},
      {"G3Z3R5", {1, 2, 0}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Move move = MoveOf(c.line, c.from);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(move.center[i], c.centre[i]) << i;
  }
}

// An arc about the origin from (10, 0) to the angle `end`, `clockwise` or not.
Move ArcTo(double end, bool clockwise) {
  Move move;
  move.kind = Move::kArc;
  move.from = {10, 0, 0};
  move.to = {10 * std::cos(end), 10 * std::sin(end), 0};
  move.clockwise = clockwise;
  return move;
}

// The sweep goes the named way from the start to the end: counter-clockwise
// in (0, 2 pi], clockwise in [-2 pi, 0). Ends at the same angle make a full
// circle; so do ends less than half a microradian apart, which a controller
// cannot tell apart from meeting ones. The chord count is pinned for the
// arcs whose sweep is a whole number of chords.
TEST(PlanArcTest, SweepGoesTheNamedWayAndMeetingEndsMakeACircle) {
  struct Case {
    double end;
    bool clockwise;
    double sweep;
    int chords;
  };
  const std::vector<Case> cases = {
      {kPi / 2, false, kPi / 2, 18},
      {kPi / 2, true, -3 * kPi / 2, 54},
      {-kPi / 2, true, -kPi / 2, 18},
      {-kPi / 2, false, 3 * kPi / 2, 54},
      {kPi, false, kPi, 36},
      {kPi, true, -kPi, 36},
      {0, false, 2 * kPi, 72},
      {0, true, -2 * kPi, 72},
      {1e-6, false, 1e-6, 1},
      {1e-6, true, 1e-6 - 2 * kPi, 72},
      {-1e-6, true, -1e-6, 1},
      {-1e-6, false, 2 * kPi - 1e-6, 72},
      {4e-7, false, 2 * kPi + 4e-7, 73},
      {-4e-7, true, -2 * kPi - 4e-7, 73},
      {6e-7, false, 6e-7, 1},
      {-6e-7, true, -6e-7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.end << (c.clockwise ? " clockwise" : " anticlockwise"));
    const ArcPlan plan = PlanArc(ArcTo(c.end, c.clockwise));
    EXPECT_NEAR(plan.sweep, c.sweep, 1e-12);
    EXPECT_EQ(plan.chords, c.chords);
    EXPECT_DOUBLE_EQ(plan.radius, 10.0);
    EXPECT_EQ(plan.start_angle, 0.0);
    EXPECT_NEAR(PathLength(ArcTo(c.end, c.clockwise)), 10 * std::fabs(c.sweep), 1e-10);
  }
}

// The sweep about a centre away from the origin, starting at any angle, is
// the end angle less the start angle, brought into the direction's range.
TEST(PlanArcTest, SweepIsTheAngleFromStartToEnd) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(-kPi, kPi);
  for (int n = 0; n < 5000; ++n) {
    const double start = angle(random), end = angle(random);
    if (std::fabs(std::remainder(end - start, 2 * kPi)) < 1e-6) continue;
    Move move;
    move.kind = Move::kArc;
    move.clockwise = n % 2 != 0;
    move.center = {3, -7, 0};
    move.from = {3 + 2 * std::cos(start), -7 + 2 * std::sin(start), 0};
    move.to = {3 + 2 * std::cos(end), -7 + 2 * std::sin(end), 0};
    double expected = end - start;
    if (move.clockwise && expected > 0) expected -= 2 * kPi;
    if (!move.clockwise && expected < 0) expected += 2 * kPi;
    const ArcPlan plan = PlanArc(move);
    EXPECT_NEAR(plan.sweep, expected, 1e-9) << start << " to " << end;
    EXPECT_NEAR(plan.start_angle, start, 1e-12);
    EXPECT_EQ(plan.chords, static_cast<int>(std::ceil(std::fabs(plan.sweep) / (kPi / 36))));
  }
}

// Plain lines' numbers of one to eight digits, leading zeros and points
// anywhere: the digits as one integer and the count after the point; more
// than eight digits, or more than six after the point, are not plain.
TEST(ReadPlainBlockTest, NumbersOfOneToEightDigits) {
  struct Case {
    const char* number;
    bool plain;
    uint32_t digits;
    int decimals;
    bool negative;
  };
  const std::vector<Case> cases = {
      {"7", true, 7, 0, false},
      {"0", true, 0, 0, false},
      {"-0", true, 0, 0, true},
      {"05", true, 5, 0, false},
      {"-012", true, 12, 0, true},
      {"0001", true, 1, 0, false},
      {"12345", true, 12345, 0, false},
      {"000000", true, 0, 0, false},
      {"0000042", true, 42, 0, false},
      {"00000001", true, 1, 0, false},
      {"12345678", true, 12345678, 0, false},
      {"99999999", true, 99999999, 0, false},
      {"123456789", false, 0, 0, false},
      {"000000001", false, 0, 0, false},
      {".5", true, 5, 1, false},
      {"-.05", true, 5, 2, true},
      {"5.", true, 5, 0, false},
      {"0.000001", true, 1, 6, false},
      {"-0.000100", true, 100, 6, true},
      {"1.000000", true, 1000000, 6, false},
      {"12.345678", true, 12345678, 6, false},
      {"98765.432", true, 98765432, 3, false},
      {"1234567.8", true, 12345678, 1, false},
      {"0012.3400", true, 123400, 4, false},
      {"00.00000", true, 0, 5, false},
      {"1.0000000", false, 0, 0, false},
      {"123456.789", false, 0, 0, false},
      {"12345678.", true, 12345678, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const std::pair<const char*, PlainBlock::Word> forms[] = {
        {"G1X%sY1", PlainBlock::kX}, {"X%s", PlainBlock::kX}, {"G2 X1 Y2 I%s J0", PlainBlock::kI}};
    for (const auto& [form, word] : forms) {
      char line[64];
      std::snprintf(line, sizeof line, form, c.number);
      SCOPED_TRACE(line);
      PlainBlock block;
      ASSERT_EQ(ReadPlainBlock(line, block), c.plain);
      if (!c.plain) continue;
      const Decimal& number = block.value[word];
      EXPECT_EQ(number.digits, c.digits);
      EXPECT_EQ(number.decimals, c.decimals);
      EXPECT_EQ(number.negative, c.negative);
    }
  }
}

}  // namespace
}  // namespace tolvane
