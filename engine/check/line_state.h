// What LineCheck carries from one line to the next, apart from what it adds
// up: enough to start a check of later lines from it, and to tell whether two
// checks would take the lines that follow alike. OutputCheck checks chunks of
// a job ahead of their turn from a state so predicted, and keeps what was
// found only when the state the chunk really starts from is the same.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/decimal.h"
#include "engine/check/move_stream.h"
#include "engine/gcode/plain_block.h"
#include "engine/gcode/router.h"
#include "engine/grbl/grbl.h"

namespace tolvane {

// LineCheck's view of both machines while it follows plain lines without
// either model; the models themselves are as of the last line it took
// otherwise, and get the words of the plain lines since then when it settles.
struct PlainShortcut {
  bool engaged = false;
  int motion = 0;                         // the modal motion, the same on both machines
  bool cuts = false;                      // the router's tool is at or below the surface
  bool burns = false;                     // GRBL's laser is on with power
  bool feed = false;                      // GRBL has a feed rate
  double router_feed = 0, grbl_feed = 0;  // mm/min
  double scale = 1;                       // mm per file unit
  // Bounds of the lines taken, in millionths of the file's units: largest
  // |X|, |Y| and |I|, |J|, smallest arc radius and chord.
  int64_t limit = 0, offset_limit = 0, min_radius = 0, min_chord = 0;
  double sure_arc_error = 0;  // kSureArcError in millionths of the file's units
  int64_t at[2] = {0, 0};     // the router's X, Y in millionths of the file's units
  float grbl_at[2] = {0, 0};  // GRBL's X, Y (mm), unless the axis is in `grbl_stale`
  uint8_t grbl_stale = 0;     // bit 1 << axis: GRBL's position on it is its reading of `last`
  uint8_t words = 0;          // PlainBlock words in `last` not yet given to the models
  Decimal last[PlainBlock::kWords];
};

// True when the two would take the same lines alike: both idle, or both
// engaged with the same values in every field a line taken next reads.
bool SameShortcut(const PlainShortcut& a, const PlainShortcut& b);

struct LineState {
  RouterState router;
  Grbl grbl;
  PlainShortcut fast;
  double surface = 0;  // in the file's units
  bool after_cr = false;
  bool burnt = false;
  bool units_assumed = false;
  int home = 0;  // see PlaceCheck::HomeState
  MoveStream::LaserState moves;  // with a sink for the moves

  bool operator==(const LineState& other) const;
};

// A sum that a check of lines ahead of their turn keeps term by term, so
// that adding it to the sum of the lines before gives the very double that
// adding its terms there one by one would have.
class TermSum {
 public:
  TermSum& operator+=(double term) {
    value_ += term;
    if (keep_) terms_.push_back(term);
    return *this;
  }
  operator double() const { return value_; }
  void KeepTerms() { keep_ = true; }
  // Adds the terms `ahead` kept, in their order.
  void Add(const TermSum& ahead) {
    for (const double term : ahead.terms_) *this += term;
  }

 private:
  double value_ = 0.0;
  bool keep_ = false;
  std::vector<double> terms_;
};

}  // namespace tolvane
