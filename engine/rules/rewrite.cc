#include "engine/rules/rewrite.h"

#include "engine/base/ascii.h"
#include "engine/base/conversion_words.h"
#include "engine/rules/chunk_masks.h"
#include "engine/rules/number.h"
#include "engine/rules/rule_bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvane {
namespace {

// ---------------------------------------------------------------------------
// Which characters a line holds.
//
// NOTE: every rule below searches for a word that starts with one of a few
// characters. One pass over the line learns which of them are present and
// where each first occurs; a rule whose first character is absent cannot match
// and skips its search, and while nothing has been deleted the first place is
// known without one. The steps only ever delete characters (except the F word
// appended when replacing feeds, and the blank put in place of a Z), and a
// deletion never joins a "G" to a digit, so a character or G word found absent
// stays absent for the rest of the line.

// The characters looked for, by index into LineScan::first: the bytes of
// kRuleBytes (rule_bytes.h) that the rules find through the scan.
enum CharIndex : uint8_t {
  kNone = 0,
  kParen = ScanIndexOf('('),
  kG = ScanIndexOf('G'),
  kM = ScanIndexOf('M'),
  kX = ScanIndexOf('X'),
  kY = ScanIndexOf('Y'),
  kT = ScanIndexOf('T'),
  kS = ScanIndexOf('S'),
  kF = ScanIndexOf('F'),
  kZ = ScanIndexOf('Z'),
  kCharIndexCount = ScannedCount() + 1,
};
static_assert(kParen != kNone && kG != kNone && kM != kNone && kX != kNone && kY != kNone &&
                  kT != kNone && kS != kNone && kF != kNone && kZ != kNone,
              "a character the rules look for is not scanned for in kRuleBytes");

constexpr std::array<uint8_t, 256> MakeCharIndex() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = ScanIndexOf(static_cast<unsigned char>(c));
  return table;
}

constexpr std::array<uint8_t, 256> kCharIndex = MakeCharIndex();

// Which of the looked-for characters a line holds, and where each first
// occurs. The places hold only until the line is changed.
struct LineScan {
  uint32_t present = 0;   // bit k set when character k occurs
  uint32_t repeated = 0;  // bit k set when character k occurs more than once
  // NOTE: left unset but where `present` says; lines are at most 1 MiB.
  std::array<uint32_t, kCharIndexCount> first;

  bool Has(CharIndex k) const { return (present >> k & 1) != 0; }
};

// Notes the looked-for character at `i` of `line`.
inline void Note(LineScan& scan, std::string_view line, std::size_t i) {
  uint8_t k = kCharIndex[static_cast<unsigned char>(line[i])];
  if (k == kNone) return;
  if ((scan.present >> k & 1) == 0) {
    scan.present |= 1u << k;
    scan.first[k] = static_cast<uint32_t>(i);
  } else {
    scan.repeated |= 1u << k;
  }
}

#if defined(__SSE2__)
// Where `bytes` hold an upper-case letter or "(": every looked-for character
// is one of those.
inline __m128i UpperOrParen(__m128i bytes) {
  const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('A'));
  const __m128i upper = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(25)), offset);
  return _mm_or_si128(upper, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('(')));
}

// Bit j set where byte j of the sixteen at `p` is one of them.
inline unsigned Candidates(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(UpperOrParen(bytes)));
}
#endif

LineScan ScanLine(std::string_view line) {
  LineScan scan;
  std::size_t i = 0;
#if defined(__SSE2__)
  // NOTE: sixteen bytes at a time, looking closer only at the few letters;
  // the last sixteen end at the line's end (overlapping what was seen), so
  // nothing past the line is read.
  const std::size_t n = line.size();
  if (n >= 16) {
    for (; i + 16 <= n; i += 16) {
      for (unsigned mask = Candidates(line.data() + i); mask != 0; mask &= mask - 1) {
        Note(scan, line, i + static_cast<std::size_t>(std::countr_zero(mask)));
      }
    }
    if (i < n) {
      const std::size_t base = n - 16;
      unsigned mask = Candidates(line.data() + base) & (~0u << (i - base));
      for (; mask != 0; mask &= mask - 1) {
        Note(scan, line, base + static_cast<std::size_t>(std::countr_zero(mask)));
      }
    }
    return scan;
  }
#endif
  for (; i < line.size(); ++i) Note(scan, line, i);
  return scan;
}

// The G words the rules look for. Each flag says whether the text occurs
// anywhere in the line, as a substring search would find it.
struct GWords {
  bool g0 = false;
  bool g1 = false;
  bool g17 = false;
  bool units = false;  // "G20" or "G21"
};

// Notes the G word of a "G" followed by `next` and `after` ('\0' past the
// end of the line).
// NOTE: in bitwise operations, with no branch: which G word a line holds is
// as good as random from line to line.
inline void NoteGWord(char next, char after, GWords& words) {
  words.g0 |= next == '0';
  words.g1 |= next == '1';
  words.g17 |= (next == '1') & (after == '7');
  words.units |= (next == '2') & ((after == '0') | (after == '1'));
}

// Looks for the G words from `from`, the first "G" of `line`, on; `only` when
// that "G" is the only one.
GWords FindGWords(std::string_view line, std::size_t from, bool only) {
  GWords words;
  const char* p = line.data() + from;
  const char* end = line.data() + line.size();
  while (p != end) {
    const char* g =
        only ? p : static_cast<const char*>(std::memchr(p, 'G', static_cast<std::size_t>(end - p)));
    if (g == nullptr || end - g < 2) break;
    NoteGWord(g[1], end - g > 2 ? g[2] : '\0', words);
    if (only) break;
    p = g + 1;
  }
  return words;
}

// A line being rewritten and what one scan learnt of it: the rules find
// their characters through it and delete through it. While nothing has been
// deleted, the first place of each looked-for character is the scanned one;
// after a deletion it is searched for again, but a character the scan found
// absent is never searched for (see the note on LineScan).
class LineView {
 public:
  explicit LineView(std::string& line) : line_(line), scan_(ScanLine(line)) {}

  const std::string& text() const { return line_; }
  // Whether the scan found character `k`; it may be gone since.
  bool Saw(CharIndex k) const { return scan_.Has(k); }
  // The scanned first place of character `k`, which the scan found; only
  // while the line is unchanged.
  std::size_t Place(CharIndex k) const { return scan_.first[k]; }
  // The first place of `c` (character `k`), npos when there is none.
  std::size_t Find(CharIndex k, char c) const {
    if (!scan_.Has(k)) return std::string::npos;
    return unchanged_ ? scan_.first[k] : line_.find(c);
  }
  // The first place of the two-character `word`, which starts with character
  // `k`; npos when there is none.
  std::size_t FindWord(CharIndex k, std::string_view word) const {
    if (!scan_.Has(k)) return std::string::npos;
    return line_.find(word.data(), unchanged_ ? scan_.first[k] : 0, word.size());
  }
  // The G words of the line; only while the line is unchanged.
  GWords GWordsOfLine() const {
    return scan_.Has(kG) ? FindGWords(line_, scan_.first[kG], (scan_.repeated >> kG & 1) == 0)
                         : GWords{};
  }
  // Deletes the word at `at` as StripWord does.
  void EraseWord(std::size_t at, std::string_view set) {
    StripWord(line_, at, set);
    unchanged_ = false;
  }
  // Puts a blank in place of the letter at `at` and deletes the rest of its
  // word, so that the words either side stay apart.
  void BlankWord(std::size_t at, std::string_view set) {
    line_[at] = ' ';
    StripWord(line_, at + 1, set);
    unchanged_ = false;
  }
  void Append(std::string_view text) {
    line_ += text;
    unchanged_ = false;
  }
  // Scans the line again after deletions, so that the places hold again.
  void Rescan() {
    if (unchanged_) return;
    scan_ = ScanLine(line_);
    unchanged_ = true;
  }

 private:
  std::string& line_;
  LineScan scan_;
  bool unchanged_ = true;  // no deletion since the scan
};

// IsSpace as a table, for the edges of a quiet line.
constexpr std::array<uint8_t, 256> MakeEdgeSpace() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = IsSpace(static_cast<char>(c)) ? 1 : 0;
  return table;
}
constexpr std::array<uint8_t, 256> kEdgeSpace = MakeEdgeSpace();

// Adds 1 to a block counter. NOTE: the counters are 32-bit and wrap on a
// (very) long file rather than overflowing.
void Bump(int32_t& counter) { counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }

// True when a dwell is due: the block count compared unsigned against LineCount.
bool DwellDue(const ConversionSettings& settings, const RunState& state) {
  return static_cast<uint32_t>(state.BlockCount) >= settings.LineCount;
}

template <typename Int>
void AppendInt(std::string& out, Int value) {
  char buf[16];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

// Writes the mode word once per file, after a laser S word.
void WriteModeOnce(const ConversionSettings& settings, RunState& state, TextWriter& output) {
  if (!state.ModeWritten) {
    output.Write(" ");
    output.Write(LaserModeWord(settings));
    state.ModeWritten = true;
  }
}

// `text` without the white space at either end.
// NOTE: with pointers and the table of the edges: the shortcut trims every
// Z line with it.
std::string_view Trimmed(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (end != begin && kEdgeSpace[static_cast<unsigned char>(end[-1])] != 0) --end;
  while (begin != end && kEdgeSpace[static_cast<unsigned char>(*begin)] != 0) ++begin;
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// Trims white space from both ends of `line`, in place.
void Trim(std::string& line) {
  const std::string_view kept = Trimmed(line);
  const std::size_t begin = static_cast<std::size_t>(kept.data() - line.data());
  line.resize(begin + kept.size());
  if (begin > 0) line.erase(0, begin);
}

// Whether the end of a line drops `trimmed`, what is left of it, as moving
// nothing on a laser: nothing, a bare motion word, or a plunge that kept only
// its feed ("G1 F500.0" once its Z is gone). `maybe_g1` says whether "G1" may
// be in it; `feed_only` that the line held an F and neither X nor Y.
// NOTE: a move that names X or Y is kept whatever else it holds ("G1 F2000.0
// X12.5 Y3.0"): dropping it would start the next move from the wrong place.
bool DroppedAtEnd(std::string_view trimmed, bool maybe_g1, bool feed_only) {
  if (trimmed.empty() ||
      (trimmed.size() == 2 && trimmed[0] == 'G' && (trimmed[1] == '0' || trimmed[1] == '1'))) {
    return true;
  }
  return maybe_g1 && feed_only && trimmed.find("G1 F") != std::string_view::npos;
}

}  // namespace

namespace {

// Where the word StripWord deletes from `position` ends.
std::size_t WordEnd(std::string_view line, std::size_t position, std::string_view set) {
  if (position >= line.size()) return position;
  // NOTE: every word set ends in the digits, the point and the minus sign;
  // testing those directly keeps the scan of a long number cheap.
  // The letters are tested one by one, not with find: a set holds two, and
  // the shortcut's Z lines pass a constant set, whose tests then fold.
  constexpr std::string_view kNumberChars = "0123456789.-";
  std::string_view letters = set;
  bool number_set = set.size() >= kNumberChars.size() &&
                    set.substr(set.size() - kNumberChars.size()) == kNumberChars;
  if (number_set) letters.remove_suffix(kNumberChars.size());
  auto letter = [&](char c) {
    for (char l : letters) {
      if (c == l) return true;
    }
    return false;
  };
  auto member = [&](char c) {
    return (number_set && (IsDigit(c) || c == '.' || c == '-')) || letter(c);
  };
  std::size_t end = position;
  // NOTE: some posts write a gap or a sign between a letter and its number
  // ("Z 5.0", "S 1000", "Z+2.1"); the gap and one plus sign go with the word,
  // or the number would be left behind as a word GRBL cannot read.
  if (letter(line[end])) ++end;
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  if (end < line.size() && line[end] == '+') ++end;
  while (end < line.size() && member(line[end])) ++end;
  return end;
}

}  // namespace

void StripWord(std::string& line, std::size_t position, std::string_view set) {
  if (position >= line.size()) return;
  line.erase(position, WordEnd(line, position, set) - position);
}

void EmitDelay(const ConversionSettings& settings, RunState& state, TextWriter& output) {
  // NOTE: in M3 mode the dwell is wrapped in a rapid and a return to feed mode.
  if (DwellNeedsRapidFirst(settings)) output.Write("G0\n");
  output.Write(DwellText(settings));
  output.Write("\n");
  if (DwellNeedsRapidFirst(settings)) output.Write("G1\n");
  Bump(state.PauseCount);
  state.BlockCount = 0;
}

namespace {

// Reads the number after the first `letter` of `line` into Coordinate and
// applies the cutting-move rule to the bounds `low`/`high`.
void TrackAxis(std::string_view line, std::size_t letter, const GWords& g, RunState& state,
               float& low, float& high) {
  // The letter is within the line, so the rest of it starts at most at its end.
  ReadNumber(std::string_view(line.data() + letter + 1, line.size() - letter - 1),
             &state.Coordinate);
  // NOTE: plain substring tests: G17 counts as a cutting move, and G00/G01
  // both count as rapid moves.
  if (g.g1) state.CuttingMove = true;
  if (g.g0) {
    state.CuttingMove = false;
  } else if (state.CuttingMove) {
    if (state.Coordinate < low) low = state.Coordinate;
    if (state.Coordinate > high) high = state.Coordinate;
  }
}

// Writes the arming text: "S0 " and, the first time, the mode text that
// ends its block; without the mode text the block is left open.
void Arm(const ConversionSettings& settings, RunState& state, TextWriter& output) {
  output.Write("S0 ");
  state.FirstG0Pending = false;
  if (state.ModeWritten) {
    state.ArmingOpen = true;
  } else {
    output.Write(LaserModeWord(settings));
    output.Write("\n");
    state.ModeWritten = true;
  }
}

// True when the first block of `text` holds an S word as GRBL reads it: an
// "S" or "s" outside a comment.
bool HasSWord(std::string_view text) {
  bool comment = false;
  for (char c : text) {
    if (c == '\n' || c == ';') break;
    if (c == '(') comment = true;
    if (c == ')') comment = false;
    if (!comment && (c == 'S' || c == 's')) return true;
  }
  return false;
}

}  // namespace

void CloseOpenArming(std::string_view next, RunState& state, TextWriter& output) {
  if (!state.ArmingOpen) return;
  state.ArmingOpen = false;
  if (HasSWord(next)) output.Write("\n");
}

namespace {

// What the Z rule does for a Z word of `height`: a rise above 0 puts the
// laser out; with Wrap a return to 0 or below lights it again. With Wrap each
// writes its block ("S0" and a dwell when due, or the power), the mode word
// once per file.
void FollowHeight(float height, const ConversionSettings& settings, RunState& state,
                  TextWriter& output) {
  if (state.LaserLit && height > 0.0f) {
    state.LaserLit = false;
    if (settings.Wrap) {
      CloseOpenArming("S0", state, output);
      output.Write("S0");
      WriteModeOnce(settings, state, output);
      output.Write("\n");
      Bump(state.BlockCount);
      if (settings.InsertG4 && DwellDue(settings, state)) EmitDelay(settings, state, output);
    }
  }
  if (!state.LaserLit && height <= 0.0f && settings.Wrap) {
    state.LaserLit = true;
    std::string power = RulesPowerText(settings);
    CloseOpenArming(power.empty() ? "" : "S", state, output);
    if (!power.empty()) output.Write("S" + power);
    WriteModeOnce(settings, state, output);
    output.Write("\n");
    Bump(state.BlockCount);
  }
}

// The Z rule's reading of a Z word whose number starts `after_z`: without
// Wrap only the first rise above 0 matters (it puts the laser out for good),
// so the number need not be read after it.
void FollowZWord(std::string_view after_z, const ConversionSettings& settings, RunState& state,
                 TextWriter& output) {
  float height = 0.0f;
  if ((state.LaserLit || settings.Wrap) && ReadNumber(after_z, &height)) {
    FollowHeight(height, settings, state, output);
  }
}

// The G words of a line whose "G"s stand where `g` says. The line must be
// followed by its line end: the two bytes after a "G" are read even at the
// end of the line, where the line end is no digit, and the byte after it
// counts only after a digit.
inline GWords GWordsAt(const char* line, uint64_t g) {
  GWords words;
  for (; g != 0; g &= g - 1) {
    const char* at = line + std::countr_zero(g);
    NoteGWord(at[1], at[2], words);
  }
  return words;
}

// The whole parts, for each sign, of the numbers whose values all lie
// strictly inside an axis's bounds: such a number cannot move a bound under
// the cutting-move rule of TrackAxis, and its value need not be read.
struct SkimRange {
  uint64_t first[2];  // by sign, negative second: the key of the smallest such whole part
  uint64_t span[2];   // the key of the largest, less `first`; no key is in an empty range

  explicit SkimRange(float low, float high) { Set(low, high); }
  void Set(float low, float high);
  bool Inside(const WholePart& part) const {
    return part.key - first[part.negative] <= span[part.negative];
  }
};

void SkimRange::Set(float low, float high) {
  // NOTE: a whole part w below 10^7, and w + 1, are exact in a float, so the
  // tests of its value range [w, w + 1] against the bounds, w > low and
  // w + 1 < high (negative: -(w + 1) > low and -w < high), are integer bounds
  // on w, worked out here in doubles.
  auto set = [&](int sign, double from, double to) {
    from = std::max(from, 0.0);
    to = std::min(to, 9999999.0);
    if (!(from <= to)) {
      first[sign] = ~uint64_t{0};
      span[sign] = 0;
      return;
    }
    first[sign] = WholePart::KeyOf(static_cast<uint32_t>(from));
    span[sign] = WholePart::KeyOf(static_cast<uint32_t>(to)) - first[sign];
  };
  const double lo = low, hi = high;
  set(0, std::floor(lo) + 1.0, std::ceil(hi - 1.0) - 1.0);
  set(1, std::floor(-hi) + 1.0, std::ceil(-lo - 1.0) - 1.0);
}

// The bounds part of the cutting-move rule for the short number at the start
// of `text` (the rest of its line) when it may move a bound: reads it, moves
// the bounds, and sets `range` for them.
[[gnu::noinline]] void SkimOutside(std::string_view text, float& low, float& high,
                                   SkimRange& range) {
  float value = 0.0f;
  ReadNumber(text, &value);
  if (!(value < low) && !(value > high)) return;  // on a bound, or a whole part away
  if (value < low) low = value;
  if (value > high) high = value;
  range.Set(low, high);
}

// NOTE: the invariant that lets a line skip the rules. A line that
//   - holds none of "(", "M", "T", "S" and "Z" (no comment bypass, nothing
//     for the M3/M4, T, S, M8 and Z rules to remove or read),
//   - holds an "F" only with an "X" or a "Y" and with feeds kept (the feed
//     rule idle, and the end of the line cannot drop it as a plunge),
//   - has more than two characters, and no white space at either end (the
//     trim changes nothing, and it is no bare "G0" or "G1"),
//   - and meets a state in which nothing is due before it: units seen (the
//     units rule and its insertion before the first X idle), the arming done
//     or no "G0" in it, the preamble done or no "G1" outside "G17" in it, no
//     forced dwell due, no arming block left open,
// comes out of RewriteLine exactly as it went in, with nothing written ahead
// of it (which bytes can make which rule act is kRuleBytes, rule_bytes.h);
// the rules' only other effects on it are the X and Y rules and the block
// count. Every rule's condition is thus false for it but those, which
// the shortcut performs as RewriteLine does. A quiet line opens no arming
// block and changes no flag the test reads, so all of the state's part of the
// test but a forced dwell's holds for a whole run once it holds for its first
// line.
// A line whose one stop is a "Z" meets the Z rule too, which the shortcut does
// as FollowZ does (FollowHeight: with the laser lit or Wrap, the height may
// write the laser's block before the line); then the Z word is removed with
// RemoveZ, the end of the line trims what is left and may drop it
// (ZLineText). Such a line may hold an "F" without an "X" or a "Y" with feeds
// kept: the drop is done as the end of the line does it.
// A line that meets all of it but the white space at its ends meets no rule
// but the trim either: white space is a byte of the end of the line's alone,
// and the words the rules read (the G words, the X and Y numbers) are read in
// the untrimmed line by both. RewriteLine writes it trimmed, unless the end of
// the line drops what is left (TrimmedLineText); the shortcut does the same.
// The Z and feed lines are trimmed by their texts, as the end of the line
// trims them.
inline bool QuietState(const RunState& state) { return !state.ArmingOpen && state.UnitsSeen; }

// The rules' table keeps its side of the invariant: the shortcut sees every
// byte that can make a rule act the way QuietLine needs it.
constexpr bool ShortcutMeetsEveryRule() {
  for (const RuleByte& row : kRuleBytes) {
    // Rules the shortcut never does (a lone Z aside): their bytes stop it.
    if ((row.rules & (kCommentRule | kSpindleOnRule | kToolRule | kZRule)) != 0 &&
        row.kind != kStopByte) {
      return false;
    }
    // Rules it decides from the line's G words, its F, X and Y words.
    if ((row.rules & (kFirstRapidRule | kPreambleRule)) != 0 && row.kind != kGByte) return false;
    if ((row.rules & kFeedRule) != 0 && row.kind != kFByte) return false;
    if ((row.rules & kXRule) != 0 && row.kind != kXByte) return false;
    if ((row.rules & kYRule) != 0 && row.kind != kYByte) return false;
    // The scan looks closer only at upper-case letters and "(" (ScanLine).
    if ((row.rules & kScannedRules) != 0 && row.byte != '(' && (row.byte < 'A' || row.byte > 'Z')) {
      return false;
    }
  }
  // The trim: QuietLine looks for white space at the line's ends (kEdgeSpace).
  for (int c = 0; c < 256; ++c) {
    if (IsSpace(static_cast<char>(c)) && (RulesOf(static_cast<unsigned char>(c)) & kEndRule) == 0) {
      return false;
    }
  }
  // The shortcut reads X and Y numbers without looking for an exponent.
  return ShortcutKindOf('E') == kStopByte && ShortcutKindOf('e') == kStopByte;
}
static_assert(ShortcutMeetsEveryRule(), "kRuleBytes breaks the invariant QuietLine relies on");

// The rest of the state's part, and the settings it depends on, fixed for a
// run.
struct QuietLimits {
  bool forced_dwell;     // a dwell can fall due
  bool replace_feed;     // an F word is to be replaced
  bool feed_due;         // the replacement F is still to be written in place of one
  bool first_rapid_due;  // the arming waits for the first "G0"
  bool preamble_due;     // the preamble waits for the first "G1"
  bool removes_z;        // a lone Z word is removed
};

inline QuietLimits LimitsFor(const ConversionSettings& settings, const RunState& state) {
  return {settings.InsertG4 != 0 && settings.ForceG4 != 0,
          settings.ReplaceF != 0,
          state.FirstFeedPending,
          state.FirstG0Pending,
          state.PreamblePending,
          settings.RemoveZ == 1};
}

// What the shortcut does with a line.
enum class QuietKind {
  kNone,     // not quiet: the rules take it
  kAsIs,     // written as it stands
  kTrimmed,  // written without the white space at its ends (TrimmedLineText)
  kZLine,    // its one stop a Z word: the Z rule, then written as ZLineText leaves it
  // An F word with X or Y, feeds replaced once the replacement is written:
  // written as FeedLineText leaves it.
  kFeedLine,
};

// The line's part, in a state that QuietState accepts, for the line of `n`
// bytes at `p` whose letters stand where `letters` says (nothing past the
// line); `g` is set to the G words of the line. `blocks` is the block count.
[[gnu::always_inline]] inline QuietKind QuietLine(const char* p, unsigned n,
                                                  const ChunkMasks& letters,
                                                  const QuietLimits& limits,
                                                  const ConversionSettings& settings,
                                                  uint32_t blocks, GWords& g) {
  if (n <= 2) return QuietKind::kNone;
  QuietKind kind = (kEdgeSpace[static_cast<unsigned char>(p[0])] |
                    kEdgeSpace[static_cast<unsigned char>(p[n - 1])]) != 0
                       ? QuietKind::kTrimmed
                       : QuietKind::kAsIs;
  if (letters.stop != 0) {
    const bool lone_z =
        (letters.stop & (letters.stop - 1)) == 0 && p[std::countr_zero(letters.stop)] == 'Z';
    if (!lone_z) return QuietKind::kNone;
    kind = QuietKind::kZLine;
  }
  if (letters.f != 0) {
    if (limits.replace_feed) {
      // NOTE: the line that writes the replacement goes to the rules; after
      // it the feed rule only deletes, and a line that keeps an X or a Y is
      // never dropped.
      if (kind == QuietKind::kZLine || (letters.x | letters.y) == 0 || limits.feed_due) {
        return QuietKind::kNone;
      }
      kind = QuietKind::kFeedLine;
    } else if ((letters.x | letters.y) == 0 && kind != QuietKind::kZLine) {
      return QuietKind::kNone;
    }
  }
  if (limits.forced_dwell && blocks >= settings.LineCount) return QuietKind::kNone;
  // NOTE: most lines name one G word, first.
  if (letters.g == 1) {
    NoteGWord(p[1], p[2], g);
  } else {
    g = GWordsAt(p, letters.g);
  }
  // NOTE: the limits first: they hold for the whole run, the G words do not.
  if (limits.first_rapid_due && g.g0) return QuietKind::kNone;
  if (limits.preamble_due && g.g1 && !g.g17) return QuietKind::kNone;
  return kind;
}

// What RewriteLine writes for a line of kind kTrimmed: the line without the
// white space at its ends, as a piece of `line`; empty when the end of the
// line drops it (nothing left, or a bare "G0" or "G1": a kTrimmed line holds
// an F only with an X or a Y). `g` is the line's.
std::string_view TrimmedLineText(std::string_view line, const GWords& g) {
  const std::string_view kept = Trimmed(line);
  if (DroppedAtEnd(kept, g.g1, false)) return {};
  return kept;
}

// Where the Z word that StripWord would delete from `position` (with
// kWordSetZ) ends, for a quiet line: the same end as WordEnd's.
// NOTE: the line is followed by its line end, which is no blank, sign or
// member of the set, so every step stops at the line's end without a test of
// it; and it lies in a padded block, so sixteen bytes may be read from
// anywhere in it. The run of the set's bytes is found sixteen at a time.
std::size_t QuietZWordEnd(std::string_view line, std::size_t position) {
  const char* p = line.data();
  std::size_t end = position;
  if ((p[end] | 0x20) == 'z') ++end;
  while (p[end] == ' ' || p[end] == '\t') ++end;
  if (p[end] == '+') ++end;
#if defined(__SSE2__)
  for (;;) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + end));
    // "-", ".", the digits (and "/", taken out again) lie together.
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('-'));
    const __m128i number =
        _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')),
                         _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8('9' - '-')), offset));
    const __m128i letter =
        _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('z'));
    const unsigned members = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(number, letter)));
    const unsigned run = static_cast<unsigned>(std::countr_zero(~members));
    end += run;
    if (run < 16) return end;
  }
#else
  while (IsDigit(p[end]) || p[end] == '.' || p[end] == '-' || (p[end] | 0x20) == 'z') ++end;
  return end;
#endif
}

// The room ZLineText writes into: twice a quiet line's 64 bytes, so that
// each piece is copied as 64 bytes whatever its size, and what it returns may
// be written with TextWriter::WriteShortLine.
constexpr std::size_t kZLineRoom = 128;

// What RewriteLine writes, after the Z rule's blocks, for a line of kind
// kZLine: the line with its Z word (at `z`) removed as FollowZ removes it
// when `removes` (a blank in place of the letter, the rest of the word gone
// as StripWord takes it), then trimmed; a piece of `out` (kZLineRoom bytes)
// or of `line`. Empty when the end of the line drops what is left. `g` and
// `letters` are the line's, whose 64 bytes may be read.
std::string_view ZLineText(std::string_view line, unsigned z, bool removes, const GWords& g,
                           const ChunkMasks& letters, char* out) {
  std::string_view text = line;
  if (removes) {
    // NOTE: the line and what follows its word are each under 64 bytes, in
    // a padded block; copies of a fixed size are one or two moves each.
    const std::size_t end = QuietZWordEnd(line, z + 1);
    std::size_t rest = end;
    while (rest != line.size() && kEdgeSpace[static_cast<unsigned char>(line[rest])] != 0) ++rest;
    if (rest == line.size()) {
      // NOTE: the word ends the line but for white space (as in most 3D
      // carves): the blank in its place and what follows end the text, and
      // the trim takes them with any before them, so what is written is the
      // trimmed line before the word.
      text = line.substr(0, z);
    } else {
      std::memcpy(out, line.data(), 64);
      out[z] = ' ';
      std::memcpy(out + z + 1, line.data() + end, 64);
      text = std::string_view(out, z + 1 + (line.size() - end));
    }
  }
  const std::string_view kept = Trimmed(text);
  if (DroppedAtEnd(kept, g.g1, letters.f != 0 && (letters.x | letters.y) == 0)) return {};
  return kept;
}

// What RewriteLine writes for a line of kind kFeedLine: the line with its
// first F word (at `f`) deleted as ReplaceFeed deletes it (StripWord), then
// trimmed; into `out` (64 bytes), its size returned.
std::size_t FeedLineText(std::string_view line, unsigned f, char* out) {
  const std::size_t end = WordEnd(line, f, kWordSetF);
  std::memcpy(out, line.data(), f);
  std::memcpy(out + f, line.data() + end, line.size() - end);
  const std::string_view kept = Trimmed(std::string_view(out, f + (line.size() - end)));
  std::memmove(out, kept.data(), kept.size());
  return kept.size();
}

// The Z rule for a quiet line's Z word, at `z` (FollowZWord). `blocks` is the
// block count, which the run keeps.
[[gnu::noinline]] void FollowQuietZ(std::string_view line, unsigned z,
                                    const ConversionSettings& settings, RunState& state,
                                    uint32_t& blocks, TextWriter& output) {
  state.BlockCount = static_cast<int32_t>(blocks);
  FollowZWord(line.substr(z + 1), settings, state, output);
  blocks = static_cast<uint32_t>(state.BlockCount);
}

// Leaves the number the run read last (its text starts at `left`, if any,
// and ends before `limit`) for Coordinate.
void DeferLeft(const char* left, const char* limit, DeferredCoordinate& deferred) {
  if (left != nullptr) deferred.Defer(NumberText(std::string_view(left, limit - left)));
}

// The X or Y rule for a number the shortcut does not read from its whole part:
// the number left by the run (`left`, the text it starts at, if any) becomes
// Coordinate first, then TrackAxis reads this one.
[[gnu::noinline]] void TakeLongAxis(std::string_view line, std::size_t at, const GWords& g,
                                    const char* left, const char* limit, RunState& state,
                                    float& low, float& high, DeferredCoordinate& deferred) {
  // NOTE: a number this line's X left is still due: the text that follows
  // may hold none ("Yinf"), and then Coordinate keeps it.
  DeferLeft(left, limit, deferred);
  deferred.Settle(state);
  TrackAxis(line, at, g, state, low, high);
}

// Rewrites `line`, which the shortcut does not take, as ConvertStream would:
// the number the run left (`left`, if any) becomes Coordinate first, the
// observer sees what the rules wrote. `rewritten` is room for the line.
[[gnu::noinline]] void TakeRuledLine(std::string_view line, const char* left, const char* limit,
                                     const ConversionSettings& settings, RunState& state,
                                     TextWriter& output, DeferredCoordinate& deferred,
                                     LineObserver* observer, std::string& rewritten) {
  DeferLeft(left, limit, deferred);
  deferred.Settle(state);
  if (observer) output.Mark();
  rewritten.assign(line.data(), line.size());
  RewriteLine(rewritten, settings, state, output);
  if (observer) observer->OnLine(line, output.MarkedText());
}

// The 64 bits from `shift` (0 to 63) on of a chunk's mask `now` and the next
// chunk's `ahead`.
inline uint64_t Window(uint64_t now, uint64_t ahead, unsigned shift) {
  return now >> shift | (ahead << 1) << (63 - shift);
}

// RewriteQuietRun with the line ends of `Ends` and the masks of `Mask`, each
// for the 64 bytes at a place.
// NOTE: the line ends are found 64 bytes at a time, ahead of the lines, so
// that finding where the next line starts waits for nothing but a shift and
// a count of bits; the letters of each line are then found in its own 64
// bytes, off that path. What the run changes is kept in locals while it
// lasts, so that it stays in registers: the X/Y rules' state, the block
// count, and where the number that is to become Coordinate starts.
template <uint64_t (*Ends)(const char*), ChunkMasks (*Mask)(const char*),
          ChunkMasks (*HalfMask)(const char*)>
inline std::size_t QuietRun(std::string_view text, const ConversionSettings& settings,
                            RunState& state, TextWriter& output, DeferredCoordinate& deferred,
                            LineObserver* observer, std::size_t& lines) {
  lines = 0;
  if (!QuietState(state)) return 0;
  QuietLimits limits = LimitsFor(settings, state);
  bool cutting = state.CuttingMove;
  float min_x = state.MinX, max_x = state.MaxX, min_y = state.MinY, max_y = state.MaxY;
  uint32_t blocks = static_cast<uint32_t>(state.BlockCount);
  const char* left = nullptr;  // the number to become Coordinate, when the run read it
  SkimRange range_x(min_x, max_x), range_y(min_y, max_y);
  std::string rewritten;  // a line the rules rewrite
  const char* const begin = text.data();
  const char* const stop = begin + text.size();
  const char* p = begin;
  // NOTE: lines whose line end is one CR LF are written as the very bytes
  // read, so a stretch of them goes to the output in one piece.
  const char* verbatim = begin;
  // Writes the lines from `verbatim` up to `p`, as they stand, and shows them
  // to the observer in one piece.
  auto write_verbatim = [&] {
    if (verbatim == p) return;
    const std::string_view lines_as_read(verbatim, static_cast<std::size_t>(p - verbatim));
    output.WriteVerbatim(lines_as_read);
    if (observer) observer->OnUnchangedLines(lines_as_read);
  };
  // Puts what the run keeps in locals back into `state`.
  auto store_state = [&] {
    state.CuttingMove = cutting;
    state.MinX = min_x;
    state.MaxX = max_x;
    state.MinY = min_y;
    state.MaxY = max_y;
    state.BlockCount = static_cast<int32_t>(blocks);
  };
  uint32_t count = 0;
  // NOTE: the line ends of kBatch chunks are found at a time, so that the
  // branch to find more is taken once in some forty lines, not whenever a
  // line starts in the next chunk (which no predictor foresees). A chunk is
  // looked at only when it starts before the 64 bytes after `stop`.
  constexpr std::size_t kBatch = 16;
  uint64_t ends_of[kBatch + 1];
  const char* batch = begin;  // where the chunk of ends_of[0] starts
  auto find_ends = [&] {
    for (std::size_t i = 0; i <= kBatch; ++i) {
      const char* chunk = batch + 64 * i;
      ends_of[i] = chunk < stop + 64 ? Ends(chunk) : 0;
    }
  };
  find_ends();
  while (p != stop) {
    std::size_t at = static_cast<std::size_t>(p - batch);
    if (at >= 64 * kBatch) {
      batch += at & ~std::size_t{63};
      find_ends();
      at &= 63;
    }
    const uint64_t ends =
        Window(ends_of[at / 64], ends_of[at / 64 + 1], static_cast<unsigned>(at % 64));
    if (ends == 0) break;  // no line end in 64 bytes
    const unsigned n = static_cast<unsigned>(std::countr_zero(ends));
    // The line end: the whole run of CR and LF, with more of the block after it.
    const uint64_t end_bits = ends >> n;
    // NOTE: told by the bytes, since the third may lie past the window.
    const bool crlf = p[n] == '\r' && p[n + 1] == '\n' && p[n + 2] != '\r' && p[n + 2] != '\n';
    const char* next = p + n + 2;
    if (!crlf) {
      const unsigned end_run = static_cast<unsigned>(std::countr_zero(~end_bits));
      next = p + n + end_run;
      if (n + end_run == 64) {
        while (next < stop && (*next == '\r' || *next == '\n')) ++next;
      }
    }
    if (next >= stop) break;
    const uint64_t inside = (uint64_t{1} << n) - 1;
    // NOTE: most lines are no longer than 32 bytes, and need only the first
    // half's masks.
    ChunkMasks letters = n <= 32 ? HalfMask(p) : Mask(p);
    letters.stop &= inside;
    letters.f &= inside;
    letters.g &= inside;
    letters.x &= inside;
    letters.y &= inside;
    GWords g;
    const QuietKind kind = QuietLine(p, n, letters, limits, settings, blocks, g);
    const std::string_view line(p, n);
    if (kind == QuietKind::kNone) {
      // NOTE: a line the rules must rewrite is rewritten here, where it lies,
      // so that the run goes on after it with what it found of the block;
      // the rules see the run's state, and the run takes theirs back.
      if (n == 0) break;  // only the input's first line is empty
      write_verbatim();
      store_state();
      TakeRuledLine(line, left, stop, settings, state, output, deferred, observer, rewritten);
      left = nullptr;
      cutting = state.CuttingMove;
      blocks = static_cast<uint32_t>(state.BlockCount);
      if (state.MinX != min_x || state.MaxX != max_x) range_x.Set(state.MinX, state.MaxX);
      if (state.MinY != min_y || state.MaxY != max_y) range_y.Set(state.MinY, state.MaxY);
      min_x = state.MinX;
      max_x = state.MaxX;
      min_y = state.MinY;
      max_y = state.MaxY;
      limits = LimitsFor(settings, state);
      ++count;
      p = next;
      verbatim = next;
      if (!QuietState(state)) break;
      continue;
    }
    if ((letters.x | letters.y) != 0) {
      // NOTE: what TrackAxis does with CuttingMove depends on the G words
      // alone, so it is done once for both letters.
      cutting = (cutting | g.g1) & !g.g0;
      // The X or Y rule: a short number decides the bounds from its whole
      // part, and is left for Coordinate; any other is read at once.
      auto axis = [&](uint64_t letter, float& low, float& high, SkimRange& range) {
        const std::size_t at = static_cast<std::size_t>(std::countr_zero(letter));
        const char* number = p + at + 1;
        WholePart value;
        if (ReadWholePart(number, value)) {
          if (cutting && !range.Inside(value)) {
            SkimOutside(std::string_view(number, n - at - 1), low, high, range);
          }
          left = number;
          return;
        }
        state.CuttingMove = cutting;
        TakeLongAxis(line, at, g, left, stop, state, low, high, deferred);
        range.Set(low, high);
        left = nullptr;
      };
      if (letters.x != 0) axis(letters.x, min_x, max_x, range_x);
      if (letters.y != 0) axis(letters.y, min_y, max_y, range_y);
    }
    if (kind == QuietKind::kZLine) {
      write_verbatim();
      if (observer) output.Mark();
      const unsigned z = static_cast<unsigned>(std::countr_zero(letters.stop));
      // NOTE: with the laser out and no Wrap the Z rule reads nothing and
      // writes nothing (FollowZWord); most Z lines of a job meet it so.
      if (state.LaserLit || settings.Wrap) FollowQuietZ(line, z, settings, state, blocks, output);
      char room[kZLineRoom];
      const std::string_view text = ZLineText(line, z, limits.removes_z, g, letters, room);
      if (!text.empty()) {
        output.WriteShortLine(text.data(), text.size());
        ++blocks;  // NOTE: 32 bits, wrapping as Bump does
      }
      if (observer) observer->OnLine(line, output.MarkedText());
      verbatim = next;
    } else if (kind == QuietKind::kFeedLine) {
      write_verbatim();
      if (observer) output.Mark();
      char text[64];
      const std::size_t size =
          FeedLineText(line, static_cast<unsigned>(std::countr_zero(letters.f)), text);
      output.WriteLine(std::string_view(text, size));
      ++blocks;  // NOTE: 32 bits, wrapping as Bump does
      if (observer) observer->OnLine(line, output.MarkedText());
      verbatim = next;
    } else if (kind == QuietKind::kTrimmed) {
      write_verbatim();
      if (observer) output.Mark();
      const std::string_view kept = TrimmedLineText(line, g);
      if (!kept.empty()) {
        // NOTE: the kept text lies inside the line, so its 64 bytes are
        // readable as the line's are.
        output.WriteShortLine(kept.data(), kept.size());
        ++blocks;  // NOTE: 32 bits, wrapping as Bump does
      }
      if (observer) observer->OnLine(line, output.MarkedText());
      verbatim = next;
    } else {
      if (!crlf) {
        write_verbatim();
        output.WriteShortLine(p, n);
        if (observer) observer->OnUnchangedLine(line);
        verbatim = next;
      }
      ++blocks;
    }
    ++count;
    p = next;
  }
  write_verbatim();
  store_state();
  DeferLeft(left, stop, deferred);
  lines = count;
  return static_cast<std::size_t>(p - begin);
}

#if defined(TOLVANE_X86)
std::size_t QuietRunSse2(std::string_view text, const ConversionSettings& settings, RunState& state,
                         TextWriter& output, DeferredCoordinate& deferred, LineObserver* observer,
                         std::size_t& lines) {
  return QuietRun<LineEndsSse2, MaskChunkSse2, MaskHalfChunkSse2>(text, settings, state, output,
                                                                  deferred, observer, lines);
}

// NOTE: flattened so that the AVX2 masks are made inline, in the loop.
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] std::size_t QuietRunAvx2(
    std::string_view text, const ConversionSettings& settings, RunState& state, TextWriter& output,
    DeferredCoordinate& deferred, LineObserver* observer, std::size_t& lines) {
  return QuietRun<LineEndsAvx2, MaskChunkAvx2, MaskHalfChunkAvx2>(text, settings, state, output,
                                                                  deferred, observer, lines);
}

[[gnu::target("avx512f,avx512bw,bmi,bmi2"), gnu::flatten]] std::size_t QuietRunAvx512(
    std::string_view text, const ConversionSettings& settings, RunState& state, TextWriter& output,
    DeferredCoordinate& deferred, LineObserver* observer, std::size_t& lines) {
  return QuietRun<LineEndsAvx512, MaskChunkAvx512, MaskChunkAvx512>(text, settings, state, output,
                                                                    deferred, observer, lines);
}
#endif

}  // namespace

std::size_t RewriteQuietRun(std::string_view text, const ConversionSettings& settings,
                            RunState& state, TextWriter& output, DeferredCoordinate& deferred,
                            LineObserver* observer, std::size_t& lines) {
#if defined(TOLVANE_X86)
  // NOTE: the widest masks this processor makes; the same bits whichever.
  static const int width = HasAvx512() ? 512 : HasAvx2() ? 256 : 128;
  if (width == 512) {
    return QuietRunAvx512(text, settings, state, output, deferred, observer, lines);
  }
  if (width == 256) return QuietRunAvx2(text, settings, state, output, deferred, observer, lines);
  return QuietRunSse2(text, settings, state, output, deferred, observer, lines);
#else
  return QuietRun<LineEndsBytes, MaskChunkBytes, MaskHalfChunkBytes>(text, settings, state, output,
                                                                     deferred, observer, lines);
#endif
}

void DeferredCoordinate::Defer(std::string_view number) {
  if (number.size() > kMaxText) {
    // Too long to keep: its value now is the same as its value later.
    pending_ = false;
    float value = 0.0f;
    ReadNumber(number, &value);
    held_value_ = value;
    holds_value_ = true;
    return;
  }
  std::memcpy(text_, number.data(), number.size());
  size_ = number.size();
  pending_ = true;
  holds_value_ = false;
}

void DeferredCoordinate::Settle(RunState& state) {
  if (pending_) ReadNumber(std::string_view(text_, size_), &state.Coordinate);
  if (holds_value_) state.Coordinate = held_value_;
  pending_ = false;
  holds_value_ = false;
}

namespace {

// The rules of RewriteLine, one function each, in the order it applies them.

// A comment line is written as it stands, but units named before its comment
// ("G21 (metric)") still count: inserting the other unit would scale the whole
// job.
void NoteUnitsBeforeComment(const LineView& view, RunState& state) {
  if (state.UnitsSeen || !view.Saw(kG)) return;
  const std::string_view words = std::string_view(view.text()).substr(0, view.Place(kParen));
  if (words.find("G20") != std::string_view::npos || words.find("G21") != std::string_view::npos) {
    state.UnitsSeen = true;
  }
}

// The spindle's on words go: "M3", then "M4". NOTE: "M3" also matches M30,
// which is removed with it.
void RemoveSpindleOn(LineView& view) {
  for (std::string_view word : {"M3", "M4"}) {
    if (std::size_t at = view.FindWord(kM, word); at != std::string::npos) {
      view.EraseWord(at, kWordSetM);
    }
  }
  view.Rescan();
}

// The first rapid move is armed: the laser mode on at power 0.
void ArmBeforeFirstRapid(const GWords& g, const ConversionSettings& settings, RunState& state,
                         TextWriter& output) {
  if (g.g0 && state.FirstG0Pending) Arm(settings, state, output);
}

// The first cutting move gets the feed and power preamble.
void WritePreambleBeforeFirstCut(const GWords& g, const ConversionSettings& settings,
                                 RunState& state, TextWriter& output) {
  if (!g.g1 || g.g17 || !state.PreamblePending) return;
  // NOTE: the power set here only burns once the laser is armed; a job that
  // cuts before its first rapid move would otherwise run at S0.
  if (state.FirstG0Pending) Arm(settings, state, output);
  std::string preamble = "G0 F" + FeedText(settings) + " S";
  std::string power = RulesPowerText(settings);
  if (!power.empty()) preamble += power + "\n";
  CloseOpenArming(preamble, state, output);
  output.Write(preamble);
  state.PreamblePending = false;
}

// The X rule: the bounds, and the units inserted before the first X of a
// file that named none.
void TrackX(const LineView& view, const GWords& g, const ConversionSettings& settings,
            RunState& state, TextWriter& output) {
  if (!view.Saw(kX)) return;
  TrackAxis(view.text(), view.Place(kX), g, state, state.MinX, state.MaxX);
  if (state.UnitsSeen) return;
  // NOTE: M8 is written whatever RemoveM8 says; GRBL senders use it to switch
  // the air assist on.
  CloseOpenArming("G20", state, output);
  output.Write(settings.Metric == 0 ? "G20\nM8\n" : "G21\nM8\n");
  Bump(state.BlockCount);
  state.UnitsSeen = true;
}

// The Y rule: the bounds.
void TrackY(const LineView& view, const GWords& g, RunState& state) {
  if (view.Saw(kY)) TrackAxis(view.text(), view.Place(kY), g, state, state.MinY, state.MaxY);
}

// Spindle words never reach the laser: tool number, spindle speed, and with
// RemoveM8 the first M word left, whichever it is.
void RemoveToolAndSpeed(LineView& view, const ConversionSettings& settings) {
  if (std::size_t at = view.Find(kT, 'T'); at != std::string::npos) view.EraseWord(at, kWordSetT);
  if (std::size_t at = view.Find(kS, 'S'); at != std::string::npos) view.EraseWord(at, kWordSetS);
  if (!settings.RemoveM8) return;
  if (std::size_t at = view.Find(kM, 'M'); at != std::string::npos) view.EraseWord(at, kWordSetM);
}

// With ReplaceF, the first F word goes, and the file's first one becomes the
// chosen feed.
void ReplaceFeed(LineView& view, const ConversionSettings& settings, RunState& state) {
  if (!settings.ReplaceF) return;
  const std::size_t at = view.Find(kF, 'F');
  if (at == std::string::npos) return;
  view.EraseWord(at, kWordSetF);
  if (state.FirstFeedPending) {
    // NOTE: appended in two pieces; GCC 12 warns falsely of an overlap in "F" + text.
    view.Append("F");
    view.Append(FeedText(settings));
    state.FirstFeedPending = false;
  }
}

// With a forced dwell, one is written when the block count is due.
void ForceDwell(const ConversionSettings& settings, RunState& state, TextWriter& output) {
  if (settings.InsertG4 && settings.ForceG4 && DwellDue(settings, state)) {
    CloseOpenArming("G4", state, output);
    EmitDelay(settings, state, output);
  }
}

// The Z rule: a rise above 0 puts the laser out, with Wrap a return to 0 or
// below lights it again; the Z word goes with RemoveZ.
void FollowZ(LineView& view, const ConversionSettings& settings, RunState& state,
             TextWriter& output) {
  const std::size_t z = view.Find(kZ, 'Z');
  if (z == std::string::npos) return;
  FollowZWord(std::string_view(view.text()).substr(z + 1), settings, state, output);
  // NOTE: only exactly 1 removes Z; the window stores 2 for an indeterminate
  // check box.
  if (settings.RemoveZ == 1) view.BlankWord(z, kWordSetZ);
}

// Writes what is left of the line, trimmed, unless it moves nothing on a
// laser: a bare motion word, or a plunge that kept only its feed ("G1 F500.0"
// once its Z is gone). `maybe_g1` says whether "G1" may be in it.
void WriteRest(std::string& line, const LineView& view, bool maybe_g1, RunState& state,
               TextWriter& output) {
  Trim(line);
  // NOTE: "G1 F" needs an F, and the only F that can appear is the appended
  // one, which needs one to start with; no rule deletes an X or a Y.
  if (DroppedAtEnd(line, maybe_g1, view.Saw(kF) && !view.Saw(kX) && !view.Saw(kY))) return;
  CloseOpenArming(line, state, output);
  output.WriteLine(line);
  Bump(state.BlockCount);
}

}  // namespace

void RewriteLine(std::string& line, const ConversionSettings& settings, RunState& state,
                 TextWriter& output) {
  LineView view(line);
  bool maybe_g1 = view.Saw(kG);
  if (view.Saw(kParen)) {
    NoteUnitsBeforeComment(view, state);
  } else {
    RemoveSpindleOn(view);
    // NOTE: the rules up to the Y rule only read the line: its G words and
    // the places of X and Y hold for all of them.
    const GWords g = view.GWordsOfLine();
    maybe_g1 = g.g1;
    ArmBeforeFirstRapid(g, settings, state, output);
    WritePreambleBeforeFirstCut(g, settings, state, output);
    if (g.units) state.UnitsSeen = true;
    TrackX(view, g, settings, state, output);
    TrackY(view, g, state);
    RemoveToolAndSpeed(view, settings);
    ReplaceFeed(view, settings, state);
    ForceDwell(settings, state, output);
    FollowZ(view, settings, state, output);
  }
  WriteRest(line, view, maybe_g1, state, output);
}

}  // namespace tolvane
