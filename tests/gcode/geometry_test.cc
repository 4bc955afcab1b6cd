// The arcs' geometry: which way and how far an arc turns, in how many chords.
#include "engine/gcode/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tolvane {
namespace {

constexpr double kPi = std::numbers::pi;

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

// A line's part below the surface, Z linear along it: whole, none, the
// share below where it crosses, nothing while Z is unknown, and a plunge
// with no XY length cuts no path.
TEST(PathCutLengthTest, LinesCutTheirShareBelowTheSurface) {
  const struct {
    Point from, to;
    bool z_known;
    double cut;
  } cases[] = {
      {{0, 0, -1}, {3, 4, -1}, true, 5.0},  {{0, 0, 1}, {3, 4, 2}, true, 0.0},
      {{0, 0, -1}, {3, 4, 1}, true, 2.5},   {{0, 0, 3}, {6, 8, -1}, true, 2.5},
      {{0, 0, -1}, {3, 4, -1}, false, 0.0}, {{1, 1, 1}, {1, 1, -1}, true, 0.0},
  };
  for (const auto& c : cases) {
    Move move;
    move.kind = Move::kLine;
    move.from = c.from;
    move.to = c.to;
    move.z_known = c.z_known;
    EXPECT_DOUBLE_EQ(PathCutLength(move, 0.0), c.cut) << c.from[2] << " to " << c.to[2];
  }
}

// The extent of a line is its ends'; an XY arc's reaches the quarter points
// it passes.
TEST(WidenBoundsTest, LinesReachTheirEndsArcsTheirQuarterPoints) {
  double low[2] = {1e9, 1e9}, high[2] = {-1e9, -1e9};
  Move line;
  line.kind = Move::kLine;
  line.from = {2, -1, 0};
  line.to = {-3, 4, 0};
  WidenBounds(line, low, high);
  EXPECT_EQ(low[0], -3);
  EXPECT_EQ(low[1], -1);
  EXPECT_EQ(high[0], 2);
  EXPECT_EQ(high[1], 4);
  const Move arc = ArcTo(kPi, false);  // (10, 0) over (0, 10) to (-10, 0)
  WidenBounds(arc, low, high);
  EXPECT_NEAR(low[0], -10, 1e-9);
  EXPECT_EQ(low[1], -1);
  EXPECT_EQ(high[0], 10);
  EXPECT_NEAR(high[1], 10, 1e-9);
}

}  // namespace
}  // namespace tolvane
