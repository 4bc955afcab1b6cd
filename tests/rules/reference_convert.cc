/*
 * Converts G-code the plain way: each line is split out by hand, then taken through every rule by
 * substring search on the line as it stands at that step. ReferenceConvert cuts the input at
 * Ctrl-Z and splits it at runs of CR and LF. It hands every line but the last to Rewrite, then
 * writes the last line with the M5 trailer and turns each LF into CR LF. Rewrite and its helpers
 * share one RunState and one Output. The Output carries the open arming flag, so a later write can
 * end a block that Arm left unfinished.
 */
#include "tests/rules/reference_convert.h"

#include <cstdint>
#include <cstdlib>

#include "engine/text/text_io.h"

namespace tolvane::testing {
namespace {

constexpr auto npos = std::string::npos;

bool Contains(const std::string& line, const char* word) { return line.find(word) != npos; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the number at the start of `text` as "%f" does: white space, sign,
// digits with a point, exponent; no hex, inf or nan. The subject is handed
// to strtof (the tests run in the C locale).
bool ReadFloat(const std::string& text, float* value) {
  // Only the span from the sign to the last accepted character reaches strtof, so "1e+" is read as
  // "1" and its dangling exponent is never parsed.
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  const std::size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < n && IsDigit(text[i]); ++i) ++digits;
  if (i < n && text[i] == '.') {
    for (++i; i < n && IsDigit(text[i]); ++i) ++digits;
  }
  // A sign or point with no digit on either side, as in "-." or ".e5", is no number, and `value`
  // is left untouched.
  if (digits == 0) return false;
  // The exponent counts only when a digit follows its optional sign; otherwise `i` stays on the
  // 'e'.
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  *value = std::strtof(text.substr(start, i - start).c_str(), nullptr);
  return true;
}

// The word's letter (when it stands at `position`), then blanks and tabs,
// then one plus sign, then every character of `set`.
void Strip(std::string& line, std::size_t position, const std::string& set) {
  // The first two characters of `set` are the word's letter in both cases, so the letter is
  // skipped only when it stands at `position`. For example, "S \t+1000M3" at 0 with the S set
  // loses "S \t+1000" and keeps "M3".
  if (position >= line.size()) return;
  std::size_t end = position;
  if (set.substr(0, 2).find(line[end]) != npos) ++end;
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  if (end < line.size() && line[end] == '+') ++end;
  while (end < line.size() && set.find(line[end]) != npos) ++end;
  line.erase(position, end - position);
}

// Adds through uint32_t, so INT32_MAX wraps to INT32_MIN with no signed overflow.
void Bump(int32_t& counter) { counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }

// The output, with the open arming block: "S0 " written without its mode
// text is continued by the next text, unless that text's first block holds an
// S word outside a comment.
struct Output {
  std::string& text;
  bool& open;

  // Any write closes the open block. A newline comes first only when an S appears before the first
  // '\n' or ';' outside parentheses, so "S0 " never joins a second S word.
  void Write(const std::string& more) {
    if (open) {
      open = false;
      bool comment = false;
      for (char c : more) {
        if (c == '\n' || c == ';') break;
        if (c == '(') comment = true;
        if (c == ')') comment = false;
        if (!comment && (c == 'S' || c == 's')) {
          text += "\n";
          break;
        }
      }
    }
    text += more;
  }
};

// LaserOn 3 prints LaserFO as int32_t, so 4294967295 prints "-1". Any value outside 0 to 3 gives
// an empty text, and callers then write a bare "S".
std::string Power(const ConversionSettings& s) {
  switch (s.LaserOn) {
    case 0:
      return "255";
    case 1:
      return "500";
    case 2:
      return "1000";
    case 3:
      return std::to_string(static_cast<int32_t>(s.LaserFO));
    default:
      return "";
  }
}

// With Divide10 set, the rate is in tenths: 305 prints "30.5" and 30 prints "3.0".
std::string Feed(const ConversionSettings& s) {
  if (!s.Divide10) return std::to_string(s.FeedRate);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(s.FeedRate) / 10.0);
  return buf;
}

// In LaserMd 0 the G4 is wrapped in G0 and G1 lines. Writing the dwell restarts the block count,
// so the next one is due LineCount blocks later.
void Dwell(const ConversionSettings& s, RunState& state, Output& out) {
  if (s.LaserMd == 0) out.Write("G0\n");
  out.Write("G4 P" + std::to_string(static_cast<int32_t>(s.Seconds)) + ".\n");
  if (s.LaserMd == 0) out.Write("G1\n");
  Bump(state.PauseCount);
  state.BlockCount = 0;
}

bool Due(const ConversionSettings& s, const RunState& state) {
  // The comparison is unsigned, so a LineCount of 0 makes every check due.
  return static_cast<uint32_t>(state.BlockCount) >= s.LineCount;
}

void Arm(const ConversionSettings& s, RunState& state, Output& out) {
  out.Write("S0 ");
  state.FirstG0Pending = false;
  // Once M3 or M4 is in the file, "S0 " is left open for the next write to complete.
  if (state.ModeWritten) {
    out.open = true;
  } else {
    out.Write(s.LaserMd == 0 ? "M3\n" : "M4\n");
    state.ModeWritten = true;
  }
}

void Axis(const std::string& line, std::size_t at, RunState& state, float& low, float& high) {
  // When no number follows the letter, Coordinate keeps its last value, so "XA" repeats the
  // previous X or Y.
  ReadFloat(line.substr(at + 1), &state.Coordinate);
  if (Contains(line, "G1")) state.CuttingMove = true;
  // The "G0" search also matches G00 and G01, so those lines end the cutting move. Only lines
  // holding no "G0" widen the bounds.
  if (Contains(line, "G0")) {
    state.CuttingMove = false;
  } else if (state.CuttingMove) {
    if (state.Coordinate < low) low = state.Coordinate;
    if (state.Coordinate > high) high = state.Coordinate;
  }
}

void Rewrite(std::string& line, const ConversionSettings& s, RunState& state, Output& out) {
  const std::string mode_word = s.LaserMd == 0 ? " M3" : " M4";
  // A line holding '(' takes no rule but the units check on its words before the parenthesis, and
  // is then trimmed and written.
  if (Contains(line, "(")) {
    std::string words = line.substr(0, line.find('('));
    if (!state.UnitsSeen && (Contains(words, "G20") || Contains(words, "G21"))) {
      state.UnitsSeen = true;
    }
  } else {
    if (std::size_t at = line.find("M3"); at != npos) Strip(line, at, "mM0123456789.-");
    if (std::size_t at = line.find("M4"); at != npos) Strip(line, at, "mM0123456789.-");
    if (Contains(line, "G0") && state.FirstG0Pending) Arm(s, state, out);
    if (!Contains(line, "G17") && Contains(line, "G1") && state.PreamblePending) {
      // A cut before any rapid move arms first, so the preamble's power never comes before S0 and
      // the mode word.
      if (state.FirstG0Pending) Arm(s, state, out);
      std::string power = Power(s);
      out.Write("G0 F" + Feed(s) + " S" + (power.empty() ? "" : power + "\n"));
      state.PreamblePending = false;
    }
    if (!state.UnitsSeen && (Contains(line, "G20") || Contains(line, "G21"))) {
      state.UnitsSeen = true;
    }
    if (std::size_t at = line.find('X'); at != npos) {
      Axis(line, at, state, state.MinX, state.MaxX);
      // The first X in a file without G20 or G21 gets the units from Metric (0 gives G20, any
      // other value G21) followed by M8.
      if (!state.UnitsSeen) {
        out.Write(s.Metric == 0 ? "G20\n" : "G21\n");
        out.Write("M8\n");
        Bump(state.BlockCount);
        state.UnitsSeen = true;
      }
    }
    if (std::size_t at = line.find('Y'); at != npos) Axis(line, at, state, state.MinY, state.MaxY);
    if (std::size_t at = line.find('T'); at != npos) Strip(line, at, "tT0123456789.-");
    if (std::size_t at = line.find('S'); at != npos) Strip(line, at, "sS0123456789.-");
    if (s.RemoveM8) {
      if (std::size_t at = line.find('M'); at != npos) Strip(line, at, "mM0123456789.-");
    }
    if (s.ReplaceF) {
      if (std::size_t at = line.find('F'); at != npos) {
        Strip(line, at, "fF0123456789.-");
        if (state.FirstFeedPending) {
          line += 'F';
          line += Feed(s);
          state.FirstFeedPending = false;
        }
      }
    }
    // The forced dwell goes before the line itself; it applies only when InsertG4 and ForceG4 are
    // both set.
    if (s.InsertG4 && Due(s, state) && s.ForceG4) Dwell(s, state, out);
    if (std::size_t at = line.find('Z'); at != npos) {
      float height = 0;
      if (ReadFloat(line.substr(at + 1), &height)) {
        // A Z above 0 turns the laser off and a Z at or below 0 turns it on again. Both blocks are
        // written only with Wrap set, and the mode word goes with whichever block comes first.
        if (state.LaserLit && height > 0) {
          state.LaserLit = false;
          if (s.Wrap) {
            out.Write("S0");
            if (!state.ModeWritten) {
              out.Write(mode_word);
              state.ModeWritten = true;
            }
            out.Write("\n");
            Bump(state.BlockCount);
            if (s.InsertG4 && Due(s, state)) Dwell(s, state, out);
          }
        }
        if (!state.LaserLit && height <= 0 && s.Wrap) {
          state.LaserLit = true;
          std::string power = Power(s);
          out.Write(power.empty() ? "" : "S" + power);
          if (!state.ModeWritten) {
            out.Write(mode_word);
            state.ModeWritten = true;
          }
          out.Write("\n");
          Bump(state.BlockCount);
        }
      }
      if (s.RemoveZ == 1) {
        // The Z becomes a blank, so the strip starts after it and keeps words that touched the Z
        // apart.
        line[at] = ' ';
        Strip(line, at + 1, "zZ0123456789.-");
      }
    }
  }
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end && IsSpace(line[begin])) ++begin;
  while (end > begin && IsSpace(line[end - 1])) --end;
  line = line.substr(begin, end - begin);
  // Lines left empty, lone "G0" or "G1", or a "G1 F" feed with no X or Y are dropped, and they add
  // no block.
  if (line.empty() || line == "G0" || line == "G1") return;
  if (Contains(line, "G1 F") && !Contains(line, "X") && !Contains(line, "Y")) return;
  out.Write(line + "\n");
  Bump(state.BlockCount);
}

}  // namespace

void ReferenceRewriteLine(std::string& line, const ConversionSettings& settings, RunState& state,
                          std::string& output) {
  // The open arming flag lives in the state, so a block left open by one call is ended by the
  // next.
  Output out{output, state.ArmingOpen};
  Rewrite(line, settings, state, out);
}

ReferenceResult ReferenceConvert(const std::string& input, const ConversionSettings& settings) {
  ReferenceResult result;
  std::string text = input.substr(0, input.find('\x1a'));
  std::string output;
  Output out{output, result.state.ArmingOpen};
  std::size_t pos = 0;
  std::string line;
  for (;;) {
    std::size_t eol = text.find_first_of("\r\n", pos);
    line = text.substr(pos, eol == npos ? npos : eol - pos);
    // A line over the limit stops the conversion and returns no output.
    if (line.size() > LineReader::kMaxLineLength) {
      result.too_long = true;
      return result;
    }
    pos = eol == npos ? text.size() : text.find_first_not_of("\r\n", eol);
    // Leaving the loop here keeps the final line out of Rewrite for the trailer below. With
    // "G21\n%\n", the line "%" is written as "%\nM5\n".
    if (pos == npos || pos == text.size()) break;  // the end met: the last line
    // An empty line can only come from line ends at the very start of the text.
    if (!line.empty()) Rewrite(line, settings, result.state, out);
  }
  if (Contains(line, "M30")) {
    // With RemoveM8 set, M9 is left out of the trailer.
    out.Write(settings.RemoveM8 ? "M5\n" : "M5\nM9\n");
    out.Write(line + "\n");
  } else {
    out.Write(line + "\nM5\n");
  }
  for (char c : output) {
    if (c == '\n') result.output += '\r';
    result.output += c;
  }
  return result;
}

std::string LinesAsRead(std::string_view file) {
  auto line_end = [](char c) { return c == '\r' || c == '\n'; };
  file = file.substr(0, file.find('\x1a'));
  std::string lines;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (!line_end(file[i])) {
      lines += file[i];
    } else if (i == 0 || !line_end(file[i - 1])) {
      lines += '\n';
    }
  }
  if (lines.empty() || lines.back() != '\n') lines += '\n';
  return lines;
}

}  // namespace tolvane::testing
