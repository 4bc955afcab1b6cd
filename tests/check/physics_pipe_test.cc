// The job's physics behind the check gives what JobPhysics gives taking the
// same calls at once, to the bit, in batches of any size, on threads or on
// the caller's; and the router's time, which follows the laser's planner
// while both are given the same moves, is what its own planner gives.
#include "engine/check/physics_pipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "engine/check/job_physics.h"
#include "engine/check/motion_time.h"

namespace tolvane {
namespace {

Move Line(double x0, double y0, double z0, double x1, double y1, double z1,
          Move::Kind kind = Move::kLine) {
  Move move;
  move.kind = kind;
  move.from = {x0, y0, z0};
  move.to = {x1, y1, z1};
  return move;
}

// A job in rounds: a run of moves both machines make alike, at one feed
// (some shorter than the planner, some long enough that the router's planner
// follows the laser's, some only once a plunge before them has run out of
// the planner), then what parts the two. Every move the router makes also
// goes to `router` when given.
template <typename Physics>
void Job(Physics& p, MotionTime* router = nullptr) {
  const auto router_move = [&](const Move& move, double feed) {
    if (router) router->Add(MakePiece(move, router->limits()), feed);
  };
  std::size_t line = 0;
  double x = 0.0, y = 0.0;
  for (int round = 0; round < 40; ++round) {
    const int alike = (round * 7) % 45 + 3;
    const double feed = 600.0 + 300.0 * (round % 3);
    for (int i = 0; i < alike; ++i) {
      ++line;
      const double dx = 1.0 + 0.37 * ((i * 5) % 7), dy = (i % 4 == 1) ? 0.8 : -0.2 * (i % 3);
      if (i % 6 == 5) {
        Move arc;
        arc.kind = Move::kArc;
        arc.from = {x, y, 0};
        arc.to = {x + 2.0, y, 0};
        arc.center = {x + 1.0, y, 0};
        arc.clockwise = i % 4 == 1;
        p.SameArc(arc, feed, feed, true, line, 1.0);
        router_move(arc, feed);
        x += 2.0;
      } else {
        p.SameLine(dx, dy, false, feed, feed, true, line, 1.0);
        router_move(Line(x, y, 0, x + dx, y + dy, 0), feed);
        x += dx;
        y += dy;
      }
    }
    ++line;
    switch (round % 5) {
      case 0: {
        const Move plunge = Line(x, y, 5, x, y, 0);
        p.RouterMove(plunge, 300.0, false);
        router_move(plunge, 300.0);
        const Move burn = Line(x, y, 0, x + 3, y, 0);
        p.RouterMove(burn, 300.0, true);
        router_move(burn, 300.0);
        p.LaserMove(burn, 900.0, true, 800.0);
        x += 3;
        p.EndLine(line, 1.0, 900.0);
        break;
      }
      case 1:
        p.LaserDwell(0.5);
        break;
      case 2:
        p.SameLine(4.0, 0.0, false, feed * 3.0, feed, true, line, 1.0);
        router_move(Line(x, y, 0, x + 4.0, y, 0), feed * 3.0);
        x += 4.0;
        break;
      case 3:
        p.RouterDwell(1.0);
        if (router) router->Dwell(1.0);
        p.BurnsAt(200.0);
        break;
      case 4: {
        const Move rapid = Line(x, y, 0, 0, 0, 0, Move::kRapid);
        p.LaserMove(rapid, 900.0, false, 0.0);
        p.SameLine(-x, -y, true, feed, feed, false, line, 1.0);
        router_move(rapid, feed);
        x = y = 0.0;
        break;
      }
    }
  }
}

TEST(PhysicsPipeTest, GivesWhatJobPhysicsGivesToTheBit) {
  ConversionSettings settings;
  JobPhysics at_once(settings);
  MotionTime router;
  Job(at_once, &router);
  // The router's time follows the laser's planner for the runs, and is its
  // own planner's but for the rounding.
  EXPECT_NEAR(at_once.RouterSeconds(), router.Seconds(), 1e-9 * router.Seconds());
  for (const bool threads : {true, false}) {
    for (const std::size_t words : {std::size_t{1}, std::size_t{40}, PhysicsPipe::kBatchWords}) {
      PhysicsPipe pipe(settings, {words, threads});
      Job(pipe);
      const JobPhysics& piped = pipe.Settled();
      const std::string what =
          "threads " + std::to_string(threads) + ", words " + std::to_string(words);
      EXPECT_EQ(piped.LaserSeconds(), at_once.LaserSeconds()) << what;
      EXPECT_EQ(piped.RouterSeconds(), at_once.RouterSeconds()) << what;
      EXPECT_EQ(piped.JobLine(true), at_once.JobLine(true)) << what;
      EXPECT_EQ(piped.Findings(Wording{}), at_once.Findings(Wording{})) << what;
    }
  }
}

// A part of a job followed ahead of its turn keeps its records, and hands
// them over, its lines moved on, to the job's pipe; the same buffer twice.
TEST(PhysicsPipeTest, APartKeptAndHandedOverGivesTheSame) {
  ConversionSettings settings;
  JobPhysics at_once(settings);
  Job(at_once);
  // The input lines the findings name, each `base` later.
  const auto moved_on = [&](std::size_t base) {
    std::vector<std::string> lines;
    for (const std::string& line : at_once.Findings(Wording{})) {
      std::string moved;
      const std::regex number("(input line )([0-9]+)");
      std::sregex_iterator it(line.begin(), line.end(), number), end;
      std::size_t from = 0;
      for (; it != end; ++it) {
        moved += line.substr(from, it->position(2) - from) +
                 std::to_string(std::stoul((*it)[2].str()) + base);
        from = it->position(2) + it->length(2);
      }
      lines.push_back(moved + line.substr(from));
    }
    return lines;
  };
  ASSERT_FALSE(at_once.Findings(Wording{}).empty());
  PhysicsPipe::Kept kept;
  kept.Reserve(10);  // far fewer than the job's: it grows
  for (const std::size_t base : {std::size_t{0}, std::size_t{1000}}) {
    PhysicsPipe pipe(settings, {40, true});
    {
      PhysicsPipe part(settings, kept);
      Job(part);
      part.HandOverTo(pipe, base);
    }
    const JobPhysics& piped = pipe.Settled();
    EXPECT_EQ(piped.LaserSeconds(), at_once.LaserSeconds()) << base;
    EXPECT_EQ(piped.RouterSeconds(), at_once.RouterSeconds()) << base;
    EXPECT_EQ(piped.Findings(Wording{}), moved_on(base)) << base;
  }
}

}  // namespace
}  // namespace tolvane
