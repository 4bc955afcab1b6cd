// The check of an output on the thread that calls it: follows the router
// file and the laser job written for it line by line, and says what the laser
// job will not do right. OutputCheck (engine/check.h) runs it behind a
// conversion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/check/move_stream.h"
#include "engine/check/physics_pipe.h"
#include "engine/check/line_reading.h"
#include "engine/check/line_state.h"
#include "engine/check/place_check.h"
#include "engine/check/repeats.h"
#include "engine/check/stream_commands.h"
#include "engine/gcode/plain_block.h"
#include "engine/gcode/router.h"
#include "engine/gcode/router_reader.h"
#include "engine/gcode/words.h"
#include "engine/grbl/grbl.h"
#include "engine/base/line_observer.h"
#include "engine/base/settings.h"
#include "engine/base/wording.h"

namespace tolvane {

// Watches one conversion. The router side reads the input as G-code words (a
// feed move at or below the stock surface cuts); the laser side runs the
// output through a model of GRBL 1.1h in laser mode (a G1/G2/G3 move with M3 or
// M4 on and S above 0 burns). Lengths are compared line by line, in mm of XY
// path. Holds no more of the file than a line and the subroutine bodies.
class LineCheck : public LineObserver {
 public:
  // Findings listed one by one before the rest are counted.
  static constexpr std::size_t kListedRejections = 3;

  // With `moves`, every move either machine makes, and every line found to
  // differ, goes there as it is followed.
  explicit LineCheck(const ConversionSettings& settings, MoveSink* moves = nullptr);
  void OnLine(std::string_view input, std::string_view written) override;
  // Takes the commonest lines (see PlainBlock) without either full model when
  // both machines are in the steady states such a line cannot change; any
  // other line goes to OnLine.
  void OnUnchangedLine(std::string_view input) override;
  // OnUnchangedLine for a line followed in memory by kPlainPadding readable
  // bytes, the first of them 0 or CR (see ReadPaddedPlainBlock).
  void OnPaddedUnchangedLine(std::string_view input);
  // OnUnchangedLine for a line already read: `block` is what ReadPlainBlock
  // made of it, null when it is not plain; `reading`, if any, what was read
  // of it for OnLine. True when the shortcut took it.
  bool OnReadUnchangedLine(std::string_view input, const PlainBlock* block,
                           const LineReading* reading = nullptr);
  // OnLine for a line whose words were read ahead (see LineReading).
  void OnReadLine(std::string_view input, std::string_view written, const LineReading& reading);
  // The stock top the conversion found from the file: the surface the
  // router's cuts are taken below. Before the first line.
  void OnStockTop(const StockTop& top) override;

  // The "Check: " lines for what was found, in the order the log shows them;
  // none when the laser job does what the router job did.
  std::vector<std::string> Report(Wording wording = Wording::kCommandLine) const;
  // The "Job: " line: how far and how long the laser job goes, and the router job.
  std::string JobLine() const;

  // A line's output may come in parts (see LineObserver::TakesParts).
  bool TakesParts() const override { return true; }
  void OnPartialOutput(std::string_view written) override;

  // For the lines of a job checked ahead of their turn (line_state.cc).
  // A check of lines that come later, started from a predicted State(): it
  // numbers its lines from 0 and keeps its moves in `kept` for Absorb, and
  // the moves for a sink in `moves`, if any.
  LineCheck(const ConversionSettings& settings, PhysicsPipe::Kept& kept,
            MovePipe::Kept* moves = nullptr);
  // True when all the check carries to the lines that follow is in State():
  // no line's output half taken, no router line it could not follow, none of
  // the file's parameters or programs, and no one pass per path.
  bool Resumable() const;
  LineState State() const;
  // Takes `state` as its own; on a check of lines ahead that has taken no line.
  void Resume(const LineState& state);
  // Adds what `ahead` found, a check of lines ahead resumed from this one's
  // State() that then took the lines that follow, both Resumable, with
  // moves for a sink when this one has a sink: its findings numbered on from
  // this check's lines, its moves handed on in their order; then takes its
  // state.
  void Absorb(LineCheck& ahead);

 private:
  class Router : public RouterReader::Client {
   public:
    explicit Router(LineCheck& check) : check_(check) {}
    void OnBlock(std::string_view line, const Block& block, const BlockEffect& effect) override;

   private:
    LineCheck& check_;
  };
  void OutputLine(std::string_view text);
  // The start of an input line's check, before its first output.
  void BeginLine();
  // Splits `written` into output lines and runs them through the laser side.
  void TakeOutput(std::string_view written);
  double RouterScale() const;
  bool Engage();
  // Follows a plain line in the shortcut's view; false, with nothing
  // changed, when it must go to OnLine. NOTE: inline in the calls for
  // unchanged lines, nearly every line of a job; defined in line_check.cc,
  // the only place it is called.
  [[gnu::always_inline]] inline bool TakePlainLine(const PlainBlock& block);
  // The arc checks of TakePlainLine, for an arc line ending at `to`.
  bool TakePlainArc(const PlainBlock& block, const int64_t to[2]);
  void Settle();
  // An unchanged line the shortcut leaves, through OnLine.
  void TakeUnchangedLine(std::string_view input);

  using Shortcut = PlainShortcut;
  // Resume but for the places' state.
  void TakeState(const LineState& state);

  struct Rejection {
    std::size_t output_line;
    std::size_t input_line;
    int error;
    std::string text;
  };

  // Settings.
  double surface_;      // in the file's units
  bool grbl_safe_;      // the output is GRBL-safe's
  bool assume_metric_;  // the units a conversion inserts when the file names none
  // Router side.
  Router router_{*this};
  RouterReader reader_;
  std::string reader_error_;
  std::size_t reader_error_line_ = 0;
  bool units_assumed_ = false;  // a move came before the file named its units
  double line_cut_ = 0.0;       // mm cut by the current input line
  std::size_t cutting_moves_ = 0;
  std::size_t feed_moves_above_ = 0;  // feed moves in X/Y that cut nothing
  // Laser side.
  Grbl grbl_;
  std::string partial_;  // an output line whose line end has not come yet
  bool after_cr_ = false;
  std::size_t output_line_ = 0;
  double line_burn_ = 0.0;  // mm burnt by the output of the current input line
  bool burnt_ = false;
  std::size_t cuts_before_burn_ = 0;
  std::size_t first_burn_line_ = 0;
  double min_[2] = {1e300, 1e300}, max_[2] = {-1e300, -1e300};  // burn extent, mm
  std::vector<Rejection> rejections_;
  std::size_t rejected_ = 0;
  std::vector<Rejection> dollars_;
  std::size_t dollar_count_ = 0;
  std::size_t feed_hold_line_ = 0;
  StreamCommands stream_commands_;
  // Both.
  PlaceCheck places_;
  MoveStream moves_;
  std::size_t input_line_ = 0;
  bool in_parts_ = false;  // part of the current input line's output has come
  TermSum false_burn_, lost_cut_;
  std::size_t false_burn_line_ = 0, lost_cut_line_ = 0;
  std::optional<RepeatLedger> repeats_;  // with one pass per path
  Shortcut fast_;
  PlainBlock plain_;               // the line the shortcut reads
  PhysicsPipe physics_;            // feeds, power, lengths and times
  const LineReading* reading_ = nullptr;  // of the line OnLine takes, if read ahead
  std::string unchanged_written_;  // what an unchanged line the shortcut leaves wrote
};

}  // namespace tolvane
