// How the laser job runs, beside where it burns: its feeds against the
// router's for the same moves, its power against the machine's maximum, and
// how long and how far both jobs go. LineCheck hands it the moves of both
// machines as it follows them.
//
// The moves are taken as records (physics_records.h) in three steps, each of
// which may run on its own thread, one after the other on each run of
// records: Measure makes each move's piece; TimeLaser runs the laser's
// planner; TimeRouter runs the router's, and keeps the feeds, power and
// lengths.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/base/wording.h"
#include "engine/check/motion_time.h"
#include "engine/check/physics_records.h"
#include "engine/gcode/geometry.h"

namespace tolvane {

class JobPhysics {
 public:
  // Feeds further apart than this factor, either way, are a finding.
  static constexpr double kFeedFactor = 2.0;
  // Power below this share of the machine's maximum is a finding.
  static constexpr double kLowPower = 0.5;

  explicit JobPhysics(const ConversionSettings& settings);

  // The calls PhysicsPipe takes, taken here at once.
  // Moves in mm, feeds in mm/min (0 when the machine has none yet). A move
  // the router `cuts` along without a feed is a finding.
  void RouterMove(const Move& move, double feed, bool cuts) {
    Take([&](auto& w) { w.RouterMove(move, feed, cuts); });
  }
  void RouterDwell(double seconds) {
    Take([&](auto& w) { w.RouterDwell(seconds); });
  }
  // A move GRBL makes, burning at `power` or not.
  void LaserMove(const Move& move, double feed, bool burns, double power) {
    Take([&](auto& w) { w.LaserMove(move, feed, burns, power); });
  }
  void LaserDwell(double seconds) {
    Take([&](auto& w) { w.LaserDwell(seconds); });
  }
  // The laser burns at `power` from here on without a move saying so.
  void BurnsAt(double power) {
    Take([&](auto& w) { w.BurnsAt(power); });
  }
  // Closes input line `line` of a file with `mm_per_unit`, after which GRBL
  // has `laser_feed`: the feeds of what it burnt against the router's feed
  // for its moves.
  void EndLine(std::size_t line, double mm_per_unit, double laser_feed) {
    Take([&](auto& w) { w.EndLine(line, mm_per_unit, laser_feed); });
  }
  // A move both machines make alike, on input line `line`, where the router
  // cuts exactly when the laser burns: RouterMove, LaserMove and EndLine in
  // one; a straight move in XY by `dx`, `dy` mm, and an arc.
  void SameLine(double dx, double dy, bool rapid, double router_feed, double laser_feed, bool burns,
                std::size_t line, double mm_per_unit) {
    Take([&](auto& w) {
      w.SameLine(dx, dy, rapid, router_feed, laser_feed, burns, line, mm_per_unit);
    });
  }
  void SameArc(const Move& arc, double router_feed, double laser_feed, bool burns, std::size_t line,
               double mm_per_unit) {
    Take([&](auto& w) { w.SameArc(arc, router_feed, laser_feed, burns, line, mm_per_unit); });
  }

  // The steps, in this order on each run of records (whole records, as
  // physics::Writer writes them). Measure completes the records for
  // the other two; what TimeLaser hands TimeRouter goes in `states`, which
  // the pipe keeps beside the run. Each step keeps state of its own only, so
  // that three threads may each take one, on different runs.
  void Measure(uint64_t* records, std::size_t words);
  void TimeLaser(const uint64_t* records, std::size_t words, std::vector<MotionTime>& states);
  void TimeRouter(const uint64_t* records, std::size_t words,
                  const std::vector<MotionTime>& states);

  // How long each machine takes, in seconds, as the "Job: " line rounds it.
  double LaserSeconds() const { return laser_time_.Seconds(); }
  double RouterSeconds() const {
    return router_.following ? laser_time_.Seconds() + router_.lead : router_.time.Seconds();
  }

  // The "Check: " lines for feeds and power, in `wording`.
  std::vector<std::string> Findings(Wording wording) const;
  // The "Job: " line: lengths and times of both jobs; without the router's
  // time when `router_followed` is false.
  std::string JobLine(bool router_followed) const;

 private:
  // Burning moves whose feed is off the router's one way.
  struct FeedGap {
    double mm = 0.0;
    double laser = 0.0, router = 0.0;  // the first such feeds, in the file's units
    std::size_t line = 0;              // the first input line
  };

  template <typename Write>
  void Take(Write&& write) {
    physics::One one;
    physics::Writer writer(one);
    write(writer);
    Measure(one.words, one.used);
    TimeLaser(one.words, one.used, states_);
    TimeRouter(one.words, one.used, states_);
    states_.clear();
  }

  // NOTE: on the check's shortcut both machines are given the same moves, and
  // mostly at the same feed; once they have been given as many alike as the
  // planner holds, both plan alike and only the laser's runs: the router's
  // time is then the laser's plus a lead. Measure counts those moves and
  // says, on each record, how the router's planner stands to the laser's
  // there (physics::Link).
  physics::Link Part();
  physics::Link Alike();
  void CompareFeeds(double mm, double laser_feed, double router_feed, std::size_t line,
                    double mm_per_unit);
  void SameMove(double length, double router_feed, double laser_feed, bool burns, std::size_t line,
                double mm_per_unit);
  struct Tally {
    double max_power_setting;
    bool replaces_feeds;
    double burn_mm = 0.0, travel_mm = 0.0;
    double max_power = 0.0;
    FeedGap slower, faster;
    std::size_t no_feed_line = 0;  // the first cut with no feed
    double no_feed_laser = 0.0;    // the laser's feed there, in the file's units
    // The current input line.
    double line_burn = 0.0, line_laser_feed = 0.0, line_router_feed = 0.0;
    bool line_router_feeds = false;  // the router made a feed move on it
    bool line_cuts_without_feed = false;
  };
  // TimeRouter's: the router's planner, and the laser's when it must check
  // whether both plan alike.
  struct RouterSide {
    MotionTime time;
    MotionTime laser;
    bool following = false;  // only the laser's planner runs
    double lead = 0.0;       // the router's time less the laser's, while following
  };
  // The router's planner takes up its own moves again, from where the
  // laser's planned the ones both were given.
  static void TakeUp(RouterSide& router, const MotionTime& state);

  // NOTE: each step's state on lines of its own, as threads write them.
  alignas(64) std::size_t alike_ = 0;  // Measure's: moves in a row given alike to both
  alignas(64) MotionTime laser_time_;
  alignas(64) RouterSide router_;
  Tally tally_;
  std::vector<MotionTime> states_;
};

// A time as the log gives it: "45 s", "2 min 10 s", "1 h 05 min".
std::string DurationText(double seconds);

}  // namespace tolvane
