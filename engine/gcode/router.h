// The router machine: the modal state a controller keeps from block to
// block, and what each block does with it.
#pragma once

#include "engine/base/decimal.h"
#include "engine/gcode/geometry.h"
#include "engine/gcode/words.h"

namespace tolvane {

// The state a router controller keeps from block to block, and what each
// block does with it. Positions are in the file's units, in its own work
// coordinates (offsets such as G92 and G54 are left out: they move the whole
// job, not its shape).
struct RouterState {
  int motion = 0;  // 0, 1, 2, 3, or 80 (none) / 81..89 (canned cycles)
  int plane = 17;  // 17, 18, 19
  bool absolute = true;
  int units = 0;  // 20, 21, or 0 while the file has named none
  Point position{};
  bool z_known = false;
  double feed = 0.0;  // last F word, 0 before the first
  bool feed_seen = false;
};

// What one block of router G-code does, as far as a laser job cares.
struct BlockEffect {
  Move move;  // the motion of the block, kind kNone if none
  bool units_named = false;
  bool spindle_on = false;   // M3 or M4
  bool spindle_off = false;  // M5
  bool pause = false;        // M0 (M1, the optional stop, is left out)
  bool program_end = false;  // M2 or M30
  bool dwell = false;        // G4 with P
  double dwell_seconds = 0.0;
  bool feed_word = false;    // an F word
  bool tool_change = false;  // M6 or a T word
  bool drill = false;        // a canned cycle (G81..G89) at a point
  bool coolant_on = false;   // M7 or M8
  bool coolant_off = false;  // M9
};

// Applies `block` to `state`. Words the model does not know are ignored.
BlockEffect ApplyBlock(const Block& block, RouterState& state);

// What a run of plain blocks (see PlainBlock) in absolute distance did to
// `state`, for a caller that followed them without ApplyBlock: the last motion
// named, and the last X, Y and F words (each null when no block of the run had
// it).
void TakePlainBlocks(RouterState& state, int motion, const Decimal* x, const Decimal* y,
                     const Decimal* feed);

}  // namespace tolvane
