// The router machine: the modal state a controller keeps from block to
// block, and what each block does with it.
#pragma once

#include "engine/base/decimal.h"
#include "engine/gcode/geometry.h"
#include "engine/gcode/words.h"

namespace tolvane {

// The work coordinate systems a router has: G54..G59, G59.1..G59.3.
constexpr int kRouterWorkSystems = 9;

// The state a router controller keeps from block to block, and what each
// block does with it. Lengths are in the file's units. Positions are in the
// work coordinates in use (the system's origin and the G92 shift applied);
// the machine's coordinates are these plus Origin(). The machine starts with
// every origin at its zero, as GRBL's model does, so that both sides of the
// check place a job alike.
struct RouterState {
  int motion = 0;  // 0, 1, 2, 3, or 80 (none) / 81..89 (canned cycles)
  int plane = 17;  // 17, 18, 19
  bool absolute = true;
  bool arc_absolute = false;  // G90.1: I, J, K name the centre, not its offset
  bool inverse_time = false;  // G93: F is moves per minute
  int units = 0;              // 20, 21, or 0 while the file has named none
  Point position{};
  bool z_known = false;
  bool z_ever_known = false;  // Z has been known, or homed, since the file began
  double feed = 0.0;          // last F word, 0 before the first
  bool feed_seen = false;
  int work = 0;                             // the system in use, 0..8 for G54..G59.3
  Point work_origin[kRouterWorkSystems]{};  // each system's zero, in machine coordinates
  Point shift{};                            // G92's, on top of the system's
  Point home[2]{};                          // G28.1 and G30.1's, in machine coordinates

  bool operator==(const RouterState&) const = default;

  Point Origin() const {
    Point origin = work_origin[work];
    for (int a = 0; a < 3; ++a) origin[a] += shift[a];
    return origin;
  }
};

// A command that sets where the work coordinates lie or stores a machine
// position, as GRBL-safe passes it on.
struct OriginCommand {
  enum Kind : uint8_t {
    kNone,
    kSetSystem,      // G10 L2 P: a system's zero at these machine coordinates
    kSetSystemHere,  // G10 L20 P: a system's zero such that here is at these coordinates
    kShift,          // G92: here is at these coordinates
    kClearShift,     // G92.1
    kStoreHome,      // G28.1 (index 0) or G30.1 (index 1)
    kSelect,         // G54..G59.3 (index 0..8)
  } kind = kNone;
  int index = 0;  // the P of G10 (0: the system in use), the home, or the system selected
  bool axis[3] = {false, false, false};
  double value[3] = {0, 0, 0};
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
  // At most two origin commands a block gives, in the order they take
  // effect: a system selected, then G10 or G92 or G28.1 / G30.1.
  OriginCommand origins[2];
  int home = 0;  // 28 or 30: `move` goes to the point named, then home on these axes
  bool home_axis[3] = {false, false, false};
  bool machine = false;    // G53: `move` goes to machine coordinates
  bool z_assumed = false;  // Z moved by an increment before it was known: it started at 0
  // An R arc whose ends lie farther apart than its diameter, by this much
  // (the file's units); taken as the half circle on its chord.
  double radius_short = 0.0;
  bool no_radius = false;  // an I/J/K arc whose centre is its start and whose end is not
  // What a laser job cannot give as the router does, in a few words
  // ("work system G59.1"); empty when all is followed.
  const char* unfollowed = nullptr;
};

// Applies `block` to `state`. Words the model does not know are ignored.
// NOTE: offsets and machine moves are in the file's units as they stand; a
// file that changes its units between setting an offset and using it is
// followed as though the numbers were in the new units.
BlockEffect ApplyBlock(const Block& block, RouterState& state);

// What a run of plain blocks (see PlainBlock) in absolute distance did to
// `state`, for a caller that followed them without ApplyBlock: the last motion
// named, and the last X, Y and F words (each null when no block of the run had
// it).
void TakePlainBlocks(RouterState& state, int motion, const Decimal* x, const Decimal* y,
                     const Decimal* feed);

}  // namespace tolvane
