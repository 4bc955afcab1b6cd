#include "engine/gcode/geometry.h"

#include "engine/base/units.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Longest chord an arc is walked in, in radians (5 degrees).
constexpr double kChordAngle = kPi / 36.0;
// Arc ends at most this far apart seen from the centre, in radians, are
// taken as meeting: the arc is a whole circle. GRBL takes them so, and the
// router's arcs are measured as the laser will burn them.
constexpr double kSameEnds = 5e-7;

}  // namespace

double XyLength(const Point& a, const Point& b) {
  const double x = b[0] - a[0], y = b[1] - a[1];
  return std::sqrt(x * x + y * y);
}

ArcPlan PlanArc(const Move& move, bool with_start, double deviation) {
  ArcPlan plan;
  const int a0 = move.axis0, a1 = move.axis1;
  const double r0 = move.from[a0] - move.center[a0];
  const double r1 = move.from[a1] - move.center[a1];
  const double t0 = move.to[a0] - move.center[a0];
  const double t1 = move.to[a1] - move.center[a1];
  plan.radius = std::sqrt(r0 * r0 + r1 * r1);
  if (with_start) plan.start_angle = std::atan2(r1, r0);
  // The end angle less the start angle, in [-pi, pi]: the angle of the end's
  // radius seen with the start's as the first axis, whose cosine and sine are
  // (in proportion) the dot and cross products of the two radii.
  const double turn = std::atan2(r0 * t1 - r1 * t0, r0 * t0 + r1 * t1);
  // G3 goes counter-clockwise from the start angle to the end one, into
  // (0, 2 pi]; G2 clockwise, into [-2 pi, 0). A turn against the direction
  // is taken the other way round, a whole turn less or more; ends that meet
  // make a whole circle, not an arc of nothing.
  double sweep;
  if (move.clockwise) {
    sweep = turn < -kSameEnds ? turn : turn - 2.0 * kPi;
  } else {
    sweep = turn > kSameEnds ? turn : turn + 2.0 * kPi;
  }
  if (!std::isfinite(sweep) || !std::isfinite(plan.radius)) {
    return ArcPlan{};  // an arc out of all proportion: measured as one chord
  }
  plan.sweep = sweep;
  double chord_angle = kChordAngle;
  if (deviation > 0.0 && plan.radius > deviation) {
    // A chord of angle a lies r (1 - cos(a / 2)) from its arc at the most.
    chord_angle = std::min(chord_angle, 2.0 * std::acos(1.0 - deviation / plan.radius));
  }
  const double chords = std::ceil(std::fabs(sweep) / chord_angle);
  plan.chords = std::max(1, static_cast<int>(std::min(chords, double{kMaxChords})));
  return plan;
}

namespace {

// CutLength for a piece whose XY length `length` is known.
double CutPart(double length, const Point& a, const Point& b, double surface, bool z_known) {
  if (!z_known) return 0.0;
  const double low = std::min(a[2], b[2]);
  const double high = std::max(a[2], b[2]);
  if (AtOrBelowSurface(high, surface)) return length;
  if (!AtOrBelowSurface(low, surface)) return 0.0;
  return length * (surface - low) / (high - low);
}

}  // namespace

double CutLength(const Point& a, const Point& b, double surface, bool z_known) {
  if (!z_known) return 0.0;
  return CutPart(XyLength(a, b), a, b, surface, z_known);
}

double PathLength(const Move& move, double deviation) {
  if (move.kind != Move::kArc) return XyLength(move.from, move.to);
  if (move.axis0 == 0 && move.axis1 == 1) {
    const ArcPlan plan = PlanArc(move, /*with_start=*/false);
    return plan.radius * std::fabs(plan.sweep);
  }
  double length = 0.0;
  ForEachChord(move, deviation, [&](const Point& a, const Point& b) { length += XyLength(a, b); });
  return length;
}

double PathCutLength(const Move& move, double surface, double deviation) {
  const double full = XyLength(move.from, move.to);
  // NOTE: along a line, the path is the piece itself: the scaling below is by
  // exactly 1 whenever the length is a finite number above 0.
  if (move.kind != Move::kArc && full > 0.0 && full < HUGE_VAL) {
    return CutPart(full, move.from, move.to, surface, move.z_known);
  }
  const bool xy = move.axis0 == 0 && move.axis1 == 1;
  if (move.kind == Move::kArc &&
      (!xy || (deviation > 0.0 && move.z_known &&
               AtOrBelowSurface(std::min(move.from[2], move.to[2]), surface) !=
                   AtOrBelowSurface(std::max(move.from[2], move.to[2]), surface)))) {
    double length = 0.0;
    ForEachChord(move, deviation, [&](const Point& a, const Point& b) {
      length += CutLength(a, b, surface, move.z_known);
    });
    return length;
  }
  // NOTE: along a line or an XY arc, Z changes in step with the XY distance,
  // so the part below the surface is that of a line of the path's length.
  const double length = PathLength(move);
  if (full <= 0.0) {
    Point a = move.from, b = move.to;
    b[0] = a[0] + length;
    b[1] = a[1];
    return CutLength(a, b, surface, move.z_known);
  }
  return CutPart(full, move.from, move.to, surface, move.z_known) * (length / full);
}

void WidenBounds(const Move& move, double low[2], double high[2]) {
  const auto widen = [&](double x, double y) {
    low[0] = std::min(low[0], x);
    high[0] = std::max(high[0], x);
    low[1] = std::min(low[1], y);
    high[1] = std::max(high[1], y);
  };
  widen(move.from[0], move.from[1]);
  widen(move.to[0], move.to[1]);
  if (move.kind != Move::kArc) return;
  if (!(move.axis0 == 0 && move.axis1 == 1)) {
    ForEachPiece(move, [&](const Point&, const Point& b) { widen(b[0], b[1]); });
    return;
  }
  // An XY arc reaches beyond its ends only where it passes a quarter point.
  const ArcPlan plan = PlanArc(move);
  const double begin = std::min(plan.start_angle, plan.start_angle + plan.sweep);
  const double end = std::max(plan.start_angle, plan.start_angle + plan.sweep);
  for (int quarter = static_cast<int>(std::ceil(begin / (kPi / 2))); quarter * (kPi / 2) <= end;
       ++quarter) {
    const int q = ((quarter % 4) + 4) % 4;
    widen(move.center[0] + (q == 0   ? plan.radius
                            : q == 2 ? -plan.radius
                                     : 0.0),
          move.center[1] + (q == 1   ? plan.radius
                            : q == 3 ? -plan.radius
                                     : 0.0));
  }
}

}  // namespace tolvane
