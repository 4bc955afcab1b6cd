#include "engine/check/place_check.h"

#include <algorithm>
#include <cmath>

#include "engine/base/ascii.h"
#include "engine/base/number_text.h"
#include "engine/base/settings.h"
#include "engine/base/units.h"
#include "engine/check/check_messages.h"

namespace tolvane {
namespace {

// How far apart, in mm, a line's burn and its cut may lie before they count
// as in different places: the two machines' rounding, and the chords an arc
// is cut in, stay well inside it.
constexpr double kPlaceTolerance = 0.05;

std::string LineNumber(std::size_t line) { return WholeText(line); }

// A move with its X and Y in machine coordinates; Z stays the work's, which
// the stock surface is measured in.
Move InMachine(const Move& move) {
  Move m = move;
  for (int a = 0; a < 2; ++a) {
    m.from[a] += move.offset[a];
    m.to[a] += move.offset[a];
    m.center[a] += move.offset[a];
  }
  return m;
}

bool IsHoming(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  return line.size() >= i + 2 && line[i] == '$' && AsciiUpper(line[i + 1]) == 'H' &&
         (line.size() == i + 2 ||
          !(AsciiUpper(line[i + 2]) >= 'A' && AsciiUpper(line[i + 2]) <= 'Z'));
}

}  // namespace

void PlaceCheck::Box::Widen(double x, double y) {
  low[0] = std::min(low[0], x);
  high[0] = std::max(high[0], x);
  low[1] = std::min(low[1], y);
  high[1] = std::max(high[1], y);
}

void PlaceCheck::RouterBlock(std::string_view line, const Block& block, const BlockEffect& effect,
                             std::size_t input_line) {
  if (block.dollar) {
    if (homed_line_ == 0 && IsHoming(line)) homed_line_ = input_line;
    return;
  }
  if (homed_line_ != 0 && origin_from_home_ == 0) {
    for (const OriginCommand& c : effect.origins) {
      if (c.kind == OriginCommand::kSetSystem || c.kind == OriginCommand::kSetSystemHere ||
          c.kind == OriginCommand::kShift) {
        origin_from_home_ = input_line;
      }
    }
  }
  if (effect.z_assumed && z_assumed_line_ == 0) z_assumed_line_ = input_line;
  if (effect.no_radius) {
    if (no_radius_++ == 0) no_radius_line_ = input_line;
  }
}

void PlaceCheck::RouterCut(const Move& move, double surface, double scale) {
  const Move m = InMachine(move);
  const double high = std::max(m.from[2], m.to[2]);
  const bool xy = m.kind != Move::kArc || (m.axis0 == 0 && m.axis1 == 1);
  if (xy && AtOrBelowSurface(high, surface)) {
    Box box;
    WidenBounds(m, box.low, box.high);
    cut_.Widen(box.low[0] * scale, box.low[1] * scale);
    cut_.Widen(box.high[0] * scale, box.high[1] * scale);
    return;
  }
  // The part below the surface, and an arc out of the XY plane, on the chords
  // a controller cuts.
  const auto widen = [&](const Point& p) { cut_.Widen(p[0] * scale, p[1] * scale); };
  ForEachChord(m, kArcTolerance / scale, [&](const Point& a, const Point& b) {
    const bool a_cut = AtOrBelowSurface(a[2], surface);
    const bool b_cut = AtOrBelowSurface(b[2], surface);
    if (a_cut) widen(a);
    if (b_cut) widen(b);
    if (a_cut != b_cut) {
      const double t = (surface - a[2]) / (b[2] - a[2]);
      widen({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, surface});
    }
  });
}

void PlaceCheck::LaserBurn(const Move& move) {
  Box box;
  WidenBounds(move, box.low, box.high);
  burn_.Widen(box.low[0], box.low[1]);
  burn_.Widen(box.high[0], box.high[1]);
}

void PlaceCheck::EndLine(std::size_t input_line, bool lengths_agree) {
  if (lengths_agree && !cut_.empty() && !burn_.empty()) {
    double off = 0.0;
    for (int a = 0; a < 2; ++a) {
      off = std::max(
          {off, std::fabs(cut_.low[a] - burn_.low[a]), std::fabs(cut_.high[a] - burn_.high[a])});
    }
    if (off > kPlaceTolerance) {
      if (misplaced_line_ == 0) misplaced_line_ = input_line;
      misplaced_ = std::max(misplaced_, off);
    }
  }
  cut_ = Box{};
  burn_ = Box{};
}

void PlaceCheck::Absorb(const PlaceCheck& ahead, std::size_t line_base) {
  const auto first = [line_base](std::size_t& line, std::size_t ahead_line) {
    if (line == 0 && ahead_line != 0) line = ahead_line + line_base;
  };
  first(homed_line_, ahead.homed_line_);
  first(origin_from_home_, ahead.origin_from_home_);
  first(z_assumed_line_, ahead.z_assumed_line_);
  first(no_radius_line_, ahead.no_radius_line_);
  no_radius_ += ahead.no_radius_;
  first(misplaced_line_, ahead.misplaced_line_);
  misplaced_ = std::max(misplaced_, ahead.misplaced_);
}

void PlaceCheck::Report(Wording wording, std::vector<std::string>& lines) const {
  if (top_.source != StockTop::kNone && top_.thousandths != 0) {
    std::string line = "Check: the stock top is taken at Z ";
    line += FormatThousandths(top_.thousandths);
    if (top_.source == StockTop::kHeader) {
      line += ", as the comment at input line " + LineNumber(top_.line) + " says";
    } else if (top_.below_zero) {
      line += ", the highest level the job cuts flat from after a plunge (input line ";
      line += LineNumber(top_.line);
      line += "), though deeper cuts go below Z 0";
    } else {
      line += ", the highest level the cuts start from after their plunges (input line ";
      line += LineNumber(top_.line);
      line += "), as no feed move reaches Z 0";
      if (top_.partial) line += " in the part of the file read for it";
    }
    line += "; if it lies elsewhere, ";
    line += NextStep(CheckAction::kStockTop, wording);
    lines.push_back(line + ".");
  }
  if (z_assumed_line_ != 0) {
    lines.push_back("Check: Z is only ever moved by increments (G91, first at input line " +
                    LineNumber(z_assumed_line_) +
                    "), so the job is taken to start on the stock top, at Z 0.");
  }
  if (origin_from_home_ != 0) {
    lines.push_back("Check: input line " + LineNumber(origin_from_home_) +
                    " sets the work origin from where homing ($H, input line " +
                    LineNumber(homed_line_) +
                    ") left the machine: the job burns where the laser's own homing and travel "
                    "put it.");
  }
  if (no_radius_ != 0) {
    std::string line = "Check: input line " + LineNumber(no_radius_line_) +
                       " is an arc whose centre is its start (no radius): it cuts nothing";
    if (no_radius_ > 1) line += " (" + LineNumber(no_radius_) + " such arcs in all)";
    lines.push_back(line + ".");
  }
  if (misplaced_line_ != 0) {
    lines.push_back("Check: burns up to " + FixedText(misplaced_, 1) +
                    " mm away from where the router cut, first at input line " +
                    LineNumber(misplaced_line_) + ".");
  }
}

}  // namespace tolvane
