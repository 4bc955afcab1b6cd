#include "engine/safe/grbl_safe.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/base/conversion_words.h"
#include "engine/base/fixed_decimals.h"
#include "engine/base/number_text.h"
#include "engine/base/units.h"
#include "engine/gcode/geometry.h"
#include "engine/gcode/router.h"
#include "engine/gcode/router_reader.h"
#include "engine/gcode/words.h"
#include "engine/grbl/grbl.h"
#include "engine/grbl/realtime.h"
#include "engine/safe/expanded.h"
#include "engine/safe/job_shape.h"
#include "engine/safe/line_text.h"
#include "engine/safe/parsed_lines.h"
#include "engine/safe/stock_top_pass.h"

namespace tolvane {
namespace {

// Appends `value` with at most four decimals, no trailing zeros.
void AppendNumber(std::string& out, double value) {
  if (std::fabs(value) < 5e-5) value = 0.0;  // no "-0"
  AppendFixedDecimals(out, value, 4, true);
}
void AppendNumber(LineText& out, double value) { out.Number(value); }

// Writes the GRBL-safe job for the blocks a RouterReader runs, whose state
// is `state`.
class SafeWriter : public RouterReader::Client {
 public:
  SafeWriter(const ConversionSettings& settings, TextWriter& out, RunState& summary,
             const RouterState& state, LineObserver* observer)
      : settings_(settings),
        out_(out),
        summary_(summary),
        power_(SafePowerText(settings)),
        mode_(LaserModeWord(settings)),
        surface_(SurfaceInFileUnits(settings)),
        state_(state),
        parts_(observer && observer->TakesParts() ? observer : nullptr) {}

  void OnBlock(std::string_view line, const Block& block, const BlockEffect& effect) override;
  void Finish();
  // Why the file cannot be converted, from the first block that showed it;
  // empty while it can.
  const std::string& refusal() const { return refusal_; }
  // The reader whose loops and calls the chords of an arc count against.
  void ChargeChordsTo(RouterReader& router) { router_ = &router; }
  // Depth as power and one pass per path, as `shape` learnt them.
  void Shape(JobShape& shape);

 private:
  void Write(std::string_view line, const Block& block, const BlockEffect& effect);
  void Line(std::string_view text);
  // Line(text_), which is never "M5" or "M30".
  void LineOfText();
  void Start();
  void LaserOff();
  void DwellIfDue(bool laser_off_moment);
  void Rapid(const Point& to);
  void Feed(const Point& to, bool cut);
  // Feed() from `from`, where the output is; with depth as power a cut goes
  // in pieces of one power each.
  void FeedFrom(const Point& from, const Point& to, bool cut) {
    if (shades_ && cut) [[unlikely]] {
      FeedShaded(from, to);
    } else {
      Feed(to, cut);
    }
  }
  [[gnu::noinline]] void FeedShaded(const Point& from, const Point& to);
  // Appends the S word of a feed move when it changes the power: the laser
  // going on or off, or a cut at another power than the one written (with
  // depth as power), and always with `always`.
  void PowerWord(bool cut, bool always) {
    if (cut != burning_ || always || (cut && repower_)) [[unlikely]] {
      WritePower(cut);
    }
  }
  void WritePower(bool cut);
  // Makes `power` the one cuts burn at from now on.
  void Shade(std::string_view power) {
    burn_power_ = power;
    repower_ = power != written_power_;
  }
  [[gnu::noinline]] void DollarLine(std::string_view line);
  [[gnu::noinline]] void ArcTo(const Move& move, const Point& to, bool cut);
  [[gnu::noinline]] void ShadedArc(const Move& move);
  void FeedMove(const Move& move);
  bool ArcFitsGrbl(const Move& move) const;
  void Widen(const Point& p);
  std::string FeedWord();
  void Coordinates(const Point& to);
  bool Refuse(const BlockEffect& effect);
  void Origin(const OriginCommand& command);
  void Home(const BlockEffect& effect);
  void Replace();

  const ConversionSettings& settings_;
  TextWriter& out_;
  RunState& summary_;
  const std::string power_;
  std::string_view mode_;
  const double surface_;
  const RouterState& state_;
  LineObserver* const parts_;  // takes a long line's output in parts
  RouterReader* router_ = nullptr;
  int units_ = 0;  // the units after the blocks before
  bool started_ = false;
  bool lit_ = false;      // the mode word is on (not switched off by M5 or a program end)
  bool burning_ = false;  // the S written last is the laser power
  bool coolant_ = false;
  std::string feed_;      // the F written last
  std::string feed_text_;  // the text of the file's feed `feed_text_of_`
  double feed_text_of_ = 0;
  bool feed_is_text_ = false;  // feed_ holds feed_text_
  double x_ = 0, y_ = 0;  // where the output's last move ended
  bool placed_ = false;   // x_, y_ hold
  uint32_t blocks_ = 0;   // blocks written since the last dwell
  bool ended_ = false;    // the last line written was M5 or M30
  LineText text_;
  std::string refusal_;
  // The output's work system (0 for G54) and whether it has a G92 shift.
  int work_ = 0;
  bool shifted_ = false;
  // Set while a G53 move is written: its points go out in machine coordinates.
  const Point* machine_ = nullptr;
  // Set while a move in inverse time (G93) is written: its feed per minute.
  double inverse_feed_ = -1.0;
  JobShape* shape_ = nullptr;
  const DepthShades* shades_ = nullptr;
  std::string_view burn_power_ = power_;     // the power a cut burns at
  std::string_view written_power_ = power_;  // the power written last
  bool repower_ = false;                     // the two differ
  bool jumped_ = false;  // x_, y_ hold where the output is, though moves were left out
};

// The output's words for the X and Y of `to`, in the output's coordinates.
void SafeWriter::Coordinates(const Point& to) {
  const double dx = machine_ ? (*machine_)[0] : 0.0, dy = machine_ ? (*machine_)[1] : 0.0;
  text_ += " X";
  AppendNumber(text_, to[0] + dx);
  text_ += " Y";
  AppendNumber(text_, to[1] + dy);
}

void SafeWriter::Shape(JobShape& shape) {
  shape_ = &shape;
  shades_ = shape.shades();
  // NOTE: the shades are meant to burn as written; GRBL's dynamic power
  // (M4) keeps a slowing corner from burning darker than its depth.
  if (shades_) mode_ = "M4";
}

void SafeWriter::WritePower(bool cut) {
  if (cut && lit_) {
    text_ += " S";
    text_ += burn_power_;
    written_power_ = burn_power_;
    repower_ = false;
  } else {
    text_ += " S0";
  }
  burning_ = cut && lit_;
}

void SafeWriter::FeedShaded(const Point& from, const Point& to) {
  shades_->Split(from[2], to[2], [&](double t, std::string_view power) {
    Shade(power);
    if (t >= 1.0) {
      Feed(to, true);
    } else {
      Feed({from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t,
            from[2] + (to[2] - from[2]) * t},
           true);
    }
  });
}

void SafeWriter::Line(std::string_view text) {
  out_.WriteLine(text);
  ++blocks_;
  ended_ = text == "M5" || text == "M30";
}

void SafeWriter::LineOfText() {
  // NOTE: 64 bytes of text_ may be read, so that a short line goes out by
  // one copy of a fixed size.
  if (text_.size() < 64) {
    out_.WriteShortLine(text_.data(), text_.size());
  } else {
    out_.WriteLine(text_.view());
  }
  ++blocks_;
  ended_ = false;
}

void SafeWriter::Start() {
  if (started_) return;
  started_ = true;
  const bool metric = state_.units ? state_.units == 21 : AssumesMetric(settings_);
  Line(metric ? "G21" : "G20");
  Line("G90 G94");
  Line(std::string(mode_) + " S0");
  lit_ = true;
}

void SafeWriter::LaserOff() {
  if (!burning_) return;
  Line("S0");
  burning_ = false;
}

void SafeWriter::DwellIfDue(bool laser_off_moment) {
  if (!settings_.InsertG4 || blocks_ < settings_.LineCount) return;
  if (!laser_off_moment && !settings_.ForceG4) return;
  // NOTE: G0 as the motion mode keeps GRBL's M3 laser dark while it waits.
  if (DwellNeedsRapidFirst(settings_)) out_.WriteLine("G0");
  out_.WriteLine(DwellText(settings_));
  ++summary_.PauseCount;
  blocks_ = 0;
}

std::string SafeWriter::FeedWord() {
  std::string feed;
  const bool replaced = settings_.ReplaceF || !state_.feed_seen;
  if (replaced) {
    feed = FeedText(settings_);
  } else if (inverse_feed_ >= 0.0) {
    // NOTE: the smallest feed written; below it GRBL would read no feed at all.
    AppendNumber(feed, std::max(inverse_feed_, 1e-4));
  } else if (feed_text_of_ == state_.feed && !feed_text_.empty()) {
    // NOTE: the same F on move after move, written once, and then not even
    // copied to be compared.
    if (feed_is_text_) return {};
    feed = feed_text_;
  } else {
    AppendNumber(feed, state_.feed);
    feed_text_ = feed;
    feed_text_of_ = state_.feed;
  }
  // Whether the feed written last is feed_text_: not so for a replaced
  // feed or one worked out from inverse time.
  feed_is_text_ = !replaced && inverse_feed_ < 0.0;
  if (feed == feed_) return {};
  feed_ = feed;
  return " F" + feed;
}

void SafeWriter::Rapid(const Point& to) {
  if (placed_ && to[0] == x_ && to[1] == y_) return;
  DwellIfDue(true);
  text_ = machine_ ? "G53 G0" : "G0";
  Coordinates(to);
  LineOfText();
  x_ = to[0];
  y_ = to[1];
  placed_ = true;
}

void SafeWriter::Feed(const Point& to, bool cut) {
  if (placed_ && to[0] == x_ && to[1] == y_) return;
  DwellIfDue(!cut && burning_);
  text_ = machine_ ? "G53 G1" : "G1";
  Coordinates(to);
  text_ += FeedWord();
  PowerWord(cut, !placed_);
  LineOfText();
  if (cut && lit_) {
    Widen({x_, y_, 0});
    Widen(to);
  }
  x_ = to[0];
  y_ = to[1];
  placed_ = true;
}

// Widens the summary's bounds of the burnt path to `p`.
// NOTE: the bounds are in the coordinates of the work system in use with the
// G92 shift undone, so that a job repeated by shifts shows all its copies.
void SafeWriter::Widen(const Point& p) {
  const double x = p[0] + state_.shift[0], y = p[1] + state_.shift[1];
  summary_.MinX = std::min(summary_.MinX, static_cast<float>(x));
  summary_.MaxX = std::max(summary_.MaxX, static_cast<float>(x));
  summary_.MinY = std::min(summary_.MinY, static_cast<float>(y));
  summary_.MaxY = std::max(summary_.MaxY, static_cast<float>(y));
}

// True when GRBL takes `move` (an XY arc) as an arc: its end lies on its
// circle within GRBL's tolerance, measured in mm.
bool SafeWriter::ArcFitsGrbl(const Move& move) const {
  const double scale = MmPerFileUnit(state_.units, AssumesMetric(settings_));
  if (!(XyLength(move.from, move.center) > 0)) return false;
  const auto mm = [&](double length) { return static_cast<float>(length * scale); };
  return GrblTakesArcEnd(mm(move.to[0] - move.from[0]), mm(move.to[1] - move.from[1]),
                         mm(move.center[0] - move.from[0]), mm(move.center[1] - move.from[1]));
}

// Writes `move`, an XY arc GRBL takes, from where the output is to `to`, a
// point on its circle.
void SafeWriter::ArcTo(const Move& move, const Point& to, bool cut) {
  DwellIfDue(!cut && burning_);
  text_ = move.clockwise ? "G2 X" : "G3 X";
  AppendNumber(text_, to[0]);
  text_ += " Y";
  AppendNumber(text_, to[1]);
  text_ += " I";
  AppendNumber(text_, move.center[0] - x_);
  text_ += " J";
  AppendNumber(text_, move.center[1] - y_);
  text_ += FeedWord();
  PowerWord(cut, false);
  LineOfText();
  x_ = to[0];
  y_ = to[1];
}

// A cutting arc whose depth changes, with depth as power: arcs of one power
// each along it.
void SafeWriter::ShadedArc(const Move& move) {
  const ArcPlan plan = PlanArc(move);
  // NOTE: a piece shorter than this could end, as written, where it starts,
  // which GRBL takes for a whole circle; it goes with the next one.
  const double shortest = 1e-3;
  shades_->Split(move.from[2], move.to[2], [&](double t, std::string_view power) {
    Shade(power);
    Point end = move.to;
    if (t < 1.0) {
      const double angle = plan.start_angle + plan.sweep * t;
      end[0] = move.center[0] + plan.radius * std::cos(angle);
      end[1] = move.center[1] + plan.radius * std::sin(angle);
      if (XyLength({x_, y_, 0}, end) < shortest) return;
    } else if (XyLength({x_, y_, 0}, end) < shortest) {
      Feed(end, true);
      return;
    }
    ArcTo(move, end, true);
  });
}

void SafeWriter::FeedMove(const Move& move) {
  const double low = std::min(move.from[2], move.to[2]);
  const double high = std::max(move.from[2], move.to[2]);
  const bool all_cut = move.z_known && AtOrBelowSurface(high, surface_);
  const bool none_cut = !move.z_known || !AtOrBelowSurface(low, surface_);
  if (move.kind == Move::kArc && move.axis0 == 0 && move.axis1 == 1 && (all_cut || none_cut) &&
      ArcFitsGrbl(move) && placed_) {
    const bool cut = all_cut;
    if (shades_ && cut && move.from[2] != move.to[2]) {
      ShadedArc(move);
    } else {
      if (shades_ && cut) Shade(shades_->At(move.to[2]));
      ArcTo(move, move.to, cut);
    }
    if (cut && lit_) {
      double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
      WidenBounds(move, low, high);
      Widen({low[0], low[1], 0});
      Widen({high[0], high[1], 0});
    }
    return;
  }
  // NOTE: chords within GRBL's own arc tolerance, so that the laser strays
  // from the router's arc no farther than GRBL strays from one of its arcs.
  const double deviation = kArcTolerance / MmPerFileUnit(state_.units, AssumesMetric(settings_));
  uint64_t chords = 0;
  ForEachChord(move, deviation, [&](const Point& a, const Point& b) {
    ++chords;
    const double za = a[2], zb = b[2];
    const bool a_cut = move.z_known && AtOrBelowSurface(za, surface_);
    const bool b_cut = move.z_known && AtOrBelowSurface(zb, surface_);
    if (a_cut != b_cut) {
      // The piece crosses the surface: burn only the part below it.
      const double t = (surface_ - za) / (zb - za);
      const Point m = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, surface_};
      FeedFrom(a, m, a_cut);
      FeedFrom(m, b, b_cut);
    } else {
      FeedFrom(a, b, a_cut);
    }
    // NOTE: a huge arc makes up to kMaxChords lines of one input line; the
    // check takes them in parts, as it does a long subroutine call's.
    HandOverPart(parts_, out_);
  });
  if (router_ != nullptr && chords > 1) router_->ChargeLines(chords - 1);
}

void SafeWriter::OnBlock(std::string_view line, const Block& block, const BlockEffect& effect) {
  Write(line, block, effect);
  HandOverPart(parts_, out_);
}

// A "$" line, kept as it stands.
void SafeWriter::DollarLine(std::string_view line) {
  std::size_t begin = line.find_first_not_of(" \t\r\n\v\f");
  std::size_t end = line.find_last_not_of(" \t\r\n\v\f");
  // NOTE: bytes GRBL acts on as they arrive would act from a comment too.
  Line(WithoutOutOfStreamBytes(line.substr(begin, end - begin + 1)));
}

void SafeWriter::Write(std::string_view line, const Block& block, const BlockEffect& effect) {
  if (block.dollar) {
    DollarLine(line);
    return;
  }
  if (Refuse(effect)) return;
  const int units_before = units_;
  units_ = state_.units;
  if (started_ && state_.units != units_before) Line(state_.units == 20 ? "G20" : "G21");
  if (effect.coolant_off && coolant_ && !settings_.RemoveM8) {
    Line("M9");
    coolant_ = false;
  }
  if (effect.coolant_on && !coolant_ && !settings_.RemoveM8) {
    Line("M8");
    coolant_ = true;
  }
  if (effect.spindle_off && lit_) {
    LaserOff();
    Line("M5");
    lit_ = false;
  }
  if (effect.spindle_on && !lit_ && started_) {
    Line(std::string(mode_) + " S0");
    lit_ = true;
    burning_ = false;
  }
  if (effect.dwell) {
    LaserOff();
    text_ = "G4 P";
    AppendNumber(text_, effect.dwell_seconds);
    LineOfText();
  }
  for (const OriginCommand& command : effect.origins) {
    if (command.kind != OriginCommand::kNone) Origin(command);
  }
  const Move& move = effect.move;
  if (effect.home != 0) {
    Home(effect);
  } else if (move.kind != Move::kNone) {
    Start();
    if (effect.machine) machine_ = &move.offset;
    if (state_.inverse_time && move.kind != Move::kRapid) {
      inverse_feed_ = PathLength(move) * state_.feed;
    }
    if (move.kind == Move::kRapid) {
      Rapid(move.to);
    } else if (shape_ && shape_->Skips(move)) [[unlikely]] {
      // NOTE: the output stays where it was: unless the router is back there,
      // the next move goes there first.
      jumped_ = jumped_ || placed_;
      placed_ = jumped_ && move.to[0] == x_ && move.to[1] == y_;
    } else {
      if (!placed_) Rapid(move.from);
      FeedMove(move);
    }
    machine_ = nullptr;
    inverse_feed_ = -1.0;
  }
  if (effect.pause) {
    LaserOff();
    Line("M0");
  }
  if (effect.program_end && started_) {
    LaserOff();
    Line("M5");
    if (coolant_) Line("M9");
    // NOTE: the router's program end goes back to G54 without a G92 shift;
    // GRBL's keeps the shift, and the offsets of the system it used.
    if (work_ != 0) Line("G54");
    if (shifted_) Line("G92.1");
    work_ = 0;
    shifted_ = false;
    Replace();
    Line("M30");
    lit_ = false;
    coolant_ = false;
    feed_.clear();
    feed_is_text_ = false;
  }
}

// True, with the reason kept, when `effect` is something GRBL cannot be
// made to do as the router does.
bool SafeWriter::Refuse(const BlockEffect& effect) {
  if (!refusal_.empty()) return true;
  const double mm = MmPerFileUnit(state_.units, AssumesMetric(settings_));
  const Move& move = effect.move;
  if (effect.unfollowed) {
    refusal_ = effect.unfollowed;
  } else if (effect.radius_short * mm > kArcTolerance) {
    refusal_ = "an R arc whose ends lie ";
    refusal_ += FixedText(effect.radius_short * mm, 3);
    refusal_ += " mm farther apart than its diameter";
  } else if (effect.no_radius) {
    refusal_ = "an arc whose centre is its start (no radius) and whose end is not";
  } else if (effect.machine && move.kind == Move::kArc) {
    refusal_ = "an arc in machine coordinates (G53)";
  } else if (state_.inverse_time && !effect.feed_word && effect.home == 0 &&
             (move.kind == Move::kLine || move.kind == Move::kArc)) {
    refusal_ = "a move in inverse time (G93) with no F word";
  }
  return !refusal_.empty();
}

// Writes what sets the output's origins as the router's `command` sets its own.
void SafeWriter::Origin(const OriginCommand& command) {
  Start();
  const auto axes = [&](std::string text) {
    const std::size_t bare = text.size();
    for (int a = 0; a < 2; ++a) {
      if (!command.axis[a]) continue;
      text += a == 0 ? " X" : " Y";
      AppendNumber(text, command.value[a]);
    }
    // NOTE: a laser has no Z to offset; without X or Y the command is one
    // GRBL refuses, and one the laser has no use for.
    return text.size() == bare ? std::string() : text;
  };
  std::string text;
  switch (command.kind) {
    case OriginCommand::kSelect:
      text = "G5";
      text += static_cast<char>('4' + command.index);
      work_ = command.index;
      break;
    case OriginCommand::kSetSystem:
    case OriginCommand::kSetSystemHere:
      text = command.kind == OriginCommand::kSetSystem ? "G10 L2 P" : "G10 L20 P";
      text += static_cast<char>('0' + command.index);
      text = axes(text);
      break;
    case OriginCommand::kShift:
      text = axes("G92");
      shifted_ |= !text.empty();
      break;
    case OriginCommand::kClearShift:
      text = "G92.1";
      shifted_ = false;
      break;
    case OriginCommand::kStoreHome:
      text = command.index == 0 ? "G28.1" : "G30.1";
      break;
    case OriginCommand::kNone:
      break;
  }
  if (!text.empty()) Line(text);
  Replace();
}

// A G28 or G30: the output goes through the same point to its own stored
// position, on X and Y alone.
void SafeWriter::Home(const BlockEffect& effect) {
  if (!effect.home_axis[0] && !effect.home_axis[1]) return;
  Start();
  DwellIfDue(true);
  text_ = effect.home == 28 ? "G28" : "G30";
  for (int a = 0; a < 2; ++a) {
    if (!effect.home_axis[a]) continue;
    text_ += a == 0 ? " X" : " Y";
    AppendNumber(text_, effect.move.to[a]);
  }
  LineOfText();
  if (effect.home_axis[0] && effect.home_axis[1]) placed_ = true;
  Replace();
}

// The output's position after its origins moved: the router's, in the same
// coordinates.
void SafeWriter::Replace() {
  if (!placed_) return;
  x_ = state_.position[0];
  y_ = state_.position[1];
}

void SafeWriter::Finish() {
  LaserOff();
  // NOTE: every job ends with the laser off, even one that switched it off
  // and then only moved.
  if (!ended_) Line("M5");
  if (coolant_) Line("M9");
}

}  // namespace

StreamResult ConvertGrblSafe(ByteSource& input, ByteSink& output, const ConversionSettings& given,
                             LineObserver* observer, std::size_t blockSize) {
  // NOTE: a stock top left to the file is found first, from as much of its
  // start as that takes, which is then read again.
  std::optional<ReplaySource> replay;
  ConversionSettings settings = given;
  if (given.Surface == kSurfaceAuto) {
    replay.emplace(input);
    const StockTop top = FindStockTop(*replay, given);
    settings = WithStockTop(given, top);
    if (observer) observer->OnStockTop(top);
  }
  StreamResult result;
  ByteSource& source = replay ? static_cast<ByteSource&>(*replay) : input;
  // NOTE: depth as power needs the job's deepest cut, and one pass per path
  // each path's deepest pass, before the first line is written: the file is
  // read through once, then again from its first byte.
  std::optional<JobShape> shape;
  if (settings.PowerByDepth || settings.Once) {
    shape.emplace(settings, SurfaceInFileUnits(settings));
    if (!shape->Learn(source, input, blockSize, result)) return result;
  }
  LineReader reader(shape ? input : source, blockSize);
  TextWriter writer(output, blockSize);
  RouterReader router(settings.ExpandLimit);
  SafeWriter safe(settings, writer, result.state, router.state(), observer);
  safe.ChargeChordsTo(router);
  if (shape) safe.Shape(*shape);
  // NOTE: the words of the lines are read ahead on threads of their own; the
  // reads of the input stay on this thread, in the same order.
  ParsedLines lines(reader, ParsedLines::ReadersForCores(std::thread::hardware_concurrency()));
  std::string_view line;
  const Block* block = nullptr;
  std::size_t number = 0;
  for (bool last = false; !last;) {
    if (observer) writer.Mark();
    const LineReader::Status status = lines.Next(line, block);
    result.line_number = ++number;
    if (status == LineReader::Status::kTooLong) {
      result.status = ConvertStatus::kLineTooLong;
      return result;
    }
    if (status == LineReader::Status::kReadError) {
      result.status = ConvertStatus::kReadError;
      return result;
    }
    last = status == LineReader::Status::kLastLine;
    std::string error;
    if (!router.Feed(line, result.line_number, safe, error, block) || !safe.refusal().empty()) {
      result.status = ConvertStatus::kRefused;
      result.refusal = "line " + std::to_string(result.line_number) + ": " +
                       (error.empty() ? safe.refusal() : error);
      return result;
    }
    if (last && !FinishedProgram(router, result)) return result;
    if (last) safe.Finish();
    if (observer) observer->OnLine(line, writer.MarkedText());
    if (writer.failed()) {
      result.status = ConvertStatus::kWriteError;
      return result;
    }
  }
  if (!writer.Flush()) result.status = ConvertStatus::kWriteError;
  return result;
}

}  // namespace tolvane
