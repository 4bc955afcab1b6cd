// Hands the moves LineCheck follows to a MoveSink (the preview's). Every call
// LineCheck makes is behind one test of on(), so a check without a sink does
// no more than that test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/move_sink.h"
#include "engine/check/move_pipe.h"
#include "engine/gcode/geometry.h"
#include "engine/gcode/plain_block.h"
#include "engine/grbl/grbl.h"

namespace tolvane {

class MoveStream {
 public:
  explicit MoveStream(MoveSink* sink) : on_(sink != nullptr), pipe_(sink) {}
  // For a part of a job followed ahead of its turn: keeps the moves in `kept`
  // for HandOverTo.
  explicit MoveStream(MovePipe::Kept& kept) : on_(true), pipe_(kept) {}
  bool on() const { return on_; }

  // What GRBL did with an output line of input line `line`: its move, if any,
  // and its power and feed, `state` being GRBL's after the line.
  void Laser(const GrblAnswer& answer, const grbl::MachineState& state, std::size_t line);
  // A router move of input line `line` that cuts, in the file's units times
  // `scale` (mm per unit).
  void RouterCut(const Move& move, double scale, std::size_t line);
  // A plain line LineCheck followed without either model, which both
  // machines make alike: from `from` to `to` (millionths of the file's
  // units) with the modal `motion`, burning or not.
  void Plain(const PlainBlock& block, int motion, const int64_t from[2], const int64_t to[2],
             bool burns, double scale, std::size_t line);
  void Mismatched(std::size_t line, Mismatch kind, double mm) {
    pipe_.OnMismatch(line, kind, mm);
  }
  // Waits until the sink has every move; throws what it threw.
  void Settle() const { pipe_.Settle(); }

  // The laser's as of the last output line; the plain lines keep them but
  // for an F word.
  struct LaserState {
    float power = 0.0f, feed = 0.0f, z = 0.0f;
    bool operator==(const LaserState&) const = default;
  };
  LaserState laser() const { return {power_, feed_, z_}; }
  void Resume(const LaserState& laser) {
    power_ = laser.power;
    feed_ = laser.feed;
    z_ = laser.z;
  }
  // Hands the moves a stream made with Kept holds to `to`, their input lines
  // `line_base` later.
  void HandOverTo(MoveStream& to, std::size_t line_base) { pipe_.HandOverTo(to.pipe_, line_base); }

 private:
  bool on_;
  MovePipe pipe_;  // the sink's calls, handed on behind the check
  float power_ = 0.0f, feed_ = 0.0f, z_ = 0.0f;
};

}  // namespace tolvane
