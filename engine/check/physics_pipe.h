// JobPhysics behind the check: the moves LineCheck hands over are gathered
// in batches and followed on a thread of their own, so that timing a job
// adds next to nothing to the thread that checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/settings.h"
#include "engine/check/batch_pipe.h"
#include "engine/check/job_physics.h"
#include "engine/gcode/geometry.h"

namespace tolvane {

class PhysicsPipe {
  struct Record;

 public:
  explicit PhysicsPipe(const ConversionSettings& settings);
  // Where a pipe of a part of a job followed ahead of its turn keeps what it
  // is given, in order, for HandOverTo; kept from one such pipe to the next,
  // so that its memory is had once.
  class Kept {
   public:
    // Room for `records`, had once: the pages are only in use as they fill.
    void Reserve(std::size_t records);

   private:
    friend PhysicsPipe;
    std::vector<Record> records_;
  };
  PhysicsPipe(const ConversionSettings& settings, Kept& kept);
  PhysicsPipe(const PhysicsPipe&) = delete;
  PhysicsPipe& operator=(const PhysicsPipe&) = delete;

  // As JobPhysics's.
  void RouterMove(const Move& move, double feed, bool cuts);
  void RouterDwell(double seconds);
  void LaserMove(const Move& move, double feed, bool burns, double power);
  void LaserDwell(double seconds);
  void BurnsAt(double power);
  void EndLine(std::size_t line, double mm_per_unit, double laser_feed);
  // JobPhysics::SameMove for a straight move in XY by `dx`, `dy` mm, and for
  // an arc.
  void SameLine(double dx, double dy, bool rapid, double router_feed, double laser_feed, bool burns,
                std::size_t line, double mm_per_unit);
  void SameArc(const Move& arc, double router_feed, double laser_feed, bool burns, std::size_t line,
               double mm_per_unit);

  // Waits until every record handed over is followed; the physics then.
  // NOTE: const, as the reports that ask are: what it changes is only how
  // far the records have been followed, not what they say.
  const JobPhysics& Settled() const;

  // Pushes what a pipe made with Kept holds to `to`, its line numbers
  // `line_base` later, and empties it.
  void HandOverTo(const PhysicsPipe& to, std::size_t line_base);

 private:
  struct Record {
    enum Kind : uint8_t {
      kRouterMove,
      kRouterDwell,
      kLaserMove,
      kLaserDwell,
      kBurnsAt,
      kEndLine,
      kSameLine,
      kSameArc
    } kind;
    bool flag;  // cuts, burns; a rapid for kSameLine
    bool rapid;
    Move move;  // kSameLine: the XY change in `to`
    double a, b, c;
    std::size_t line;
  };
  void Push(const Record& record) const {
    if (kept_) {
      kept_->records_.push_back(record);
    } else {
      pipe_.Push(record);
    }
  }
  void Follow(const Record* records, std::size_t count) const;

  mutable JobPhysics physics_;
  BatchPipe<Record> pipe_;
  Kept* const kept_ = nullptr;
};

}  // namespace tolvane
