#include "preview/preview.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <thread>
#include <tuple>
#include <utility>

#include "preview/geometry.h"
#include "preview/slices.h"

namespace tolvane::preview {
namespace {

// The grid strokes start on, in mm: far below a pixel of any view a window
// zooms to.
constexpr double kFirstGrid = 0.002;
// Strokes one input line may hold back for its colour; more are drawn as
// they are.
constexpr std::size_t kLineStrokes = 4096;
// Pieces an arc outside the XY plane is drawn with (its shadow on XY).
constexpr int kShadowPieces = 48;
// The shortest stretch of path, in mm, the check reports as a difference.
constexpr double kReportedMismatch = 0.05;
// Strokes marked on the cells together, and measured together.
constexpr std::size_t kWaitingMarks = 16384;
// Strokes whose lengths are summed before they are added to the job's.
constexpr std::size_t kMeasureBlock = 1024;
// Slots of the table of strokes seen: small enough to stay in the cache.
constexpr std::size_t kSeenSlots = 1 << 10;

using Stroke = Scene::Stroke;

// What the scene keeps of an arc stroke: its radius and its signed sweep
// (negative when clockwise), as ShapeOf gives them; nothing for a straight
// one. NOTE: found from the turn between its two ends, one arctangent where
// ShapeOf takes two: a scene of a big job follows millions of arcs.
struct Turn {
  double radius = 0.0, sweep = 0.0;
};
Turn TurnOf(const Stroke& s) {
  if (s.arc == 0) return {};
  const double u0 = s.x0 - s.cx, v0 = s.y0 - s.cy, u1 = s.x1 - s.cx, v1 = s.y1 - s.cy;
  double sweep = std::atan2(u0 * v1 - v0 * u1, u0 * u1 + v0 * v1);
  constexpr double kTurn = 2 * std::numbers::pi;
  // As ShapeOf: an arc that ends where it starts is a whole turn.
  if (s.arc > 0) {
    if (sweep >= -1e-12) sweep -= kTurn;
  } else if (sweep <= 1e-12) {
    sweep += kTurn;
  }
  return {std::sqrt(u0 * u0 + v0 * v0), sweep};
}

double Length(const Stroke& s, const Turn& turn) {
  if (s.arc == 0) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    return std::sqrt(dx * dx + dy * dy);
  }
  return turn.radius * std::fabs(turn.sweep);
}

// The quarter of the turn direction (x, y) lies in: 0 for angles [0, 90)
// degrees counter-clockwise from +X, 1 for [90, 180), and so on.
int QuarterOf(double x, double y) {
  if (y >= 0.0) return x > 0.0 ? 0 : (y > 0.0 ? 1 : 2);
  return x >= 0.0 ? 3 : 2;
}

void Widen(Box& box, double x, double y) {
  box.min_x = std::min(box.min_x, x);
  box.min_y = std::min(box.min_y, y);
  box.max_x = std::max(box.max_x, x);
  box.max_y = std::max(box.max_y, y);
}

void WidenByBox(Box& box, const Box& by) {
  box.min_x = std::min(box.min_x, by.min_x);
  box.min_y = std::min(box.min_y, by.min_y);
  box.max_x = std::max(box.max_x, by.max_x);
  box.max_y = std::max(box.max_y, by.max_y);
}

void WidenByStroke(Box& box, const Stroke& s, const Turn& turn) {
  Widen(box, s.x0, s.y0);
  Widen(box, s.x1, s.y1);
  if (s.arc == 0) return;
  // The arc's extreme points it passes through: at the quarter angles. It
  // passes those between the quarters its ends lie in, its way round; a
  // clockwise arc is the counter-clockwise one of its mirror image.
  const double way = turn.sweep < 0 ? -1.0 : 1.0;
  const double u0 = s.x0 - s.cx, v0 = way * (s.y0 - s.cy);
  const double u1 = s.x1 - s.cx, v1 = way * (s.y1 - s.cy);
  const int first = QuarterOf(u0, v0);
  int passed = (QuarterOf(u1, v1) - first + 4) % 4;
  // In one quarter, the end short of the start round the way is a turn.
  if (passed == 0 && (u0 * v1 - v0 * u1 < 0.0 || std::fabs(turn.sweep) >= 2 * std::numbers::pi - 1e-9)) {
    passed = 4;
  }
  constexpr double kQuarter[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int k = 1; k <= passed; ++k) {
    const double* axis = kQuarter[(first + k) % 4];
    Widen(box, s.cx + turn.radius * axis[0], s.cy + turn.radius * way * axis[1]);
  }
}

void WidenByStroke(Box& box, const Stroke& s) { WidenByStroke(box, s, TurnOf(s)); }

// Adds a burn or travel stroke's length to `burn_mm` or `travel_mm`, and its
// reach to `extent` (and to `burn` for a burn).
void MeasureStroke(const Stroke& piece, double& burn_mm, double& travel_mm, Box& burn,
                   Box& extent) {
  const bool still = piece.arc == 0 && piece.x0 == piece.x1 && piece.y0 == piece.y1;
  const Turn arc = TurnOf(piece);
  // NOTE: an arc's reach is found once for both boxes it widens.
  Box reach;
  if (!still) WidenByStroke(reach, piece, arc);
  if (piece.kind == Stroke::kBurn) {
    burn_mm += Length(piece, arc);
    WidenByBox(burn, reach);
  } else {
    travel_mm += Length(piece, arc);
  }
  WidenByBox(extent, reach);
}

// `value` on the nearest multiple of the grid, given as its inverse too.
float Snap(float value, double grid, double per_grid) {
  const double steps = value * per_grid;
  if (!(std::fabs(steps) < 4e18)) return value;  // too far out to matter, or not a number
  return static_cast<float>(static_cast<double>(static_cast<int64_t>(steps + (steps >= 0 ? 0.5 : -0.5))) * grid);
}

// True when `table` (kSeenSlots hashes) holds a stroke like `s`, turned to
// run left to right, which it then is; else `s` is noted in it.
bool SeenIn(uint64_t* table, Stroke& s) {
  // Straight strokes are the same whichever way they were drawn.
  if (s.arc == 0 && std::tie(s.x1, s.y1) < std::tie(s.x0, s.y0)) {
    std::swap(s.x0, s.x1);
    std::swap(s.y0, s.y1);
  }
  const float values[7] = {s.x0, s.y0, s.x1, s.y1, s.arc != 0 ? s.cx : 0.0f,
                           s.arc != 0 ? s.cy : 0.0f, s.power};
  uint64_t hash = static_cast<uint64_t>(s.kind) << 8 | static_cast<uint8_t>(s.arc);
  for (const float value : values) {
    hash = (hash ^ std::bit_cast<uint32_t>(value)) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
  }
  hash |= 1;  // 0 marks an empty slot
  uint64_t& slot = table[hash & (kSeenSlots - 1)];
  if (slot == hash) return true;
  slot = hash;
  return false;
}

uint32_t LineNumber(std::size_t line) {
  return static_cast<uint32_t>(std::min<std::size_t>(line, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

Scene::Scene(std::string name)
    : name_(std::move(name)),
      grid_(kFirstGrid),
      // NOTE: when the strokes become cells, both are held for a moment, and
      // the red and orange strokes kept are copied; cells being doubled take
      // twice their size, beside those strokes alone.
      cap_((kMaxBytes - 2 * kLineStrokes * sizeof(Stroke) - kSeenSlots * sizeof(uint64_t) -
            sizeof(uint16_t) * kCells * kCells - kMaxMismatchStrokes * sizeof(Stroke) -
            4 * kWaitingMarks * sizeof(Stroke) - kWaitingMarks / kMeasureBlock * sizeof(Measured) -
            (kMostMarkingThreads - 1) * sizeof(uint16_t) * kCells * kCells) /
           sizeof(Stroke)),
      marking_threads_(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1,
                                kMostMarkingThreads)) {}

Scene::~Scene() { EndMarking(); }

void Scene::Clear(std::string name) {
  EndMarking();
  name_ = std::move(name);
  totals_ = {};
  burn_box_ = extent_ = lost_cut_box_ = {};
  strokes_.clear();
  line_strokes_.clear();
  std::fill(seen_.begin(), seen_.end(), 0);
  cells_.value.clear();
  for (int batch = 0; batch < 2; ++batch) {
    marks_[batch].clear();
    measures_[batch].clear();
  }
  marked_.clear();
  failed_ = false;
  line_ = 0;
  grid_ = kFirstGrid;
}

std::size_t Scene::MemoryBytes() const {
  return sizeof(*this) + name_.capacity() +
         (strokes_.capacity() + line_strokes_.capacity()) * sizeof(Stroke) +
         seen_.capacity() * sizeof(uint64_t) + cells_.value.capacity() * sizeof(uint16_t) +
         (marks_[0].capacity() + marks_[1].capacity() + measures_[0].capacity() +
          measures_[1].capacity()) * sizeof(Stroke) +
         measured_.capacity() * sizeof(Measured) +
         marked_.size() * sizeof(uint16_t) * kCells * kCells;
}

void Scene::OnMove(const CheckMove& move) {
  if (failed_) return;
  // NOTE: the moves come on the check's thread, inside the conversion: a
  // scene that runs out of memory gives up drawing, not the conversion.
  try {
    TakeMove(move);
  } catch (const std::bad_alloc&) {
    GiveUp();
  }
}

void Scene::GiveUp() {
  failed_ = true;
  std::vector<Stroke>().swap(strokes_);
  std::vector<Stroke>().swap(line_strokes_);
  std::vector<uint16_t>().swap(cells_.value);
  EndMarking();
  for (int batch = 0; batch < 2; ++batch) {
    std::vector<Stroke>().swap(marks_[batch]);
    std::vector<Stroke>().swap(measures_[batch]);
  }
  std::vector<std::vector<uint16_t>>().swap(marked_);
}

void Scene::TakeMove(const CheckMove& move) {
  if (move.input_line != line_) {
    FlushLine();
    line_ = move.input_line;
  }
  switch (move.side) {
    case CheckMove::kLaserBurn:
      AddMove(move, Stroke::kBurn);
      break;
    case CheckMove::kLaserTravel:
      AddMove(move, Stroke::kTravel);
      break;
    case CheckMove::kRouterCut:
      AddMove(move, Stroke::kLostCut);
      break;
  }
}

void Scene::OnMismatch(std::size_t input_line, Mismatch kind, double mm) {
  if (failed_) return;
  ++totals_.mismatched_lines;
  (kind == Mismatch::kFalseBurn ? totals_.false_burn_mm : totals_.lost_cut_mm) += mm;
  if (input_line != line_) return;
  for (Stroke& s : line_strokes_) {
    if (kind == Mismatch::kFalseBurn && s.kind == Stroke::kBurn) s.kind = Stroke::kFalseBurn;
    // The router's cuts of the line become its orange stretch; they are
    // kept only so.
    if (kind == Mismatch::kLostCut && s.kind == Stroke::kLostCut) s.line |= 0x80000000u;
  }
  FlushLine();
}

void Scene::Finish() {
  if (failed_) return;
  try {
    FlushLine();
    MarkWaiting();
  } catch (const std::bad_alloc&) {
    GiveUp();
    return;
  }
  // A difference the check does not report is rounding between the two
  // machines' paths: drawn as what it is, a burn, and no orange.
  const bool red = totals_.false_burn_mm >= kReportedMismatch;
  const bool orange = totals_.lost_cut_mm >= kReportedMismatch;
  if (red && orange) return;
  std::size_t kept = 0;
  for (Stroke s : strokes_) {
    if (s.kind == Stroke::kLostCut && !orange) continue;
    if (s.kind == Stroke::kFalseBurn && !red) s.kind = Stroke::kBurn;
    strokes_[kept++] = s;
  }
  strokes_.resize(kept);
  if (!red) totals_.false_burn_mm = 0.0;
  if (!orange) totals_.lost_cut_mm = 0.0;
  if (!orange) lost_cut_box_ = {};
}

void Scene::AddMove(const CheckMove& move, Stroke::Kind kind) {
  Stroke s{};
  s.kind = kind;
  s.power = kind == Stroke::kBurn ? std::max(0.0f, move.power) : 0.0f;
  s.line = LineNumber(move.input_line) & 0x7fffffffu;
  const auto take = [&](const Stroke& piece) {
    const bool still = piece.arc == 0 && piece.x0 == piece.x1 && piece.y0 == piece.y1;
    // What the router cut is drawn only where it differs: it widens the
    // ground when it is kept, not here.
    if (kind != Stroke::kLostCut) {
      // NOTE: a job kept as cells is measured beside the marking (see
      // HandOverMarks): the thread that follows the moves only sorts them.
      if (cells_.value.empty()) {
        MeasureStroke(piece, totals_.burn_mm, totals_.travel_mm, burn_box_, extent_);
      } else {
        Measure(piece);
      }
    }
    if (still) return;
    if (kind == Stroke::kTravel) {
      Add(piece);
    } else {
      if (line_strokes_.size() >= kLineStrokes) FlushLine();
      line_strokes_.push_back(piece);
    }
  };
  const bool xy = move.axis0 + move.axis1 == 1;
  if (move.arc && xy) {
    s.x0 = move.from[0], s.y0 = move.from[1];
    s.x1 = move.to[0], s.y1 = move.to[1];
    s.cx = move.center[0], s.cy = move.center[1];
    // NOTE: in the YX order of the axes the turn reads the other way.
    const bool clockwise = move.axis0 == 0 ? move.clockwise : !move.clockwise;
    s.arc = clockwise ? 1 : -1;
    take(s);
  } else if (move.arc) {
    // The XY shadow of an arc in the XZ or YZ plane, in pieces fine enough
    // to show where it reaches beyond its ends.
    double from[3], to[3], center[3];
    for (int a = 0; a < 3; ++a) from[a] = move.from[a], to[a] = move.to[a], center[a] = move.center[a];
    const ArcShape arc = PlaneArc(from, to, center, move.axis0, move.axis1, move.clockwise);
    const int linear = 3 - move.axis0 - move.axis1;
    double at[3] = {from[0], from[1], from[2]};
    for (int i = 1; i <= kShadowPieces; ++i) {
      const double t = static_cast<double>(i) / kShadowPieces;
      double next[3];
      const double angle = arc.start + arc.sweep * t;
      next[move.axis0] = center[move.axis0] + arc.radius * std::cos(angle);
      next[move.axis1] = center[move.axis1] + arc.radius * std::sin(angle);
      next[linear] = from[linear] + (to[linear] - from[linear]) * t;
      if (i == kShadowPieces) std::copy(to, to + 3, next);
      s.x0 = static_cast<float>(at[0]), s.y0 = static_cast<float>(at[1]);
      s.x1 = static_cast<float>(next[0]), s.y1 = static_cast<float>(next[1]);
      take(s);
      std::copy(next, next + 3, at);
    }
  } else {
    s.x0 = move.from[0], s.y0 = move.from[1];
    s.x1 = move.to[0], s.y1 = move.to[1];
    take(s);
  }

  if (kind == Stroke::kBurn) {
    const float feed = std::max(0.0f, move.feed);
    if (totals_.burn_moves == 0) {
      totals_.min_power = totals_.top_power = s.power;
      totals_.min_feed = totals_.top_feed = feed;
    }
    totals_.min_power = std::min(totals_.min_power, s.power);
    totals_.top_power = std::max(totals_.top_power, s.power);
    totals_.min_feed = std::min(totals_.min_feed, feed);
    totals_.top_feed = std::max(totals_.top_feed, feed);
    ++totals_.burn_moves;
  }
}

void Scene::FlushLine() {
  for (Stroke& s : line_strokes_) {
    if (s.kind == Stroke::kLostCut) {
      // A router cut no mismatch named is drawn by the burn that follows it.
      if ((s.line & 0x80000000u) == 0) continue;
      s.line &= 0x7fffffffu;
      WidenByStroke(extent_, s);
      WidenByStroke(lost_cut_box_, s);
    }
    Add(s);
  }
  line_strokes_.clear();
}

void Scene::Add(const Stroke& stroke) {
  const bool coloured = stroke.kind == Stroke::kLostCut || stroke.kind == Stroke::kFalseBurn;
  // NOTE: once the job is cells, a stroke is marked on them as it comes;
  // only the red and orange strokes kept need the rest.
  if (!cells_.value.empty() && (!coloured || strokes_.size() >= kMaxMismatchStrokes)) {
    Mark(stroke);
    return;
  }
  Stroke s = stroke;
  const double per_grid = 1.0 / grid_;
  s.x0 = Snap(s.x0, grid_, per_grid), s.y0 = Snap(s.y0, grid_, per_grid);
  s.x1 = Snap(s.x1, grid_, per_grid), s.y1 = Snap(s.y1, grid_, per_grid);
  if (s.arc == 0 && s.x0 == s.x1 && s.y0 == s.y1) return;
  if (!strokes_.empty() && Joins(strokes_.back(), s, grid_, /*any_line=*/false)) {
    strokes_.back().x1 = s.x1, strokes_.back().y1 = s.y1;
    return;
  }
  if (seen_.empty()) seen_.assign(kSeenSlots, 0);
  // NOTE: a stroke drawn again (the passes of a path cut at several depths)
  // is kept once; the table remembers the recent strokes, so most repeats
  // cost nothing.
  if (SeenIn(seen_.data(), s)) return;
  if (cells_.value.empty() && strokes_.size() >= cap_) {
    Bake();
    Add(s);
    return;
  }
  if (strokes_.capacity() == strokes_.size()) {
    strokes_.reserve(std::min(cap_, std::max<std::size_t>(1024, strokes_.size() * 2)));
  }
  strokes_.push_back(s);
}

void Scene::Bake() {
  Box ground = extent_;
  for (const Stroke& s : strokes_) WidenByStroke(ground, s);
  // A square a little larger than the ground so far, so that a job that
  // goes on as it began seldom needs it doubled.
  const double side = std::max({ground.max_x - ground.min_x, ground.max_y - ground.min_y, 1.0}) * 1.25;
  cells_.size = side / kCells;
  cells_.x0 = (ground.min_x + ground.max_x) / 2 - side / 2;
  cells_.y0 = (ground.min_y + ground.max_y) / 2 - side / 2;
  cells_.value.assign(static_cast<std::size_t>(kCells) * kCells, 0);
  std::size_t kept = 0;
  for (const Stroke& s : strokes_) {
    const bool coloured = s.kind == Stroke::kLostCut || s.kind == Stroke::kFalseBurn;
    if (coloured && kept < kMaxMismatchStrokes) {
      strokes_[kept++] = s;
    } else {
      Mark(s);
    }
  }
  MarkWaiting();
  strokes_.resize(kept);
  // NOTE: the cells take the strokes' room.
  strokes_.shrink_to_fit();
}

void Scene::Cover(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const int n = kCells;
  while (x < cells_.x0 || y < cells_.y0 || x >= cells_.x0 + n * cells_.size ||
         y >= cells_.y0 + n * cells_.size) {
    if (cells_.size > 1e9) return;
    // Twice the side about the same centre: old cell (i, j) becomes
    // (i / 2 + n / 4, j / 2 + n / 4), the stronger of the four kept.
    std::vector<uint16_t> grown(cells_.value.size(), 0);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        uint16_t& to = grown[Cells::Index(i / 2 + n / 4, j / 2 + n / 4)];
        to = std::max(to, cells_.at(i, j));
      }
    }
    cells_.value.swap(grown);
    cells_.x0 -= n * cells_.size / 2;
    cells_.y0 -= n * cells_.size / 2;
    cells_.size *= 2;
  }
}

void Scene::Wait(std::vector<Stroke>& batch, const Stroke& s) {
  if (batch.capacity() == 0) batch.reserve(kWaitingMarks);
  batch.push_back(s);
  if (batch.size() >= kWaitingMarks) HandOverMarks();
}

void Scene::HandOverMarks() {
  EndMarking();
  std::vector<Stroke>& marks = marks_[filling_marks_];
  std::vector<Stroke>& measures = measures_[filling_marks_];
  if (marks.empty() && measures.empty()) return;
  filling_marks_ ^= 1;
  handed_ = true;
  // NOTE: the cells must reach every stroke (an arc: its whole circle)
  // before it is marked.
  Box reach;
  for (const Stroke& s : marks) {
    Widen(reach, s.x0, s.y0);
    Widen(reach, s.x1, s.y1);
    if (s.arc != 0) {
      const double u = s.x0 - s.cx, v = s.y0 - s.cy;
      const double r = std::sqrt(u * u + v * v);
      Widen(reach, s.cx - r, s.cy - r);
      Widen(reach, s.cx + r, s.cy + r);
    }
  }
  const double side = kCells * cells_.size;
  if (!marks.empty() && !(reach.min_x >= cells_.x0 && reach.min_y >= cells_.y0 &&
                          reach.max_x < cells_.x0 + side && reach.max_y < cells_.y0 + side)) {
    MergeMarked();
    Cover(reach.min_x, reach.min_y);
    Cover(reach.max_x, reach.max_y);
  }
  // NOTE: a cell keeps the strongest value marked on it, whatever the
  // order, so the strokes are marked on threads of their own, in slices,
  // while the next strokes come. Each slice marks a stroke it saw lately
  // only once (a path cut at several depths marks the same cells each
  // pass), and every stroke as it runs left to right: the cells come out
  // as one thread would make them. The lengths and boxes are summed in
  // blocks of a fixed size, added in their order once all are done, so
  // they do not depend on the threads either.
  const std::size_t blocks = (measures.size() + kMeasureBlock - 1) / kMeasureBlock;
  measured_.assign(blocks, Measured{});
  // NOTE: each slice marks cells of its own (the first the scene's), so
  // that no two cores write the same memory; MergeMarked takes the
  // strongest of each cell before the cells are read or grown.
  const int slices = marking_threads_;
  if (!marks.empty() && marked_.size() + 1 < static_cast<std::size_t>(slices)) {
    marked_.resize(static_cast<std::size_t>(slices) - 1);
  }
  std::array<uint16_t*, kMostMarkingThreads> targets{};
  for (int slice = 0; slice < slices && !marks.empty(); ++slice) {
    if (slice == 0) {
      targets[0] = cells_.value.data();
      continue;
    }
    std::vector<uint16_t>& own = marked_[static_cast<std::size_t>(slice) - 1];
    if (own.empty()) own.assign(cells_.value.size(), 0);
    targets[static_cast<std::size_t>(slice)] = own.data();
  }
  const auto mark_slice = [this, &marks, &measures, slices, blocks, targets](int slice) {
    std::array<uint64_t, kSeenSlots> seen{};
    const std::size_t n = marks.size();
    for (std::size_t i = n * slice / slices, end = n * (slice + 1) / slices; i < end; ++i) {
      Stroke s = marks[i];
      if (!SeenIn(seen.data(), s)) Rasterize(s, targets[slice]);
    }
    for (std::size_t b = blocks * slice / slices; b < blocks * (slice + 1) / slices; ++b) {
      Measured& m = measured_[b];
      const std::size_t end = std::min(measures.size(), (b + 1) * kMeasureBlock);
      for (std::size_t i = b * kMeasureBlock; i < end; ++i) {
        MeasureStroke(measures[i], m.burn_mm, m.travel_mm, m.burn, m.extent);
      }
    }
  };
  const int started = slices > 1 ? StartSlices(0, slices, mark_slice, marking_) : 0;
  // The slices no thread could be had for are marked here.
  for (int slice = started; slice < slices; ++slice) mark_slice(slice);
}

void Scene::EndMarking() {
  for (std::thread& thread : marking_) thread.join();
  marking_.clear();
  if (!handed_) return;
  handed_ = false;
  for (const Measured& m : measured_) {
    totals_.burn_mm += m.burn_mm;
    totals_.travel_mm += m.travel_mm;
    WidenByBox(burn_box_, m.burn);
    WidenByBox(extent_, m.extent);
  }
  measured_.clear();
  marks_[filling_marks_ ^ 1].clear();
  measures_[filling_marks_ ^ 1].clear();
}

void Scene::MergeMarked() {
  for (std::vector<uint16_t>& own : marked_) {
    if (own.empty()) continue;
    for (std::size_t i = 0; i < own.size(); ++i) {
      cells_.value[i] = std::max(cells_.value[i], own[i]);
      own[i] = 0;
    }
  }
}

void Scene::MarkWaiting() {
  HandOverMarks();
  EndMarking();
  MergeMarked();
}

void Scene::Rasterize(const Stroke& s, uint16_t* cells) const {
  uint16_t value = kTravelCell;
  switch (s.kind) {
    case Stroke::kTravel:
      break;
    case Stroke::kBurn:
      value = static_cast<uint16_t>(kBurnCell + std::clamp(s.power, 0.0f, static_cast<float>(kMaxCellPower)));
      break;
    case Stroke::kLostCut:
      value = kLostCutCell;
      break;
    case Stroke::kFalseBurn:
      value = kFalseBurnCell;
      break;
  }
  const double per_cell = 1.0 / cells_.size;
  const auto line = [&](double x0, double y0, double x1, double y1) {
    // In cells from the corner.
    const double u = (x0 - cells_.x0) * per_cell, v = (y0 - cells_.y0) * per_cell;
    const double du = (x1 - x0) * per_cell, dv = (y1 - y0) * per_cell;
    if (!(u >= 0 && v >= 0 && u < kCells && v < kCells && u + du >= 0 && v + dv >= 0 &&
          u + du < kCells && v + dv < kCells)) {
      return;  // the cells could not grow to it (a coordinate far out of any job)
    }
    const int steps = static_cast<int>(std::min(std::ceil(std::max(std::fabs(du), std::fabs(dv))),
                                                4.0 * kCells));
    // 32.32 fixed point: no conversion from floating point in the walk.
    constexpr double kOne = 4294967296.0;
    int64_t fu = static_cast<int64_t>(u * kOne), fv = static_cast<int64_t>(v * kOne);
    const int64_t step_u = steps == 0 ? 0 : static_cast<int64_t>(du / steps * kOne);
    const int64_t step_v = steps == 0 ? 0 : static_cast<int64_t>(dv / steps * kOne);
    // NOTE: both ends lie on the cells and a step is never longer than the
    // exact one, so every step does too, but for the last 2^-32 of a cell
    // at the far edge: an unsigned minimum keeps it there.
    constexpr uint64_t kLast = kCells - 1;
    for (int k = 0; k <= steps; ++k, fu += step_u, fv += step_v) {
      const auto i = static_cast<int>(std::min(static_cast<uint64_t>(fu >> 32), kLast));
      const auto j = static_cast<int>(std::min(static_cast<uint64_t>(fv >> 32), kLast));
      uint16_t& cell = cells[Cells::Index(i, j)];
      cell = std::max(cell, value);
    }
  };
  if (s.arc == 0) {
    line(s.x0, s.y0, s.x1, s.y1);
    return;
  }
  const Turn arc = TurnOf(s);
  // Chords at most half a cell off the arc: 2 sqrt(r) cells long, r in cells.
  const double radius = arc.radius / cells_.size;
  const double chord = std::max(2.0, 2.0 * std::sqrt(radius));
  const int pieces = static_cast<int>(
      std::clamp(std::ceil(std::fabs(arc.sweep) * radius / chord), 1.0, 1024.0));
  // Each chord's end is the last one turned about the centre.
  const double turn = arc.sweep / pieces;
  const double c = std::cos(turn), sn = std::sin(turn);
  double ox = s.x0 - s.cx, oy = s.y0 - s.cy;
  double x = s.x0, y = s.y0;
  for (int k = 1; k <= pieces; ++k) {
    double nx = s.x1, ny = s.y1;
    if (k < pieces) {
      const double rx = ox * c - oy * sn, ry = ox * sn + oy * c;
      ox = rx, oy = ry;
      nx = s.cx + ox, ny = s.cy + oy;
    }
    line(x, y, nx, ny);
    x = nx, y = ny;
  }
}

}  // namespace tolvane::preview
