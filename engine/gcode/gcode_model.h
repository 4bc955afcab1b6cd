// Router G-code read as words and modal state: where the tool goes on each
// line, whether it cuts, and the arcs' paths. The check of an output and the
// GRBL-safe conversion share it.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/decimal.h"

namespace tolvane {

// One word of a block: its letter (upper case) and the number after it.
struct Word {
  char letter = 0;
  double value = 0.0;
  bool has_value = false;  // a number followed the letter
};

// The words of one line with comments taken out. Letters are read in either
// case, blanks between and inside words are skipped, "(...)" and ";" to the
// end of the line are comments. A letter without a number is kept with
// has_value clear. `o_keyword` holds the word after an O number ("sub",
// "call", ...) in lower case; `dollar` is set for a line starting with "$".
struct Block {
  std::vector<Word> words;
  std::string o_keyword;
  bool dollar = false;
  bool percent = false;  // a line holding "%" (program start/end mark)
};

// Fills `block` from `line` (clearing it first).
void ParseBlock(std::string_view line, Block& block);

// The value ParseBlock reads for `number`.
double WordValue(const Decimal& number);

// A line of the commonest kind, read once for both machines: words X, Y, I,
// J, F with plain numbers (an optional "-", at most 8 digits with at most 6
// after the point) and at most one G0..G3, separated by blanks or nothing,
// upper case, no comments, each word once. A modal motion line has no G word.
struct PlainBlock {
  enum Word : uint8_t { kX, kY, kI, kJ, kF, kWords };
  int8_t motion = -1;  // 0..3, or -1 when the line names none
  uint8_t words = 0;   // bit 1 << Word for each word present
  Decimal value[kWords];
  bool Has(Word word) const { return (words >> word) & 1; }
};

// The longest line ReadPlainBlock takes.
constexpr std::size_t kMaxPlainLine = 72;

// Reads `line` into `block` when it is a plain line as above (and no longer
// than kMaxPlainLine); false, with `block` undefined, when it is anything else.
bool ReadPlainBlock(std::string_view line, PlainBlock& block);

// How many bytes ReadPaddedPlainBlock reads after a line.
constexpr std::size_t kPlainPadding = 8;

// ReadPlainBlock for a line followed in memory by kPlainPadding readable
// bytes, the first of them 0 or CR (no digit, blank, point or sign): it reads
// eight bytes at a time without looking where the line ends.
bool ReadPaddedPlainBlock(std::string_view line, PlainBlock& block);

// `number` in millionths ("-0.5" is -500000).
inline int64_t Millionths(const Decimal& number) {
  static constexpr int64_t kScale[] = {1000000, 100000, 10000, 1000, 100, 10, 1};
  const int64_t value = static_cast<int64_t>(number.digits) * kScale[number.decimals];
  return number.negative ? -value : value;
}

// A point in X, Y, Z.
using Point = std::array<double, 3>;

// A move as a machine would make it.
struct Move {
  enum Kind : uint8_t { kNone, kRapid, kLine, kArc } kind = kNone;
  Point from{};
  Point to{};
  // Arcs: the centre, the plane's two axes (0 X, 1 Y, 2 Z) and direction.
  Point center{};
  uint8_t axis0 = 0, axis1 = 1;
  bool clockwise = false;
  bool z_known = true;  // false while Z is unknown (before the first Z, after G28)
};

// Calls `piece(a, b)` for straight pieces that follow `move` from its start to
// its end: one piece for a line, short chords for an arc (at most 5 degrees
// each), so that what is measured on them is the same wherever it is measured.
template <typename Piece>
void ForEachPiece(const Move& move, Piece&& piece);

// The XY length of a piece from `a` to `b`.
double XyLength(const Point& a, const Point& b);

// The XY length of `move`'s path, and the part of it at or below `surface`
// (Z taken as linear along the path). Exact for lines and XY arcs; arcs in the
// other planes are measured on ForEachPiece's chords.
double PathLength(const Move& move);
double PathCutLength(const Move& move, double surface);

// Widens `low`/`high` (X, Y) to the XY extent of `move`'s path.
void WidenBounds(const Move& move, double low[2], double high[2]);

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

// The part of a straight piece's XY length that lies at or below `surface`
// (Z linear along the piece). Unknown Z is above any surface.
double CutLength(const Point& a, const Point& b, double surface, bool z_known);

// Where a ProgramReader sends the lines a controller runs.
class LineRunner {
 public:
  virtual ~LineRunner() = default;
  virtual void Run(std::string_view line, const Block& block) = 0;
};

// Subroutines of the LinuxCNC kind ("O100 sub" ... "O100 endsub", "O100
// call"): keeps the bodies so that a call runs them again. Lines are fed in
// order; each runs what a controller runs for it: the line itself, nothing
// while a body is being defined or for a program number ("O1234"), the body
// for a call.
class ProgramReader {
 public:
  // NOTE: the bodies are the only part of a file held in memory; a file whose
  // bodies are larger than this is refused rather than held.
  static constexpr std::size_t kMaxBodyBytes = 1 << 20;
  static constexpr int kMaxDepth = 8;

  // Feeds one line and its words. Returns false, with `error` set, for an
  // O-word it cannot follow (if, while, repeat, return, a call of an unknown
  // or too deeply nested subroutine, bodies too large).
  bool Feed(std::string_view line, const Block& block, LineRunner& runner, std::string& error);
  // True while a subroutine body is being defined: lines are kept, not run.
  bool defining() const { return defining_ >= 0; }

 private:
  struct Sub {
    long number = 0;
    std::vector<std::string> lines;
  };
  bool Call(long number, int depth, LineRunner& runner, std::string& error);
  std::vector<Sub> subs_;
  long defining_ = -1;  // number of the body being defined, -1 when none
  std::size_t body_bytes_ = 0;
};

// ---------------------------------------------------------------------------

// How an arc is walked: its radius, start angle and sweep in its plane, the
// change of the third axis, and the number of chords.
struct ArcPlan {
  double radius = 0.0;
  double start_angle = 0.0;  // left 0 unless asked for
  double sweep = 0.0;        // negative for clockwise
  int chords = 1;
};
ArcPlan PlanArc(const Move& move, bool with_start = true);

template <typename Piece>
void ForEachPiece(const Move& move, Piece&& piece) {
  if (move.kind != Move::kArc) {
    piece(move.from, move.to);
    return;
  }
  const ArcPlan plan = PlanArc(move);
  const int linear = 3 - move.axis0 - move.axis1;
  Point a = move.from;
  for (int i = 1; i <= plan.chords; ++i) {
    Point b = move.to;
    if (i < plan.chords) {
      const double t = static_cast<double>(i) / plan.chords;
      const double angle = plan.start_angle + plan.sweep * t;
      b[move.axis0] = move.center[move.axis0] + plan.radius * std::cos(angle);
      b[move.axis1] = move.center[move.axis1] + plan.radius * std::sin(angle);
      b[linear] = move.from[linear] + (move.to[linear] - move.from[linear]) * t;
    }
    piece(a, b);
    a = b;
  }
}

}  // namespace tolvane
