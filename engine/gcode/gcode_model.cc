#include "engine/gcode/gcode_model.h"

#include "engine/base/digits.h"
#include "engine/base/units.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace tolvane {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Longest chord an arc is walked in, in radians (5 degrees).
constexpr double kChordAngle = kPi / 36.0;
// Arc ends at most this far apart seen from the centre, in radians, are
// taken as meeting: the arc is a whole circle. GRBL takes them so, and the
// router's arcs are measured as the laser will burn them.
constexpr double kSameEnds = 5e-7;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of digits `significand` with `decimals` of them after the point.
double ScaledValue(double significand, int decimals, bool negative) {
  // Powers of ten up to 1e22 are exact doubles, as are the products of tens
  // that reach them.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double scale = 1.0;
  if (decimals < 23) {
    scale = kPowers[decimals];
  } else {
    for (int d = 0; d < decimals; ++d) scale *= 10.0;
  }
  return (negative ? -significand : significand) / scale;
}

// Reads a number at `i` of `line`: optional sign, digits with one optional
// point, blanks between them skipped. Moves `i` past it.
bool ReadWordNumber(std::string_view line, std::size_t& i, double& value) {
  std::size_t at = i;
  while (at < line.size() && IsBlank(line[at])) ++at;
  bool negative = false;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
    negative = line[at] == '-';
    ++at;
  }
  const std::size_t first = at;
  // NOTE: the digits are summed as an integer, which is what summing them in
  // a double gives while the sum is exact there (up to 15 digits); a longer
  // number is summed again digit by digit in a double.
  constexpr int kExactDigits = 15;
  uint64_t whole = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  for (;;) {
    while (at < line.size() && static_cast<unsigned char>(line[at] - '0') <= 9) {
      whole = whole * 10 + static_cast<uint64_t>(line[at] - '0');
      ++digits;
      decimals += point;
      ++at;
    }
    if (at == line.size()) break;
    if (line[at] == '.' && !point) {
      point = true;
    } else if (!IsBlank(line[at])) {
      break;
    }
    ++at;
  }
  if (digits == 0) return false;
  double significand = static_cast<double>(whole);
  if (digits > kExactDigits) {
    significand = 0.0;
    for (std::size_t k = first; k < at; ++k) {
      if (line[k] >= '0' && line[k] <= '9') significand = significand * 10.0 + (line[k] - '0');
    }
  }
  value = ScaledValue(significand, decimals, negative);
  i = at;
  return true;
}

// How each byte starts a word of a plain line.
enum PlainKind : uint8_t { kPlainOther = 0xff, kPlainG = PlainBlock::kWords, kPlainBlank };

constexpr std::array<uint8_t, 256> MakePlainKinds() {
  std::array<uint8_t, 256> kinds{};
  for (uint8_t& kind : kinds) kind = kPlainOther;
  kinds['X'] = PlainBlock::kX;
  kinds['Y'] = PlainBlock::kY;
  kinds['I'] = PlainBlock::kI;
  kinds['J'] = PlainBlock::kJ;
  kinds['F'] = PlainBlock::kF;
  kinds['G'] = kPlainG;
  kinds[' '] = kPlainBlank;
  return kinds;
}
constexpr std::array<uint8_t, 256> kPlainKinds = MakePlainKinds();

// The arc's centre from an R word: the centre of a circle of radius |r|
// through both ends. It lies on the chord's perpendicular bisector, off the
// chord's midpoint by the rise k of the right triangle the centre, the
// midpoint and either end make: k^2 + (chord / 2)^2 = r^2. Going along the
// chord from the start, an arc shorter than a half circle has its centre on
// the left when it turns counter-clockwise (G3), on the right when clockwise
// (G2); a positive R asks for that shorter arc, a negative one for the
// longer, whose centre is the mirror image across the chord. An R too short
// to reach both ends is taken as the half circle on the chord (no rise), and
// ends that meet, with no chord to stand on, give the start.
void CenterFromRadius(Move& move, double r) {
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
}

}  // namespace

void ParseBlock(std::string_view line, Block& block) {
  block.words.clear();
  block.o_keyword.clear();
  block.dollar = false;
  block.percent = false;
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '$') {
    block.dollar = true;
    return;
  }
  while (i < line.size()) {
    const char c = line[i];
    if (c == '(') {
      const std::size_t close = line.find(')', i);
      i = close == std::string_view::npos ? line.size() : close + 1;
      continue;
    }
    if (c == ';') break;
    if (c == '%') block.percent = true;
    const char letter = Upper(c);
    ++i;
    if (letter < 'A' || letter > 'Z') continue;
    Word word;
    word.letter = letter;
    word.has_value = ReadWordNumber(line, i, word.value);
    block.words.push_back(word);
    if (letter == 'O') {
      while (i < line.size() && IsBlank(line[i])) ++i;
      while (i < line.size() && Upper(line[i]) >= 'A' && Upper(line[i]) <= 'Z') {
        block.o_keyword += static_cast<char>(Upper(line[i]) - 'A' + 'a');
        ++i;
      }
      return;
    }
  }
}

double WordValue(const Decimal& number) {
  return ScaledValue(static_cast<double>(number.digits), number.decimals, number.negative);
}

bool ReadPlainBlock(std::string_view line, PlainBlock& block) {
  if (line.size() > kMaxPlainLine) return false;
  char padded[kMaxPlainLine + kPlainPadding] = {};
  std::memcpy(padded, line.data(), line.size());
  return ReadPaddedPlainBlock(std::string_view(padded, line.size()), block);
}

bool ReadPaddedPlainBlock(std::string_view line, PlainBlock& block) {
  if (line.size() > kMaxPlainLine) return false;
  // NOTE: the byte after the line is no digit, blank, point or sign, so every
  // scan below stops at it; the eight-byte reads that start at or before it
  // stay in the padding.
  const char* p = line.data();
  const char* const stop = p + line.size();
  int motion = -1;
  unsigned words = 0;
  while (*p == ' ') ++p;
  // The usual G0..G3 at the start taken at once; any other G word is read as
  // a number below.
  if (p[0] == 'G' && static_cast<unsigned char>(p[1] - '0') <= 3 && p[2] != '.' &&
      static_cast<unsigned char>(p[2] - '0') > 9) {
    motion = p[1] - '0';
    for (p += 2; *p == ' ';) ++p;
  }
  while (p < stop) {
    const unsigned kind = kPlainKinds[static_cast<unsigned char>(*p)];
    if (kind > kPlainG) return false;  // a blank or a digit out of place, or any other byte
    const bool negative = p[1] == '-';
    const char* q = p + 1 + negative;
    uint64_t bytes = DigitBytes(q);
    const int whole = LeadingDigits(bytes);
    int count = whole;
    const bool point = q[whole] == '.';
    if (point && whole < 8) {
      // The digits after the point moved down over it, so that all are read at once.
      const uint64_t below = (uint64_t{1} << (8 * whole)) - 1;
      bytes = (bytes & below) | (DigitBytes(q + 1) & ~below);
      count = LeadingDigits(bytes);
    }
    p = q + count + point;
    const int decimals = count - whole;
    // NOTE: GRBL keeps eight digits of a number, the router side more; up to
    // eight both read the same digits. Fewer than eight end at a byte that is
    // no digit.
    if (count == 0 || decimals > 6 || (count == 8 && static_cast<unsigned char>(*p - '0') <= 9)) {
      return false;
    }
    const uint32_t digits = DigitsValue(bytes, count);
    while (*p == ' ') ++p;
    if (kind == kPlainG) {
      if (motion >= 0 || negative || decimals != 0 || digits > 3) return false;
      motion = static_cast<int>(digits);
      continue;
    }
    const unsigned bit = 1u << kind;
    if (words & bit) return false;
    words |= bit;
    Decimal& number = block.value[kind];
    number.digits = digits;
    number.decimals = static_cast<uint8_t>(decimals);
    number.negative = negative;
  }
  block.motion = static_cast<int8_t>(motion);
  block.words = static_cast<uint8_t>(words);
  return true;
}

double XyLength(const Point& a, const Point& b) {
  const double x = b[0] - a[0], y = b[1] - a[1];
  return std::sqrt(x * x + y * y);
}

ArcPlan PlanArc(const Move& move, bool with_start) {
  ArcPlan plan;
  const int a0 = move.axis0, a1 = move.axis1;
  const double r0 = move.from[a0] - move.center[a0];
  const double r1 = move.from[a1] - move.center[a1];
  const double t0 = move.to[a0] - move.center[a0];
  const double t1 = move.to[a1] - move.center[a1];
  plan.radius = std::sqrt(r0 * r0 + r1 * r1);
  if (with_start) plan.start_angle = std::atan2(r1, r0);
  // The end angle less the start angle, in [-pi, pi]: the angle of the end's
  // radius seen with the start's as the first axis, whose cosine and sine are
  // (in proportion) the dot and cross products of the two radii.
  const double turn = std::atan2(r0 * t1 - r1 * t0, r0 * t0 + r1 * t1);
  // G3 goes counter-clockwise from the start angle to the end one, into
  // (0, 2 pi]; G2 clockwise, into [-2 pi, 0). A turn against the direction
  // is taken the other way round, a whole turn less or more; ends that meet
  // make a whole circle, not an arc of nothing.
  double sweep;
  if (move.clockwise) {
    sweep = turn < -kSameEnds ? turn : turn - 2.0 * kPi;
  } else {
    sweep = turn > kSameEnds ? turn : turn + 2.0 * kPi;
  }
  if (!std::isfinite(sweep) || !std::isfinite(plan.radius)) {
    return ArcPlan{};  // an arc out of all proportion: measured as one chord
  }
  plan.sweep = sweep;
  plan.chords = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / kChordAngle)));
  return plan;
}

double CutLength(const Point& a, const Point& b, double surface, bool z_known) {
  if (!z_known) return 0.0;
  const double length = XyLength(a, b);
  const double low = std::min(a[2], b[2]);
  const double high = std::max(a[2], b[2]);
  if (AtOrBelowSurface(high, surface)) return length;
  if (!AtOrBelowSurface(low, surface)) return 0.0;
  return length * (surface - low) / (high - low);
}

double PathLength(const Move& move) {
  if (move.kind != Move::kArc) return XyLength(move.from, move.to);
  if (move.axis0 == 0 && move.axis1 == 1) {
    const ArcPlan plan = PlanArc(move, /*with_start=*/false);
    return plan.radius * std::fabs(plan.sweep);
  }
  double length = 0.0;
  ForEachPiece(move, [&](const Point& a, const Point& b) { length += XyLength(a, b); });
  return length;
}

double PathCutLength(const Move& move, double surface) {
  if (move.kind == Move::kArc && !(move.axis0 == 0 && move.axis1 == 1)) {
    double length = 0.0;
    ForEachPiece(move, [&](const Point& a, const Point& b) {
      length += CutLength(a, b, surface, move.z_known);
    });
    return length;
  }
  // NOTE: along a line or an XY arc, Z changes in step with the XY distance,
  // so the part below the surface is that of a line of the path's length.
  const double length = PathLength(move);
  const double full = XyLength(move.from, move.to);
  if (full <= 0.0) {
    Point a = move.from, b = move.to;
    b[0] = a[0] + length;
    b[1] = a[1];
    return CutLength(a, b, surface, move.z_known);
  }
  return CutLength(move.from, move.to, surface, move.z_known) * (length / full);
}

void WidenBounds(const Move& move, double low[2], double high[2]) {
  const auto widen = [&](double x, double y) {
    low[0] = std::min(low[0], x);
    high[0] = std::max(high[0], x);
    low[1] = std::min(low[1], y);
    high[1] = std::max(high[1], y);
  };
  widen(move.from[0], move.from[1]);
  widen(move.to[0], move.to[1]);
  if (move.kind != Move::kArc) return;
  if (!(move.axis0 == 0 && move.axis1 == 1)) {
    ForEachPiece(move, [&](const Point&, const Point& b) { widen(b[0], b[1]); });
    return;
  }
  // An XY arc reaches beyond its ends only where it passes a quarter point.
  const ArcPlan plan = PlanArc(move);
  const double begin = std::min(plan.start_angle, plan.start_angle + plan.sweep);
  const double end = std::max(plan.start_angle, plan.start_angle + plan.sweep);
  for (int quarter = static_cast<int>(std::ceil(begin / (kPi / 2))); quarter * (kPi / 2) <= end;
       ++quarter) {
    const int q = ((quarter % 4) + 4) % 4;
    widen(move.center[0] + (q == 0   ? plan.radius
                            : q == 2 ? -plan.radius
                                     : 0.0),
          move.center[1] + (q == 1   ? plan.radius
                            : q == 3 ? -plan.radius
                                     : 0.0));
  }
}

BlockEffect ApplyBlock(const Block& block, RouterState& state) {
  BlockEffect effect;
  bool axis[3] = {false, false, false};
  double axis_value[3] = {0, 0, 0};
  bool offset[3] = {false, false, false};
  double offset_value[3] = {0, 0, 0};
  bool has_r = false;
  double r = 0.0;
  bool has_p = false;
  double p = 0.0;
  int non_modal = 0;  // 4, 10, 28, 30, 53, 92 when given
  for (const Word& w : block.words) {
    if (!w.has_value) continue;
    switch (w.letter) {
      case 'G': {
        const long code = std::lround(w.value * 10.0);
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
        } else if (code == 40 || code == 100 || code == 280 || code == 300 || code == 530 ||
                   code == 920) {
          non_modal = static_cast<int>(code / 10);
        }
        break;
      }
      case 'M': {
        const long code = std::lround(w.value);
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
      default:
        break;
    }
  }
  if (non_modal == 4 && has_p) {
    effect.dwell = true;
    effect.dwell_seconds = p;
  }
  const bool any_axis = axis[0] || axis[1] || axis[2];
  if (non_modal == 10 || non_modal == 92 || non_modal == 4) {
    if (non_modal != 4 || !any_axis) return effect;
  }
  if (non_modal == 28 || non_modal == 30 || non_modal == 53) {
    // NOTE: these go to machine positions, which the file's coordinates do
    // not tell; Z is unknown until the file names it again.
    if (axis[2] || non_modal != 53) state.z_known = false;
    return effect;
  }
  if (!any_axis || state.motion == 80) return effect;

  Move& move = effect.move;
  move.from = state.position;
  move.to = state.position;
  for (int i = 0; i < 3; ++i) {
    if (!axis[i]) continue;
    move.to[i] = state.absolute ? axis_value[i] : move.to[i] + axis_value[i];
  }
  if (axis[2] && state.absolute && !state.z_known) {
    // NOTE: from an unknown height the tool is taken to reach the new Z first.
    state.z_known = true;
    move.from[2] = move.to[2];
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
        CenterFromRadius(move, r);
      } else {
        move.center = move.from;
        for (int i = 0; i < 3; ++i) {
          if (offset[i]) move.center[i] += offset_value[i];
        }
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

bool ProgramReader::Feed(std::string_view line, const Block& block, LineRunner& runner,
                         std::string& error) {
  const bool o_word = !block.words.empty() && block.words[0].letter == 'O';
  if (!o_word) {
    if (defining_ < 0) {
      runner.Run(line, block);
      return true;
    }
    body_bytes_ += line.size();
    if (body_bytes_ > kMaxBodyBytes) {
      error = "its subroutines are too large";
      return false;
    }
    subs_.back().lines.emplace_back(line);
    return true;
  }
  const long number = std::lround(block.words[0].value);
  const std::string& keyword = block.o_keyword;
  if (keyword.empty()) return true;  // a program number
  if (keyword == "sub") {
    if (defining_ >= 0) {
      error = "subroutine O" + std::to_string(number) + " is defined inside another";
      return false;
    }
    defining_ = number;
    subs_.push_back({number, {}});
    return true;
  }
  if (keyword == "endsub" && defining_ == number) {
    defining_ = -1;
    return true;
  }
  if (keyword == "call") {
    if (defining_ >= 0) {
      subs_.back().lines.emplace_back(line);
      return true;
    }
    return Call(number, 0, runner, error);
  }
  error = "O-word \"" + keyword + "\" (O" + std::to_string(number) + ") is not supported";
  return false;
}

bool ProgramReader::Call(long number, int depth, LineRunner& runner, std::string& error) {
  if (depth >= kMaxDepth) {
    error = "subroutine calls nest deeper than " + std::to_string(kMaxDepth);
    return false;
  }
  const Sub* sub = nullptr;
  for (const Sub& s : subs_) {
    if (s.number == number) sub = &s;
  }
  if (!sub) {
    error = "it calls subroutine O" + std::to_string(number) + " before defining it";
    return false;
  }
  Block block;
  for (const std::string& line : sub->lines) {
    ParseBlock(line, block);
    if (!block.words.empty() && block.words[0].letter == 'O' && block.o_keyword == "call") {
      if (!Call(std::lround(block.words[0].value), depth + 1, runner, error)) return false;
      continue;
    }
    runner.Run(line, block);
  }
  return true;
}

}  // namespace tolvane
