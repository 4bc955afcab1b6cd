#include "engine/gcode/router.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

// The arc's centre from an R word: the centre of a circle of radius |r|
// through both ends. It lies on the chord's perpendicular bisector, off the
// chord's midpoint by the rise k of the right triangle the centre, the
// midpoint and either end make: k^2 + (chord / 2)^2 = r^2. Going along the
// chord from the start, an arc shorter than a half circle has its centre on
// the left when it turns counter-clockwise (G3), on the right when clockwise
// (G2); a positive R asks for that shorter arc, a negative one for the
// longer, whose centre is the mirror image across the chord. An R too short
// to reach both ends is taken as the half circle on the chord (no rise), and
// ends that meet, with no chord to stand on, give the start. Returns how
// much farther apart the ends are than the diameter, 0 when they are not.
double CenterFromRadius(Move& move, double r) {
  const int a0 = move.axis0, a1 = move.axis1;
  // From the start to the chord's midpoint.
  const double m0 = 0.5 * (move.to[a0] - move.from[a0]);
  const double m1 = 0.5 * (move.to[a1] - move.from[a1]);
  const double half_chord = std::hypot(m0, m1);
  const double radius = std::fabs(r);
  // NOTE: taken as (r - h)(r + h) rather than r^2 - h^2, which loses the
  // rise of an arc close to a half circle in the rounding of the squares.
  const double rise_squared = (radius - half_chord) * (radius + half_chord);
  // The rise over the half chord, positive when the centre is on the left:
  // the centre is then the midpoint plus `lean` times (-m1, m0), the midpoint
  // vector turned a quarter to the left.
  double lean = 0.0;
  if (half_chord > 0.0 && rise_squared > 0.0) {
    lean = std::sqrt(rise_squared) / half_chord;
    if (move.clockwise != (r < 0.0)) lean = -lean;
  }
  move.center = move.from;
  move.center[a0] += m0 - lean * m1;
  move.center[a1] += m1 + lean * m0;
  return std::max(0.0, 2.0 * (half_chord - radius));
}

// std::lround without the call, for the codes of G and M words: half away
// from zero. NOTE: x less its whole part is exact in a double.
long RoundedCode(double x) {
  if (!(std::fabs(x) < 1e15)) return std::lround(x);
  const long whole = static_cast<long>(x);
  const double rest = x - static_cast<double>(whole);
  return whole + (rest >= 0.5) - (rest <= -0.5);
}

}  // namespace

namespace {

// The work position of `machine` with the state's origins as they now are.
void PlaceAt(RouterState& state, const Point& machine) {
  const Point origin = state.Origin();
  for (int a = 0; a < 3; ++a) state.position[a] = machine[a] - origin[a];
}

Point MachineOf(const RouterState& state) {
  const Point origin = state.Origin();
  Point machine = state.position;
  for (int a = 0; a < 3; ++a) machine[a] += origin[a];
  return machine;
}

// Carries out an origin command on `state`, the machine staying where it is.
void SetOrigin(const OriginCommand& c, RouterState& state) {
  const Point machine = MachineOf(state);
  switch (c.kind) {
    case OriginCommand::kSetSystem:
    case OriginCommand::kSetSystemHere: {
      const int system = c.index == 0 ? state.work : c.index - 1;
      for (int a = 0; a < 3; ++a) {
        if (!c.axis[a]) continue;
        state.work_origin[system][a] = c.kind == OriginCommand::kSetSystem
                                           ? c.value[a]
                                           : machine[a] - state.shift[a] - c.value[a];
      }
      if (system == state.work && c.kind == OriginCommand::kSetSystemHere && c.axis[2]) {
        state.z_known = state.z_ever_known = true;
      }
      break;
    }
    case OriginCommand::kShift:
      for (int a = 0; a < 3; ++a) {
        if (c.axis[a]) state.shift[a] = machine[a] - state.work_origin[state.work][a] - c.value[a];
      }
      if (c.axis[2]) state.z_known = state.z_ever_known = true;
      break;
    case OriginCommand::kClearShift:
      state.shift = {};
      break;
    case OriginCommand::kStoreHome:
      state.home[c.index] = machine;
      break;
    case OriginCommand::kSelect:
      state.work = c.index;
      break;
    case OriginCommand::kNone:
      break;
  }
  PlaceAt(state, machine);
}

// ApplyBlock but for a program's end.
BlockEffect ApplyWords(const Block& block, RouterState& state) {
  BlockEffect effect;
  bool axis[3] = {false, false, false};
  double axis_value[3] = {0, 0, 0};
  bool offset[3] = {false, false, false};
  double offset_value[3] = {0, 0, 0};
  bool has_r = false;
  double r = 0.0;
  bool has_p = false;
  double p = 0.0;
  bool has_l = false;
  double l = 0.0;
  int non_modal = 0;  // 4, 10, 28, 30, 53, 92 when given; 281, 301, 921 for G28.1, G30.1, G92.1
  int select = -1;    // the work system a G54..G59.3 names
  for (const Word& w : block.words) {
    if (!w.has_value) continue;
    switch (w.letter) {
      case 'G': {
        const long code = RoundedCode(w.value * 10.0);
        if (code == 0 || code == 10 || code == 20 || code == 30) {
          state.motion = static_cast<int>(code / 10);
        } else if (code == 800) {
          state.motion = 80;
        } else if (code >= 810 && code <= 890 && code % 10 == 0) {
          state.motion = static_cast<int>(code / 10);
        } else if (code == 170 || code == 180 || code == 190) {
          state.plane = static_cast<int>(code / 10);
        } else if (code == 200 || code == 210) {
          state.units = static_cast<int>(code / 10);
          effect.units_named = true;
        } else if (code == 900) {
          state.absolute = true;
        } else if (code == 910) {
          state.absolute = false;
        } else if (code == 901 || code == 911) {
          state.arc_absolute = code == 901;
        } else if (code == 930 || code == 940) {
          state.inverse_time = code == 930;
        } else if (code >= 540 && code <= 590 && code % 10 == 0) {
          select = static_cast<int>(code / 10 - 54);
        } else if (code >= 591 && code <= 593) {
          select = static_cast<int>(code - 591 + 6);
          effect.unfollowed = "work systems G59.1 to G59.3, which GRBL does not have";
        } else if (code == 40 || code == 100 || code == 280 || code == 300 || code == 530 ||
                   code == 920) {
          non_modal = static_cast<int>(code / 10);
        } else if (code == 281 || code == 301 || code == 921) {
          non_modal = static_cast<int>(code);
        }
        break;
      }
      case 'M': {
        const long code = RoundedCode(w.value);
        if (code == 3 || code == 4) effect.spindle_on = true;
        if (code == 5) effect.spindle_off = true;
        if (code == 0) effect.pause = true;
        if (code == 2 || code == 30) effect.program_end = true;
        if (code == 6) effect.tool_change = true;
        if (code == 7 || code == 8) effect.coolant_on = true;
        if (code == 9) effect.coolant_off = true;
        break;
      }
      case 'T':
        effect.tool_change = true;
        break;
      case 'F':
        state.feed = w.value;
        state.feed_seen = true;
        effect.feed_word = true;
        break;
      case 'X':
      case 'Y':
      case 'Z':
        axis[w.letter - 'X'] = true;
        axis_value[w.letter - 'X'] = w.value;
        break;
      case 'I':
      case 'J':
      case 'K':
        offset[w.letter - 'I'] = true;
        offset_value[w.letter - 'I'] = w.value;
        break;
      case 'R':
        has_r = true;
        r = w.value;
        break;
      case 'P':
        has_p = true;
        p = w.value;
        break;
      case 'L':
        has_l = true;
        l = w.value;
        break;
      default:
        break;
    }
  }
  int origins = 0;
  if (select >= 0) {
    OriginCommand& c = effect.origins[origins++];
    c.kind = OriginCommand::kSelect;
    c.index = select;
    SetOrigin(c, state);
  }
  const bool any_axis = axis[0] || axis[1] || axis[2];
  if (non_modal == 4 && has_p) {
    effect.dwell = true;
    effect.dwell_seconds = p;
  }
  if (non_modal != 0 && non_modal != 4 && non_modal != 28 && non_modal != 30 && non_modal != 53) {
    OriginCommand& c = effect.origins[origins];
    for (int a = 0; a < 3; ++a) {
      c.axis[a] = axis[a];
      c.value[a] = axis_value[a];
    }
    const long system = has_p ? std::lround(p) : 0;
    const long kind = has_l ? std::lround(l) : 0;
    if (non_modal == 10 && (kind == 2 || kind == 20) && system >= 0 &&
        system <= kRouterWorkSystems) {
      c.kind = kind == 2 ? OriginCommand::kSetSystem : OriginCommand::kSetSystemHere;
      c.index = static_cast<int>(system);
      if (system > 6) effect.unfollowed = "work systems G59.1 to G59.3, which GRBL does not have";
      if (kind == 2 && has_r) effect.unfollowed = "a rotated work system (G10 L2 R)";
    } else if (non_modal == 92) {
      c.kind = OriginCommand::kShift;
    } else if (non_modal == 921) {
      c.kind = OriginCommand::kClearShift;
    } else if (non_modal == 281 || non_modal == 301) {
      c.kind = OriginCommand::kStoreHome;
      c.index = non_modal == 281 ? 0 : 1;
    }
    // NOTE: G10 L1, L10 and L11 set tool tables, which a laser has no use for.
    SetOrigin(c, state);
    return effect;
  }
  if (non_modal == 4) {
    if (!any_axis) return effect;
    non_modal = 0;
  }

  Move& move = effect.move;
  move.from = state.position;
  move.offset = state.Origin();
  if (non_modal == 28 || non_modal == 30) {
    // Through the point named (if any) to the stored position on the axes
    // named, or on all of them when none is.
    effect.home = non_modal;
    move.kind = Move::kRapid;
    move.to = state.position;
    for (int i = 0; i < 3; ++i) {
      if (axis[i]) move.to[i] = state.absolute ? axis_value[i] : move.to[i] + axis_value[i];
      effect.home_axis[i] = axis[i] || !any_axis;
    }
    move.z_known = state.z_known;
    const Point home = state.home[non_modal == 28 ? 0 : 1];
    Point machine = MachineOf(state);
    for (int i = 0; i < 3; ++i) {
      machine[i] = effect.home_axis[i] ? home[i] : move.to[i] + move.offset[i];
    }
    PlaceAt(state, machine);
    // NOTE: the stored positions are the machine's own, which the file does
    // not tell; Z is unknown until the file names it again.
    // NOTE: a Z homed is somewhere definite, only not on the stock: an
    // increment from there is not one from the stock top.
    if (effect.home_axis[2]) {
      state.z_known = false;
      state.z_ever_known = true;
    }
    return effect;
  }
  if (!any_axis || state.motion == 80) return effect;
  move.to = state.position;
  for (int i = 0; i < 3; ++i) {
    if (!axis[i]) continue;
    if (non_modal == 53) {
      move.to[i] = axis_value[i] - move.offset[i];
    } else {
      move.to[i] = state.absolute ? axis_value[i] : move.to[i] + axis_value[i];
    }
  }
  if (non_modal == 53) {
    effect.machine = true;
    // NOTE: the machine's Z, like its home, says nothing of the stock's.
    if (axis[2]) {
      state.z_known = false;
      state.z_ever_known = true;
    }
  } else if (axis[2] && !state.z_known) {
    if (state.absolute) {
      // NOTE: from an unknown height the tool is taken to reach the new Z first.
      state.z_known = state.z_ever_known = true;
      move.from[2] = move.to[2];
    } else if (!state.z_ever_known) {
      // A file that only ever moves Z by increments starts where the user
      // zeroed it: on the stock top, work Z 0.
      state.z_known = state.z_ever_known = true;
      effect.z_assumed = true;
      move.from[2] = 0.0;
      move.to[2] = axis_value[2];
    }
  }
  move.z_known = state.z_known;
  switch (state.motion) {
    case 0:
      move.kind = Move::kRapid;
      break;
    case 1:
      move.kind = Move::kLine;
      break;
    case 2:
    case 3:
      move.kind = Move::kArc;
      move.clockwise = state.motion == 2;
      move.axis0 = state.plane == 17 ? 0 : state.plane == 18 ? 2 : 1;
      move.axis1 = state.plane == 17 ? 1 : state.plane == 18 ? 0 : 2;
      if (has_r) {
        effect.radius_short = CenterFromRadius(move, r);
      } else {
        move.center = move.from;
        for (int i = 0; i < 3; ++i) {
          if (!offset[i]) continue;
          move.center[i] = state.arc_absolute ? offset_value[i] : move.center[i] + offset_value[i];
        }
        const int a0 = move.axis0, a1 = move.axis1;
        effect.no_radius = move.center[a0] == move.from[a0] && move.center[a1] == move.from[a1] &&
                           (move.to[a0] != move.from[a0] || move.to[a1] != move.from[a1]);
      }
      break;
    default:  // a canned cycle: a rapid to the hole, the drilling cuts no path
      effect.drill = true;
      move.kind = Move::kRapid;
      move.to[2] = move.from[2];
      break;
  }
  state.position = move.to;
  return effect;
}

}  // namespace

BlockEffect ApplyBlock(const Block& block, RouterState& state) {
  BlockEffect effect = ApplyWords(block, state);
  if (effect.program_end) {
    // NOTE: a program's end restores the defaults of these modes, the first
    // work system and no G92 shift; the machine stays where it is.
    const Point machine = MachineOf(state);
    state.work = 0;
    state.shift = {};
    state.absolute = true;
    state.arc_absolute = false;
    state.inverse_time = false;
    state.plane = 17;
    PlaceAt(state, machine);
  }
  return effect;
}

void TakePlainBlocks(RouterState& state, int motion, const Decimal* x, const Decimal* y,
                     const Decimal* feed) {
  state.motion = motion;
  if (x) state.position[0] = WordValue(*x);
  if (y) state.position[1] = WordValue(*y);
  if (feed) {
    state.feed = WordValue(*feed);
    state.feed_seen = true;
  }
}

}  // namespace tolvane
