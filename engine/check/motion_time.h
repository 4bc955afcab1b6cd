// How long a machine takes for a job's moves: a small model of a GRBL-style
// planner. Each move is a trapezoid (accelerate, cruise, decelerate) at one
// acceleration; the speed through the corner between two moves is limited by
// the junction deviation (a circle that deviates that far from the corner,
// taken at that acceleration); arcs are slowed by the corners between the
// short lines they are traced in; the planner sees a few moves ahead and
// plans to stop after the last it sees, and comes to rest for a dwell.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/gcode/geometry.h"

namespace tolvane {

// GRBL's documented default motion settings.
struct MotionLimits {
  double max_rate = 500.0;            // mm/min on each axis ($110..$112): rapids
  double acceleration = 10.0;         // mm/s^2 on each axis ($120..$122)
  double junction_deviation = 0.010;  // mm ($11)
  double arc_tolerance = 0.002;       // mm ($12): how far an arc's lines stray from it
};

// How many moves the planner sees at once, GRBL's planner buffer.
inline constexpr std::size_t kPlannerBlocks = 16;

// A move as the planner takes it: what its shape allows, whatever its feed.
struct MotionPiece {
  double length = 0.0;                              // mm; 0 for no move
  double start[3] = {0, 0, 0}, end[3] = {0, 0, 0};  // unit directions at its ends
  double accel = 0.0;                               // mm/s^2, as the axes allow along it
  double rate = 0.0;                                // mm/min the axes allow: a rapid's feed
  double cap2 = 0.0;                                // the speed^2 its own corners allow, (mm/s)^2
  bool rapid = false;
};

inline constexpr double kNoSpeedLimit = std::numeric_limits<double>::infinity();
// Moves shorter than this (mm) are no move: GRBL drops a move of no steps.
inline constexpr double kShortest = 1e-6;

// The piece of `move` (in mm) on a machine with `limits`.
MotionPiece MakePiece(const Move& move, const MotionLimits& limits);

// MakePiece for a straight move by `delta` mm, a rapid or not.
// NOTE: inline, as they are made for most moves of a job.
inline MotionPiece LinePiece(const double delta[3], bool rapid, const MotionLimits& limits) {
  MotionPiece piece;
  piece.rapid = rapid;
  piece.cap2 = kNoSpeedLimit;
  const double length = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  if (!(length > kShortest)) return piece;
  piece.length = length;
  double steepest = 0.0;  // the largest share of one axis in the move
  for (int a = 0; a < 3; ++a) {
    piece.start[a] = piece.end[a] = delta[a] / length;
    steepest = std::max(steepest, std::fabs(piece.start[a]));
  }
  // No axis may exceed its own rate and acceleration.
  piece.accel = limits.acceleration / steepest;
  piece.rate = limits.max_rate / steepest;
  return piece;
}

// MakePiece for a straight move in XY by `dx`, `dy` mm, a rapid or not.
inline MotionPiece FlatPiece(double dx, double dy, bool rapid, const MotionLimits& limits) {
  MotionPiece piece;
  piece.rapid = rapid;
  piece.cap2 = kNoSpeedLimit;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > kShortest)) return piece;
  piece.length = length;
  piece.start[0] = piece.end[0] = dx / length;
  piece.start[1] = piece.end[1] = dy / length;
  const double steepest = std::max(std::fabs(piece.start[0]), std::fabs(piece.start[1]));
  piece.accel = limits.acceleration / steepest;
  piece.rate = limits.max_rate / steepest;
  return piece;
}

class MotionTime {
 public:
  static constexpr std::size_t kLookahead = kPlannerBlocks;

  explicit MotionTime(const MotionLimits& limits = {}) : limits_(limits) {}

  const MotionLimits& limits() const { return limits_; }

  // A move at `feed` mm/min; a rapid runs at the axes' max rate, as does a
  // feed move without a feed. A piece of no length is no move.
  void Add(const MotionPiece& piece, double feed);
  // The machine comes to rest, waits `seconds`, and goes on.
  void Dwell(double seconds);

  // The time of every move and dwell so far, in seconds, with the moves still
  // planned brought to rest after the last.
  double Seconds() const;
  // The time of the moves already made and the dwells, without those planned;
  // and a time to add to it.
  double made() const { return seconds_; }
  // True when the oldest move planned enters as fast here as in `other`:
  // given the same moves since, both then plan alike.
  bool EntersAsIn(const MotionTime& other) const {
    return count_ == other.count_ && std::fabs(entry2_ - other.entry2_) <= 1e-9 * (1.0 + entry2_);
  }
  void AddMade(double seconds) { seconds_ += seconds; }

 private:
  struct Block {
    double length;    // mm
    double nominal2;  // the speed it cruises at, squared, (mm/s)^2
    double accel;     // mm/s^2
    double reach2;    // what its length adds to a speed^2 at that acceleration
  };
  // A block's bound on the entry of an earlier one: its own fastest entry
  // plus the reach of the blocks between, kept as `key` less the reach of
  // every block before the first (see Add).
  struct Bound {
    std::size_t block;  // its number since the planner last came to rest
    double key;
  };
  // Runs the oldest planned move, whose entry speed is settled.
  inline void Retire();
  void Rest();

  MotionLimits limits_;
  std::array<Block, kLookahead> blocks_{};
  std::size_t first_ = 0, count_ = 0;  // numbers of the oldest block, and how many
  double entry2_ = 0.0;                // the oldest block's settled entry, squared
  double entry_ = 0.0;                 // and that entry
  double reach_ = 0.0;                 // the reach of the blocks before the first...
  double reach_end_ = 0.0;             // ... and of all blocks so far
  // The bounds still in play, by block number, keys rising: a minimum over a
  // sliding window.
  std::array<Bound, kLookahead> bounds_{};
  std::size_t bound_head_ = 0, bound_count_ = 0;
  double seconds_ = 0.0;
  bool moving_ = false;  // the last move added ends in a corner, not at rest
  double last_dir_[3] = {0, 0, 0};
  double last_nominal2_ = 0.0, last_accel_ = 0.0;
};

// How long a move of `length` mm takes that enters at speed^2 `entry2`, leaves
// at `exit2`, cruises at most at `nominal2` ((mm/s)^2) and speeds up and slows
// down at `accel` mm/s^2; the entry and exit must be reachable from each other.
double TrapezoidSeconds(double length, double entry2, double exit2, double nominal2, double accel);

// The speed^2 ((mm/s)^2) at which a machine with `limits` may pass a corner
// from direction `in` to direction `out` (unit vectors) at `accel`.
double CornerSpeed2(const double in[3], const double out[3], double accel,
                    const MotionLimits& limits);

}  // namespace tolvane
