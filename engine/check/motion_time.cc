#include "engine/check/motion_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane {
namespace {

constexpr double kNoLimit = kNoSpeedLimit;

// The direction of an arc's path at `point` on it: across the radius there,
// the arc's way round, and along the third axis by the share of the helix
// that climbs.
void ArcDirection(const Move& move, const Point& point, double planar, double climb, double length,
                  double dir[3]) {
  const int linear = 3 - move.axis0 - move.axis1;
  const double r0 = point[move.axis0] - move.center[move.axis0];
  const double r1 = point[move.axis1] - move.center[move.axis1];
  const double radius = std::sqrt(r0 * r0 + r1 * r1);
  const double across =
      radius > 0.0 ? (move.clockwise ? -1.0 : 1.0) * planar / (length * radius) : 0.0;
  dir[move.axis0] = -r1 * across;
  dir[move.axis1] = r0 * across;
  dir[linear] = climb / length;
}

// NOTE: given the square roots of the speeds^2 as well: a move's exit is
// the next one's entry, whose root is then taken once.
inline double Trapezoid(double length, double entry2, double entry, double exit2, double exit,
                        double nominal2, double accel) {
  const double nominal = std::sqrt(nominal2);
  const double speeding = (nominal2 - entry2) / (2.0 * accel);
  const double slowing = (nominal2 - exit2) / (2.0 * accel);
  if (speeding + slowing <= length) {
    return (nominal - entry) / accel + (nominal - exit) / accel +
           (length - speeding - slowing) / nominal;
  }
  // No room to reach the cruising speed: a triangle, peaking where the two
  // slopes meet.
  const double peak =
      std::max(std::sqrt((2.0 * accel * length + entry2 + exit2) / 2.0), std::max(entry, exit));
  return (peak - entry) / accel + (peak - exit) / accel;
}

}  // namespace

double TrapezoidSeconds(double length, double entry2, double exit2, double nominal2, double accel) {
  return Trapezoid(length, entry2, std::sqrt(entry2), exit2, std::sqrt(exit2), nominal2, accel);
}

double CornerSpeed2(const double in[3], const double out[3], double accel,
                    const MotionLimits& limits) {
  // The half angle of the corner, between the path coming in and the path
  // going out: 90 degrees straight on, 0 for a reversal.
  const double cosine = in[0] * out[0] + in[1] * out[1] + in[2] * out[2];
  const double half = std::sqrt(std::max(0.0, (1.0 + cosine) / 2.0));
  if (half > 0.999999) return kNoLimit;
  // A circle tangent to both paths whose edge is the junction deviation from
  // the corner: its radius, taken at the acceleration.
  const double radius = limits.junction_deviation * half / (1.0 - half);
  return accel * radius;
}

MotionPiece MakePiece(const Move& move, const MotionLimits& limits) {
  if (move.kind != Move::kArc) {
    double delta[3];
    for (int a = 0; a < 3; ++a) delta[a] = move.to[a] - move.from[a];
    return LinePiece(delta, move.kind == Move::kRapid, limits);
  }
  MotionPiece piece;
  piece.cap2 = kNoLimit;
  const ArcPlan plan = PlanArc(move, /*with_start=*/false);
  const int linear = 3 - move.axis0 - move.axis1;
  const double planar = plan.radius * std::fabs(plan.sweep);
  const double climb = move.to[linear] - move.from[linear];
  const double length = std::sqrt(planar * planar + climb * climb);
  if (!(length > kShortest)) return piece;
  piece.length = length;
  ArcDirection(move, move.from, planar, climb, length, piece.start);
  ArcDirection(move, move.to, planar, climb, length, piece.end);
  // Traced in lines whose middles stray the arc tolerance from it, the arc
  // turns a little at each of their corners; the corner speed there
  // simplifies to this.
  const double tolerance = limits.arc_tolerance;
  if (plan.radius > 2.0 * tolerance) {
    piece.cap2 =
        limits.acceleration * limits.junction_deviation * (plan.radius - tolerance) / tolerance;
    // Those lines fill the planner: on an arc of more of them than it
    // holds, the machine must be able to stop within the lines it sees.
    const double line = 2.0 * std::sqrt(tolerance * (2.0 * plan.radius - tolerance));
    if (planar > static_cast<double>(kPlannerBlocks) * line) {
      const double seen = static_cast<double>(kPlannerBlocks - 1) * line;
      piece.cap2 = std::min(piece.cap2, 2.0 * limits.acceleration * seen);
    }
  }
  // The arc turns through the axes: the slowest case holds.
  piece.accel = limits.acceleration;
  piece.rate = limits.max_rate;
  return piece;
}

void MotionTime::Retire() {
  const Block& oldest = blocks_[first_ % kLookahead];
  while (bound_count_ > 0 && bounds_[bound_head_].block <= first_) {
    bound_head_ = (bound_head_ + 1) % kLookahead;
    --bound_count_;
  }
  double exit2 = 0.0;
  if (count_ > 1) {
    const double reach_before_next = reach_ + oldest.reach2;
    double bound = reach_end_;
    if (bound_count_ > 0) bound = std::min(bound, bounds_[bound_head_].key);
    exit2 = std::max(0.0, std::min(bound - reach_before_next, entry2_ + oldest.reach2));
  }
  const double exit = std::sqrt(exit2);
  seconds_ += Trapezoid(oldest.length, entry2_, entry_, exit2, exit, oldest.nominal2, oldest.accel);
  entry2_ = exit2;
  entry_ = exit;
  reach_ += oldest.reach2;
  ++first_;
  --count_;
}

void MotionTime::Add(const MotionPiece& piece, double feed) {
  if (!(piece.length > 0.0)) return;
  const double per_minute = piece.rapid || !(feed > 0.0) ? piece.rate : feed;
  const double nominal2 = std::min(piece.cap2, per_minute * per_minute / 3600.0);
  double max_entry2 = 0.0;
  if (moving_) {
    max_entry2 =
        std::min({CornerSpeed2(last_dir_, piece.start, std::min(piece.accel, last_accel_), limits_),
                  nominal2, last_nominal2_});
  }
  if (count_ == kLookahead) Retire();
  // NOTE: the planner is empty only after a rest: the move then enters at rest.
  if (count_ == 0) entry2_ = entry_ = 0.0;
  const std::size_t number = first_ + count_;
  const double reach2 = 2.0 * piece.accel * piece.length;
  blocks_[number % kLookahead] = {piece.length, nominal2, piece.accel, reach2};
  // A move may enter an earlier one's successor no faster than it can itself
  // be entered plus what the moves between add, and all must stop after the
  // newest: the entry of block k is the least, over the blocks j from k on,
  // of (fastest entry of j + reach of the blocks before j) - (reach of the
  // blocks before k), and of (reach of all) - (reach before k). The first
  // terms are kept as bounds, of which only the least in the window counts.
  const double key = max_entry2 + reach_end_;
  while (bound_count_ > 0 && bounds_[(bound_head_ + bound_count_ - 1) % kLookahead].key >= key) {
    --bound_count_;
  }
  bounds_[(bound_head_ + bound_count_++) % kLookahead] = {number, key};
  reach_end_ += reach2;
  ++count_;
  for (int a = 0; a < 3; ++a) last_dir_[a] = piece.end[a];
  last_nominal2_ = nominal2;
  last_accel_ = piece.accel;
  moving_ = true;
}

void MotionTime::Rest() {
  while (count_ > 0) Retire();
  first_ = 0;
  bound_head_ = bound_count_ = 0;
  reach_ = reach_end_ = 0.0;
  entry2_ = entry_ = 0.0;
  moving_ = false;
}

void MotionTime::Dwell(double seconds) {
  Rest();
  if (seconds > 0.0) seconds_ += seconds;
}

double MotionTime::Seconds() const {
  MotionTime rest = *this;
  rest.Rest();
  return rest.seconds_;
}

}  // namespace tolvane
