#include "engine/check/job_physics.h"

#include <cmath>

#include "engine/base/number_text.h"
#include "engine/check/check_messages.h"

namespace tolvane {
namespace {

std::string LetterText(char letter, double value, int decimals) {
  std::string text(1, letter);
  AppendFixed(text, value, decimals, true);
  return text;
}

// A feed as an F word in the file's units: "F30", "F203.2".
std::string FeedText(double feed) { return LetterText('F', feed, 1); }

std::string PowerText(double power) { return LetterText('S', power, 3); }

std::string Step(CheckAction action, Wording wording) {
  return std::string(NextStep(action, wording));
}

}  // namespace

std::string DurationText(double seconds) {
  const auto whole = static_cast<std::size_t>(std::llround(std::max(0.0, seconds)));
  // NOTE: appended piece by piece: g++ 12 warns wrongly on a chain of string sums here.
  std::string text;
  const auto add = [&text](std::size_t number, bool two_digits, const char* unit) {
    if (two_digits && number < 10) text += '0';
    text += WholeText(number);
    text += unit;
  };
  if (whole < 60) {
    add(whole, false, " s");
  } else if (whole < 3600) {
    add(whole / 60, false, " min ");
    add(whole % 60, true, " s");
  } else {
    // An hour or more: to the minute.
    const std::size_t minutes = (whole + 30) / 60;
    add(minutes / 60, false, " h ");
    add(minutes % 60, true, " min");
  }
  return text;
}

JobPhysics::JobPhysics(const ConversionSettings& settings) {
  tally_.max_power_setting = settings.MaxPower;
  tally_.replaces_feeds = settings.ReplaceF != 0;
}

physics::Link JobPhysics::Part() {
  const physics::Link link = alike_ >= MotionTime::kLookahead ? physics::kTakeUp : physics::kApart;
  alike_ = 0;
  return link;
}

physics::Link JobPhysics::Alike() {
  const std::size_t alike = ++alike_;
  return alike < MotionTime::kLookahead    ? physics::kAlike
         : alike == MotionTime::kLookahead ? physics::kFirstCheck
                                           : physics::kCheck;
}

void JobPhysics::Measure(uint64_t* records, std::size_t words) {
  using physics::Number;
  const MotionLimits limits;
  uint64_t* const end = records + words;
  for (uint64_t* w = records; w < end; w += physics::Words(*w)) {
    const uint64_t head = w[0];
    const uint8_t flags = physics::FlagsOf(head);
    const bool arc = (flags & physics::kArc) != 0;
    const bool rapid = (flags & physics::kRapid) != 0;
    const physics::Kind kind = physics::KindOf(head);
    switch (kind) {
      case physics::kRouterMove:
      case physics::kLaserMove:
      case physics::kSameMove: {
        const uint64_t* numbers = w + 1;
        const double delta[3] = {Number(numbers[0]), Number(numbers[1]), Number(numbers[2])};
        const MotionPiece piece = arc ? MakePiece(physics::ArcOf(numbers, head), limits)
                                  : kind == physics::kSameMove
                                      ? FlatPiece(delta[0], delta[1], rapid, limits)
                                      : LinePiece(delta, rapid, limits);
        physics::PutPiece(w + 1, piece, arc);
        const uint64_t* extra = w + physics::After(head);
        physics::SetLink(w[0], kind == physics::kSameMove && Number(extra[0]) == Number(extra[1])
                                   ? Alike()
                                   : Part());
        break;
      }
      case physics::kRouterDwell:
      case physics::kLaserDwell:
        physics::SetLink(w[0], Part());
        break;
      default:
        break;
    }
  }
}

void JobPhysics::SameMove(double length, double router_feed, double laser_feed, bool burns,
                          std::size_t line, double mm_per_unit) {
  Tally& t = tally_;
  if (!burns) {
    t.travel_mm += length;
    return;
  }
  t.burn_mm += length;
  if (!(router_feed > 0.0) && t.no_feed_line == 0) {
    t.no_feed_line = line;
    t.no_feed_laser = laser_feed / mm_per_unit;
  }
  if (length > 0.0) CompareFeeds(length, laser_feed, router_feed, line, mm_per_unit);
}

void JobPhysics::TimeLaser(const uint64_t* records, std::size_t words,
                           std::vector<MotionTime>& states) {
  using physics::Number;
  MotionTime& time = laser_time_;
  const uint64_t* const end = records + words;
  for (const uint64_t* w = records; w < end; w += physics::Words(*w)) {
    const uint64_t head = w[0];
    const physics::Kind kind = physics::KindOf(head);
    if (kind == physics::kBurnsAt || kind == physics::kEndLine) continue;
    const physics::Link link = physics::LinkOf(head);
    if (link == physics::kTakeUp) states.push_back(time);
    switch (kind) {
      case physics::kLaserMove:
        time.Add(physics::GetPiece(w + 1, head), Number(w[physics::After(head)]));
        break;
      case physics::kSameMove:
        time.Add(physics::GetPiece(w + 1, head), Number(w[physics::After(head) + 1]));
        if (link == physics::kFirstCheck) states.push_back(time);
        break;
      case physics::kLaserDwell:
        time.Dwell(Number(w[1]));
        break;
      default:
        break;
    }
  }
}

void JobPhysics::TakeUp(RouterSide& router, const MotionTime& state) {
  router.following = false;
  router.time = state;
  router.time.AddMade(router.lead);
}

void JobPhysics::TimeRouter(const uint64_t* records, std::size_t words,
                            const std::vector<MotionTime>& states) {
  using physics::Number;
  RouterSide& r = router_;
  Tally& t = tally_;
  std::size_t taken = 0;  // of `states`
  const uint64_t* const end = records + words;
  for (const uint64_t* w = records; w < end; w += physics::Words(*w)) {
    const uint64_t head = w[0];
    const uint8_t flags = physics::FlagsOf(head);
    const bool on = (flags & physics::kOn) != 0;
    const physics::Link link = physics::LinkOf(head);
    if (link == physics::kTakeUp) {
      const MotionTime& state = states[taken++];
      if (r.following) TakeUp(r, state);
    }
    // NOTE: a move's first word is its piece's length.
    switch (physics::KindOf(head)) {
      case physics::kRouterMove: {
        const double feed = Number(w[physics::After(head)]);
        if ((flags & physics::kRapid) == 0 && Number(w[1]) > 0.0) {
          t.line_router_feed = feed;
          t.line_router_feeds = true;
        }
        if (on && !(feed > 0.0)) t.line_cuts_without_feed = true;
        r.time.Add(physics::GetPiece(w + 1, head), feed);
        break;
      }
      case physics::kLaserMove: {
        const double length = Number(w[1]);
        if (!on) {
          t.travel_mm += length;
          break;
        }
        t.burn_mm += length;
        t.line_burn += length;
        t.line_laser_feed = Number(w[physics::After(head)]);
        t.max_power = std::max(t.max_power, Number(w[physics::After(head) + 1]));
        break;
      }
      case physics::kSameMove: {
        const uint64_t* extra = w + physics::After(head);
        const double router_feed = Number(extra[0]), laser_feed = Number(extra[1]);
        SameMove(Number(w[1]), router_feed, laser_feed, on, extra[2], Number(extra[3]));
        const MotionTime* laser = link == physics::kFirstCheck ? &states[taken++] : nullptr;
        if (r.following) break;
        const MotionPiece piece = physics::GetPiece(w + 1, head);
        r.time.Add(piece, router_feed);
        if (link == physics::kCheck) {
          r.laser.Add(piece, laser_feed);
          laser = &r.laser;
        }
        if (!laser) break;
        if (r.time.EntersAsIn(*laser)) {
          // Both planners now hold the same moves, planned alike: the
          // laser's plans them for both.
          r.following = true;
          r.lead = r.time.made() - laser->made();
        } else if (laser != &r.laser) {
          r.laser = *laser;
        }
        break;
      }
      case physics::kRouterDwell:
        r.time.Dwell(Number(w[1]));
        break;
      case physics::kBurnsAt:
        t.max_power = std::max(t.max_power, Number(w[1]));
        break;
      case physics::kEndLine: {
        const std::size_t line = w[1];
        const double mm_per_unit = Number(w[2]);
        if (t.line_cuts_without_feed && t.no_feed_line == 0) {
          t.no_feed_line = line;
          t.no_feed_laser = Number(w[3]) / mm_per_unit;
        }
        if (t.line_burn > 0.0 && t.line_router_feeds) {
          CompareFeeds(t.line_burn, t.line_laser_feed, t.line_router_feed, line, mm_per_unit);
        }
        t.line_burn = 0.0;
        t.line_router_feeds = false;
        t.line_cuts_without_feed = false;
        break;
      }
      default:
        break;
    }
  }
}

void JobPhysics::CompareFeeds(double mm, double laser_feed, double router_feed, std::size_t line,
                              double mm_per_unit) {
  if (!(router_feed > 0.0)) return;  // nothing to compare with
  FeedGap* gap = laser_feed * kFeedFactor < router_feed   ? &tally_.slower
                 : laser_feed > router_feed * kFeedFactor ? &tally_.faster
                                                          : nullptr;
  if (!gap) return;
  if (gap->line == 0) {
    gap->line = line;
    gap->laser = laser_feed / mm_per_unit;
    gap->router = router_feed / mm_per_unit;
  }
  gap->mm += mm;
}

std::vector<std::string> JobPhysics::Findings(Wording wording) const {
  std::vector<std::string> lines;
  // NOTE: what to do is the same both ways: the feed written decides, and
  // replacing the file's feeds makes it decide everywhere.
  std::string feed_step = Step(CheckAction::kFeedRate, wording);
  if (!tally_.replaces_feeds) feed_step += ", or " + Step(CheckAction::kReplaceFeeds, wording);
  for (const FeedGap* gap : {&tally_.slower, &tally_.faster}) {
    if (gap->line == 0) continue;
    const bool slower = gap == &tally_.slower;
    const double factor = slower ? gap->router / gap->laser : gap->laser / gap->router;
    std::string line = "Check: burns " + FixedText(gap->mm, 1) + " mm at " + FeedText(gap->laser) +
                       " against the router's " + FeedText(gap->router) + ", from input line " +
                       WholeText(gap->line) + " (" + FixedText(factor, 1, true) + " times " +
                       (slower ? "slower" : "faster");
    line += slower ? ", so " + FixedText(factor, 1, true) + " times the energy per mm"
                   : ", so less energy per mm";
    lines.push_back(line + "); " + feed_step + ".");
  }
  if (tally_.no_feed_line != 0) {
    lines.push_back("Check: the file gives no feed (F) before its first cut, at input line " +
                    WholeText(tally_.no_feed_line) + ", and the laser runs it at " +
                    FeedText(tally_.no_feed_laser) + "; check that feed, and " +
                    Step(CheckAction::kFeedRate, wording) + ".");
  }
  if (tally_.max_power > 0.0 && tally_.max_power_setting > 0.0) {
    const double share = tally_.max_power / tally_.max_power_setting;
    const std::string power_step = Step(CheckAction::kPower, wording) + ", or " +
                                   Step(CheckAction::kMaxPower, wording) + " if it is not " +
                                   FixedText(tally_.max_power_setting, 0) + ".";
    const std::string said = "Check: the job burns at " + PowerText(tally_.max_power) + ", " +
                             FixedText(share * 100.0, 1) + " % of the laser's full power (" +
                             PowerText(tally_.max_power_setting) + ", GRBL's $30)";
    if (share > 1.0) {
      lines.push_back(said + ", and GRBL burns any S above it at " +
                      PowerText(tally_.max_power_setting) + "; " + power_step);
    } else if (share < kLowPower) {
      lines.push_back(said + "; " + power_step);
    }
  }
  return lines;
}

std::string JobPhysics::JobLine(bool router_followed) const {
  std::string line = "Job: burns " + FixedText(tally_.burn_mm, 1) + " mm, travels " +
                     FixedText(tally_.travel_mm, 1) + " mm, about " + DurationText(LaserSeconds()) +
                     " on GRBL (feeds as written, GRBL's default acceleration)";
  if (router_followed) line += "; the router job took about " + DurationText(RouterSeconds());
  return line + ".";
}

}  // namespace tolvane
