// The moves and events JobPhysics takes, as records of 8-byte words: a head
// (what the record is), the move's numbers, and what goes with it. A line
// takes 8 to 11 words, an arc 12 to 15, the rest 2 to 4, so that a batch of
// them is a few bytes a move through the cache. Measure (JobPhysics) writes
// each move's piece over the move's numbers, for the planners after it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/check/motion_time.h"
#include "engine/gcode/geometry.h"

namespace tolvane {
namespace physics {

enum Kind : uint8_t {
  kRouterMove,
  kLaserMove,
  kSameMove,  // a move both machines make alike
  kRouterDwell,
  kLaserDwell,
  kBurnsAt,
  kEndLine,
  kKinds
};

enum Flag : uint8_t {
  kRapid = 1,
  kArc = 2,
  kClockwise = 4,
  kOn = 8,  // the router cuts; the laser burns
};

// How the router's planner stands to the laser's at a record, as Measure
// finds it (see JobPhysics).
enum Link : uint8_t {
  kApart,   // each plans its own, or they part here after fewer moves alike than the planner holds
  kTakeUp,  // they part here after as many: the laser's state before the record is handed on
  kAlike,   // a move given alike to both, fewer in a row than the planner holds
  kFirstCheck,  // the one that fills the planner: the laser's state after it is handed on
  kCheck,       // one after that
};

// The words of a move's numbers: from [1] on, after the head.
inline constexpr std::size_t kLineSpace = 6;  // a line's change, and then its piece
inline constexpr std::size_t kArcSpace = 10;  // an arc's start, end and centre; its piece
inline constexpr std::size_t kLongest = 1 + kArcSpace + 4;

inline uint64_t Bits(double number) { return std::bit_cast<uint64_t>(number); }
inline double Number(uint64_t bits) { return std::bit_cast<double>(bits); }

// The words of a record of `kind`, its head included.
inline constexpr uint64_t WordsOf(Kind kind, bool arc) {
  const std::size_t space = arc ? kArcSpace : kLineSpace;
  switch (kind) {
    case kRouterMove:
      return 1 + space + 1;  // the feed
    case kLaserMove:
      return 1 + space + 2;  // the feed, the power
    case kSameMove:
      return 1 + space + 4;  // both feeds, the line, mm per unit
    case kEndLine:
      return 4;  // the line, mm per unit, the laser's feed
    default:
      return 2;  // the seconds; the power
  }
}

// A head: the kind, flags, an arc's axes, how the planners stand (Link),
// and the record's words, so that a step passing over it need not look up.
inline uint64_t Head(Kind kind, uint8_t flags, uint8_t axis0 = 0, uint8_t axis1 = 0) {
  return uint64_t{kind} | uint64_t{flags} << 8 | uint64_t{axis0} << 16 | uint64_t{axis1} << 24 |
         WordsOf(kind, (flags & kArc) != 0) << 40;
}
inline Kind KindOf(uint64_t head) { return static_cast<Kind>(head & 0xff); }
inline uint8_t FlagsOf(uint64_t head) { return static_cast<uint8_t>(head >> 8); }
inline bool IsArc(uint64_t head) { return (FlagsOf(head) & kArc) != 0; }
inline Link LinkOf(uint64_t head) { return static_cast<Link>(head >> 32 & 0xff); }
inline void SetLink(uint64_t& head, Link link) {
  head = (head & ~(uint64_t{0xff} << 32)) | uint64_t{link} << 32;
}
inline std::size_t Words(uint64_t head) { return head >> 40 & 0xff; }

// Where what goes with a move starts.
inline std::size_t After(uint64_t head) { return 1 + (IsArc(head) ? kArcSpace : kLineSpace); }

// An arc as the record gives it, from its numbers at `space`.
inline Move ArcOf(const uint64_t* space, uint64_t head) {
  Move move;
  move.kind = Move::kArc;
  for (int a = 0; a < 3; ++a) {
    move.from[a] = Number(space[a]);
    move.to[a] = Number(space[3 + a]);
    move.center[a] = Number(space[6 + a]);
  }
  move.axis0 = static_cast<uint8_t>(head >> 16);
  move.axis1 = static_cast<uint8_t>(head >> 24);
  move.clockwise = (FlagsOf(head) & kClockwise) != 0;
  return move;
}

// A move's piece, written over its numbers at `space`, and read back. A
// line's piece goes the same way from end to end and its corners allow any
// speed: neither is written.
inline void PutPiece(uint64_t* space, const MotionPiece& piece, bool arc) {
  space[0] = Bits(piece.length);
  for (int a = 0; a < 3; ++a) space[1 + a] = Bits(piece.start[a]);
  if (arc) {
    for (int a = 0; a < 3; ++a) space[4 + a] = Bits(piece.end[a]);
    space[7] = Bits(piece.accel);
    space[8] = Bits(piece.rate);
    space[9] = Bits(piece.cap2);
  } else {
    space[4] = Bits(piece.accel);
    space[5] = Bits(piece.rate);
  }
}
inline MotionPiece GetPiece(const uint64_t* space, uint64_t head) {
  MotionPiece piece;
  piece.rapid = (FlagsOf(head) & kRapid) != 0;
  piece.length = Number(space[0]);
  for (int a = 0; a < 3; ++a) piece.start[a] = Number(space[1 + a]);
  if (IsArc(head)) {
    for (int a = 0; a < 3; ++a) piece.end[a] = Number(space[4 + a]);
    piece.accel = Number(space[7]);
    piece.rate = Number(space[8]);
    piece.cap2 = Number(space[9]);
  } else {
    for (int a = 0; a < 3; ++a) piece.end[a] = piece.start[a];
    piece.accel = Number(space[4]);
    piece.rate = Number(space[5]);
    piece.cap2 = std::numeric_limits<double>::infinity();
  }
  return piece;
}

// Writes records where `out.Room(words)` gives room for them.
template <typename Out>
class Writer {
 public:
  explicit Writer(Out& out) : out_(out) {}

  void RouterMove(const Move& move, double feed, bool cuts) {
    uint64_t* w = StartMove(kRouterMove, move, cuts);
    w[After(w[0])] = Bits(feed);
  }
  void LaserMove(const Move& move, double feed, bool burns, double power) {
    uint64_t* w = StartMove(kLaserMove, move, burns);
    const std::size_t after = After(w[0]);
    w[after] = Bits(feed);
    w[after + 1] = Bits(power);
  }
  // A straight move in XY by `dx`, `dy` mm, and an arc, both machines alike.
  void SameLine(double dx, double dy, bool rapid, double router_feed, double laser_feed, bool burns,
                std::size_t line, double mm_per_unit) {
    const uint64_t head =
        Head(kSameMove, static_cast<uint8_t>((rapid ? kRapid : 0) | (burns ? kOn : 0)));
    uint64_t* w = out_.Room(Words(head));
    w[0] = head;
    w[1] = Bits(dx);
    w[2] = Bits(dy);
    SameExtra(w + 1 + kLineSpace, router_feed, laser_feed, line, mm_per_unit);
  }
  void SameArc(const Move& arc, double router_feed, double laser_feed, bool burns, std::size_t line,
               double mm_per_unit) {
    uint64_t* w = StartMove(kSameMove, arc, burns);
    SameExtra(w + After(w[0]), router_feed, laser_feed, line, mm_per_unit);
  }
  void RouterDwell(double seconds) { Two(kRouterDwell, seconds); }
  void LaserDwell(double seconds) { Two(kLaserDwell, seconds); }
  void BurnsAt(double power) { Two(kBurnsAt, power); }
  void EndLine(std::size_t line, double mm_per_unit, double laser_feed) {
    uint64_t* w = out_.Room(4);
    w[0] = Head(kEndLine, 0);
    w[1] = line;
    w[2] = Bits(mm_per_unit);
    w[3] = Bits(laser_feed);
  }

 private:
  uint64_t* StartMove(Kind kind, const Move& move, bool on) {
    uint8_t flags = on ? kOn : 0;
    if (move.kind == Move::kArc) {
      flags |= kArc | (move.clockwise ? kClockwise : 0);
      const uint64_t head = Head(kind, flags, move.axis0, move.axis1);
      uint64_t* w = out_.Room(Words(head));
      w[0] = head;
      for (int a = 0; a < 3; ++a) {
        w[1 + a] = Bits(move.from[a]);
        w[4 + a] = Bits(move.to[a]);
        w[7 + a] = Bits(move.center[a]);
      }
      return w;
    }
    if (move.kind == Move::kRapid) flags |= kRapid;
    const uint64_t head = Head(kind, flags);
    uint64_t* w = out_.Room(Words(head));
    w[0] = head;
    for (int a = 0; a < 3; ++a) w[1 + a] = Bits(move.to[a] - move.from[a]);
    return w;
  }
  static void SameExtra(uint64_t* w, double router_feed, double laser_feed, std::size_t line,
                        double mm_per_unit) {
    w[0] = Bits(router_feed);
    w[1] = Bits(laser_feed);
    w[2] = line;
    w[3] = Bits(mm_per_unit);
  }
  void Two(Kind kind, double value) {
    uint64_t* w = out_.Room(2);
    w[0] = Head(kind, 0);
    w[1] = Bits(value);
  }

  Out& out_;
};

// Room for one record.
struct One {
  uint64_t words[kLongest];
  std::size_t used = 0;
  uint64_t* Room(std::size_t count) {
    used = count;
    return words;
  }
};

}  // namespace physics
}  // namespace tolvane
