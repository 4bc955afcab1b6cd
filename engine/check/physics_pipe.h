// JobPhysics behind the check: the moves LineCheck hands over are gathered
// in batches and followed on threads of their own, so that timing a job
// adds next to nothing to the thread that checks it. Each batch goes through
// three threads in turn: the moves' pieces (Measure), then the laser's
// planner, then the router's with the feeds, power and lengths, each on the
// next batch as soon as it is done with one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/settings.h"
#include "engine/check/batch_pipe.h"
#include "engine/check/job_physics.h"
#include "engine/check/motion_time.h"
#include "engine/check/physics_records.h"
#include "engine/gcode/geometry.h"

namespace tolvane {

class PhysicsPipe {
 public:
  // Words in a batch: some 3000 to 4000 moves.
  static constexpr std::size_t kBatchWords = 32768;
  struct Options {
    std::size_t batch_words = kBatchWords;  // at least the longest record
    bool threads = true;  // false: followed on the caller's thread, as on a single core
  };

  explicit PhysicsPipe(const ConversionSettings& settings) : PhysicsPipe(settings, Options{}) {}
  PhysicsPipe(const ConversionSettings& settings, Options options);
  // Where a pipe of a part of a job followed ahead of its turn keeps what it
  // is given, in order, for HandOverTo; kept from one such pipe to the next,
  // so that its memory is had once.
  class Kept {
   public:
    // Room for `records` of a line's size, had once: the pages are only in
    // use as they fill.
    void Reserve(std::size_t records);

   private:
    friend PhysicsPipe;
    uint64_t* Room(std::size_t words);
    void Grow(std::size_t words);
    // NOTE: not a vector, which would write each word twice as it grows.
    std::unique_ptr<uint64_t[]> words_;
    std::size_t used_ = 0, room_ = 0;
  };
  PhysicsPipe(const ConversionSettings& settings, Kept& kept);
  PhysicsPipe(const PhysicsPipe&) = delete;
  PhysicsPipe& operator=(const PhysicsPipe&) = delete;

  // As JobPhysics's.
  void RouterMove(const Move& move, double feed, bool cuts) {
    Write().RouterMove(move, feed, cuts);
  }
  void RouterDwell(double seconds) { Write().RouterDwell(seconds); }
  void LaserMove(const Move& move, double feed, bool burns, double power) {
    Write().LaserMove(move, feed, burns, power);
  }
  void LaserDwell(double seconds) { Write().LaserDwell(seconds); }
  void BurnsAt(double power) { Write().BurnsAt(power); }
  void EndLine(std::size_t line, double mm_per_unit, double laser_feed) {
    Write().EndLine(line, mm_per_unit, laser_feed);
  }
  // A move both machines make alike, on input line `line`, where the router
  // cuts exactly when the laser burns: a straight move in XY by `dx`, `dy`
  // mm, and an arc.
  void SameLine(double dx, double dy, bool rapid, double router_feed, double laser_feed, bool burns,
                std::size_t line, double mm_per_unit) {
    Write().SameLine(dx, dy, rapid, router_feed, laser_feed, burns, line, mm_per_unit);
  }
  void SameArc(const Move& arc, double router_feed, double laser_feed, bool burns, std::size_t line,
               double mm_per_unit) {
    Write().SameArc(arc, router_feed, laser_feed, burns, line, mm_per_unit);
  }

  // Waits until every record handed over is followed; the physics then.
  // Throws what following threw (std::bad_alloc), once.
  // NOTE: const, as the reports that ask are: what it changes is only how
  // far the records have been followed, not what they say.
  const JobPhysics& Settled() const;

  // Pushes what a pipe made with Kept holds to `to`, its line numbers
  // `line_base` later, and empties it.
  void HandOverTo(const PhysicsPipe& to, std::size_t line_base);

 private:
  using Pipe = BatchPipe<uint64_t>;
  PhysicsPipe(const ConversionSettings& settings, Options options, Kept* kept);
  // Room for a record: in the pipe, or kept.
  struct Out {
    const PhysicsPipe& pipe;
    uint64_t* Room(std::size_t words) const {
      return pipe.kept_ ? pipe.kept_->Room(words) : pipe.pipe_.Room(words);
    }
  };
  physics::Writer<const Out> Write() const { return physics::Writer<const Out>(out_); }
  std::vector<Pipe::Stage> Stages();

  mutable JobPhysics physics_;
  // Measure, the laser's planner, the router's.
  static constexpr std::size_t kStages = 3;
  // What the laser's planner hands the router's beside each batch in the pipe.
  std::array<std::vector<MotionTime>, kStages + 1> states_;
  Pipe pipe_;
  Kept* const kept_ = nullptr;
  const Out out_{*this};
};

}  // namespace tolvane
