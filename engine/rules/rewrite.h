// Rewriting one line of router G-code into laser G-code for GRBL.
//
// NOTE: all matching is plain, case-sensitive substring search on the line as
// the earlier steps left it. There is no G-code parser: "G0" also matches G00
// and G01, "G1" matches G10 and G17, "M3" matches M30. Router posts (Vectric
// .tap and alike) write compact words, and the rules were tuned on them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/conversion_words.h"
#include "engine/base/line_observer.h"
#include "engine/base/run_state.h"
#include "engine/rules/number.h"
#include "engine/base/settings.h"
#include "engine/text/text_io.h"

namespace tolvane {


// Characters StripWord deletes for each word: the letter in both cases, the
// digits, the point and the minus sign.
inline constexpr std::string_view kWordSetM = "mM0123456789.-";
inline constexpr std::string_view kWordSetT = "tT0123456789.-";
inline constexpr std::string_view kWordSetS = "sS0123456789.-";
inline constexpr std::string_view kWordSetF = "fF0123456789.-";
inline constexpr std::string_view kWordSetZ = "zZ0123456789.-";

// Deletes characters of `line` from `position` on while they belong to `set`;
// the rest of the line closes up. A position at or past the end deletes nothing.
void StripWord(std::string& line, std::size_t position, std::string_view set);

// Writes one dwell: "G0\n" in M3 mode, "G4 P<Seconds as signed>.\n", then
// "G1\n" in M3 mode. Adds 1 to PauseCount and sets BlockCount to 0.
void EmitDelay(const ConversionSettings& settings, RunState& state, TextWriter& output);

// Called before `next` is written. An arming block written without its mode
// text ("S0 ", no line end) is continued by whatever is written next; when
// `next` carries an S word of its own, ends that block first, so that no
// block holds two S words (GRBL rejects such a block, and the beam would stay
// as it was).
void CloseOpenArming(std::string_view next, RunState& state, TextWriter& output);

// What the shortcut below leaves for later: the text of the last number it
// read after an X or a Y, made RunState::Coordinate only when that is read.
// NOTE: Coordinate is needed only when a later X or Y has no number, or at the
// end; reading every number at once was a sixth of the conversion's time.
class DeferredCoordinate {
 public:
  // Puts the deferred number, if any, into state.Coordinate. Call it before
  // anything but RewriteQuietRun reads or writes state.Coordinate.
  void Settle(RunState& state);
  // Defers `number`, the whole of a number's text.
  void Defer(std::string_view number);

 private:
  static constexpr std::size_t kMaxText = 24;
  char text_[kMaxText];
  std::size_t size_ = 0;
  bool pending_ = false;     // text_ holds the number
  float held_value_ = 0.0f;  // or its value, for a number too long to hold
  bool holds_value_ = false;
};

// The rules' shortcut for the common line, taken in runs where the lines lie
// in the read block: takes the lines at the start of `text`, each with its
// whole line end (a run of CR and LF with more of `text` after it) and fewer
// than 64 bytes, while the state is one a quiet line may meet (the units
// seen, no arming block left open). A line RewriteLine would write exactly as
// it stands and insert nothing before, or one whose only rule to apply is the
// Z rule, it takes by its shortcut; any other it hands to RewriteLine where it
// lies. Does with each what RewriteLine would do
// (the X/Y bounds, the block count, writing it), shows each to `observer`
// (when there is one), and returns the bytes taken; `lines` is set to their
// count. The number that becomes Coordinate may be left in `deferred`. `text`
// starts at the start of a line, and the AlignedBlock::kPadding (128) bytes
// after its end must be readable (a padded read block).
std::size_t RewriteQuietRun(std::string_view text, const ConversionSettings& settings,
                            RunState& state, TextWriter& output, DeferredCoordinate& deferred,
                            LineObserver* observer, std::size_t& lines);

// Rewrites `line` (no line end in it) in place and writes to `output` the
// blocks it inserts, then the rewritten line itself unless nothing useful is
// left of it. Updates `state`.
void RewriteLine(std::string& line, const ConversionSettings& settings, RunState& state,
                 TextWriter& output);

}  // namespace tolvane
