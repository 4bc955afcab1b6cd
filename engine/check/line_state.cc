#include "engine/check/line_state.h"

#include <algorithm>

#include "engine/base/conversion_words.h"
#include "engine/check/line_check.h"

namespace tolvane {
namespace {

bool SameDecimal(const Decimal& a, const Decimal& b) {
  return a.digits == b.digits && a.decimals == b.decimals && a.negative == b.negative;
}

}  // namespace

bool SameShortcut(const PlainShortcut& a, const PlainShortcut& b) {
  if (a.engaged != b.engaged) return false;
  if (!a.engaged) return true;  // Engage sets every field before the next line reads it
  if (a.motion != b.motion || a.cuts != b.cuts || a.burns != b.burns || a.feed != b.feed ||
      a.router_feed != b.router_feed || a.grbl_feed != b.grbl_feed || a.scale != b.scale ||
      a.limit != b.limit || a.offset_limit != b.offset_limit || a.min_radius != b.min_radius ||
      a.min_chord != b.min_chord || a.sure_arc_error != b.sure_arc_error || a.at[0] != b.at[0] ||
      a.at[1] != b.at[1] || a.grbl_stale != b.grbl_stale || a.words != b.words) {
    return false;
  }
  for (int axis = 0; axis < 2; ++axis) {
    // NOTE: a stale axis's position is found again from its word.
    if (!((a.grbl_stale >> axis) & 1) && a.grbl_at[axis] != b.grbl_at[axis]) return false;
  }
  const unsigned kept = a.words | a.grbl_stale;
  for (int w = 0; w < PlainBlock::kWords; ++w) {
    if ((kept >> w) & 1 && !SameDecimal(a.last[w], b.last[w])) return false;
  }
  return true;
}

bool LineState::operator==(const LineState& other) const {
  return router == other.router && grbl.state() == other.grbl.state() &&
         SameShortcut(fast, other.fast) && surface == other.surface &&
         after_cr == other.after_cr && burnt == other.burnt &&
         units_assumed == other.units_assumed && home == other.home && moves == other.moves;
}

LineCheck::LineCheck(const ConversionSettings& settings, PhysicsPipe::Kept& kept,
                     MovePipe::Kept* moves)
    : surface_(SurfaceInFileUnits(settings)),
      grbl_safe_(settings.GrblSafe != 0),
      assume_metric_(AssumesMetric(settings)),
      reader_(settings.ExpandLimit),
      moves_(moves ? MoveStream(*moves) : MoveStream(nullptr)),
      physics_(settings, kept) {
  if (settings.GrblSafe && settings.Once) repeats_.emplace(surface_);
  false_burn_.KeepTerms();
  lost_cut_.KeepTerms();
}

bool LineCheck::Resumable() const {
  return partial_.empty() && !in_parts_ && reader_error_.empty() && reader_.Pristine() &&
         !repeats_;
}

LineState LineCheck::State() const {
  LineState state;
  state.router = reader_.state();
  state.grbl = grbl_;
  state.fast = fast_;
  state.surface = surface_;
  state.after_cr = after_cr_;
  state.burnt = burnt_;
  state.units_assumed = units_assumed_;
  state.home = places_.HomeState();
  state.moves = moves_.laser();
  return state;
}

void LineCheck::Resume(const LineState& state) {
  TakeState(state);
  places_.ResumeHome(state.home);
}

void LineCheck::TakeState(const LineState& state) {
  reader_.Resume(state.router);
  grbl_ = state.grbl;
  fast_ = state.fast;
  surface_ = state.surface;
  after_cr_ = state.after_cr;
  burnt_ = state.burnt;
  units_assumed_ = state.units_assumed;
  moves_.Resume(state.moves);
}

void LineCheck::Absorb(LineCheck& ahead) {
  const std::size_t in = input_line_, out = output_line_;
  const auto first = [](std::size_t& line, std::size_t ahead_line, std::size_t base) {
    if (line == 0 && ahead_line != 0) line = ahead_line + base;
  };
  const auto listed = [&](std::vector<Rejection>& to, const std::vector<Rejection>& from) {
    for (const Rejection& r : from) {
      if (to.size() >= kListedRejections) break;
      to.push_back({r.output_line + out, r.input_line + in, r.error, r.text});
    }
  };
  cutting_moves_ += ahead.cutting_moves_;
  feed_moves_above_ += ahead.feed_moves_above_;
  listed(rejections_, ahead.rejections_);
  rejected_ += ahead.rejected_;
  listed(dollars_, ahead.dollars_);
  dollar_count_ += ahead.dollar_count_;
  first(feed_hold_line_, ahead.feed_hold_line_, out);
  stream_commands_.Absorb(ahead.stream_commands_, in);
  if (!burnt_) first(first_burn_line_, ahead.first_burn_line_, in);
  cuts_before_burn_ += ahead.cuts_before_burn_;
  for (int a = 0; a < 2; ++a) {
    min_[a] = std::min(min_[a], ahead.min_[a]);
    max_[a] = std::max(max_[a], ahead.max_[a]);
  }
  places_.Absorb(ahead.places_, in);
  false_burn_.Add(ahead.false_burn_);
  first(false_burn_line_, ahead.false_burn_line_, in);
  lost_cut_.Add(ahead.lost_cut_);
  first(lost_cut_line_, ahead.lost_cut_line_, in);
  ahead.physics_.HandOverTo(physics_, in);
  if (moves_.on()) ahead.moves_.HandOverTo(moves_, in);
  input_line_ += ahead.input_line_;
  output_line_ += ahead.output_line_;
  // NOTE: where the job stands after a homing is the places' own, added above.
  TakeState(ahead.State());
}

}  // namespace tolvane
