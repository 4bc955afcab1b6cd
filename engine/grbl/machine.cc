// The line protocol around the G-code: the characters GRBL acts on as they
// arrive, how it gathers a line, its "$" commands, and what it is doing
// between lines.
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/ascii.h"
#include "engine/grbl/block.h"
#include "engine/grbl/grbl.h"
#include "engine/grbl/line_read.h"
#include "engine/grbl/number.h"
#include "engine/grbl/realtime.h"

namespace tolvane::grbl {
namespace {

// GRBL holds a line of at most this many characters once blanks and
// comments are taken out; a longer one is refused whole.
constexpr std::size_t kLineCapacity = 79;

constexpr int kBadNumber = 2, kBadStatement = 3, kNegative = 4, kHomingDisabled = 5,
              kShortPulse = 6, kNotIdle = 8, kLocked = 9, kSoftLimitsNeedHoming = 10,
              kOverflow = 11;
constexpr int kAlarmResetWhileMoving = 3;

// What GRBL does with a byte as it gathers a line. The real-time kinds come
// last: they act wherever the byte is, even in a comment.
enum class ByteKind : uint8_t {
  kKept,             // stored, lower case as upper
  kSkipped,          // blanks, control characters and '/' never reach the line
  kOpenParenthesis,  // a comment to ')' or the line's end
  kSemicolon,        // a comment to the line's end
  kReset,            // Ctrl-X
  kCycleStart,       // '~', and '?' (a status report), which starts a cycle too
  kFeedHold,         // '!'
  kHigh,             // above 0x7F: extended real-time commands, or dropped
};

constexpr std::array<ByteKind, 256> MakeByteKinds() {
  std::array<ByteKind, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    ByteKind& kind = kinds[c];
    kind = c <= ' ' || c == '/'   ? ByteKind::kSkipped
           : c == '('             ? ByteKind::kOpenParenthesis
           : c == ';'             ? ByteKind::kSemicolon
           : c == 0x18            ? ByteKind::kReset
           : c == '~' || c == '?' ? ByteKind::kCycleStart
           : c == '!'             ? ByteKind::kFeedHold
           : c >= 0x80            ? ByteKind::kHigh
                                  : ByteKind::kKept;
  }
  kinds[0x18] = ByteKind::kReset;
  return kinds;
}
constexpr std::array<ByteKind, 256> kByteKinds = MakeByteKinds();

bool Moving(Activity a) {
  return a == Activity::kRun || a == Activity::kHold || a == Activity::kJog;
}

// Runs one line of G-code as GRBL runs a job's lines.
int RunGcode(std::string_view line, MachineState& s, GrblAnswer& answer);

// What a reset does: moves stop (and an alarm is raised when any were being
// made), the modes go back to their defaults, the position back to where
// the machine is, and the startup lines run.
void Reset(MachineState& s, GrblAnswer& answer) {
  if (Moving(s.activity)) {
    answer.alarm = kAlarmResetWhileMoving;
    s.activity = Activity::kAlarm;
  } else if (s.activity == Activity::kSleep) {
    // NOTE: waking from sleep leaves GRBL in an alarm, without a message.
    s.activity = Activity::kAlarm;
  } else if (s.activity != Activity::kAlarm) {
    s.activity = Activity::kIdle;
  }
  s.queued = 0;
  s.reset_pending = false;
  s.modes = Modes{};
  s.feed = 0.0f;
  s.speed = 0.0f;
  std::memset(s.g92, 0, sizeof s.g92);
  s.tool_offset = 0.0f;
  std::memcpy(s.work_origin, s.work_offsets[0], sizeof s.work_origin);
  // NOTE: the position comes back from the machine's, in steps. The model
  // makes no move itself, so that is always zero: what GRBL's answers were
  // recorded from shows that its moves never ran either.
  for (int a = 0; a < kAxes; ++a) {
    s.position[a] = 0.0f / s.settings.steps_per_mm[a];
    s.planned[a] = 0;
  }
  if (s.activity == Activity::kAlarm) return;
  for (const std::string& line : s.startup) {
    if (line.empty()) continue;
    GrblAnswer ignored;
    RunGcode(line, s, ignored);
  }
}

// A position in steps as the machine GRBL's answers were recorded on rounds
// it: to the nearest 64-bit integer, one out of range (or not a number)
// becoming INT64_MIN, then cut to 32 bits.
int32_t Steps(float mm, float steps_per_mm) {
  const auto steps = static_cast<double>(mm * steps_per_mm);
  if (!(steps > -9.2e18 && steps < 9.2e18)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(std::llround(steps) & 0xffffffff));
}

// True when `move` changes the planned steps, which it then updates.
bool Plan(MachineState& s, const GrblMove& move) {
  bool moves = false;
  for (int a = 0; a < kAxes; ++a) {
    const int32_t steps = Steps(move.to[a], s.settings.steps_per_mm[a]);
    moves |= steps != s.planned[a];
    s.planned[a] = steps;
  }
  return moves;
}

// Moves given while GRBL is not checking wait for a cycle to start.
void Queue(MachineState& s, const GrblMove& move) {
  if (move.kind != GrblMove::kNone && Plan(s, move)) ++s.queued;
}

void StartCycle(MachineState& s) {
  if (s.queued > 0 && s.activity == Activity::kIdle) s.activity = Activity::kRun;
  if (s.activity == Activity::kHold) s.activity = Activity::kRun;
  s.queued = 0;
}

int RunGcode(std::string_view line, MachineState& s, GrblAnswer& answer) {
  Block block;
  int error = ReadBlock(line, block);
  if (error == 0) error = RunBlock(block, s, answer);
  if (error == 0 && s.activity != Activity::kCheck) Queue(s, answer.move);
  return error;
}

int Jog(std::string_view line, MachineState& s, GrblAnswer& answer) {
  if (s.activity != Activity::kIdle && s.activity != Activity::kJog) return kNotIdle;
  Block block;
  block.jog = true;
  int error = ReadBlock(line, block);
  if (error != 0) return error;
  // NOTE: a jog's units, distance mode and feed hold for the jog alone.
  MachineState trial = s;
  trial.feed = 0.0f;
  trial.modes.motion = Motion::kLine;
  error = RunBlock(block, trial, answer);
  if (error != 0) return error;
  if (answer.move.kind != GrblMove::kNone)
    std::memcpy(s.position, trial.position, sizeof s.position);
  // NOTE: a jog sets off the moves already queued with it.
  const bool moves = answer.move.kind != GrblMove::kNone && Plan(s, answer.move);
  if (moves || s.queued > 0) s.activity = Activity::kJog;
  s.queued = 0;
  answer.move = {};
  return 0;
}

// The settings GRBL has, by number.
constexpr int kSettingNumbers[] = {0,   1,   2,   3,   4,   5,   6,   10,  11,  12, 13,  20,
                                   21,  22,  23,  24,  25,  26,  27,  30,  31,  32, 100, 101,
                                   102, 110, 111, 112, 120, 121, 122, 130, 131, 132};

bool KnownSetting(int number) {
  for (int n : kSettingNumbers) {
    if (n == number) return true;
  }
  return false;
}

// "$n=value".
int Setting(std::string_view text, MachineState& s) {
  std::size_t at = 0;
  NumberParts parts;
  if (!ReadNumberParts(text, at, parts)) return kBadNumber;
  const float number = NumberValue(parts);
  if (at >= text.size() || text[at] != '=') return kBadStatement;
  ++at;
  if (!ReadNumberParts(text, at, parts)) return kBadNumber;
  if (at != text.size()) return kBadStatement;
  const float value = NumberValue(parts);
  if (value < 0.0f) return kNegative;
  // NOTE: the setting's number is taken whole, its fraction dropped.
  const int id = Truncated(number);
  if (!KnownSetting(id)) return kBadStatement;
  switch (id) {
    case 100:
    case 101:
    case 102:
      s.settings.steps_per_mm[id - 100] = value;
      return 0;
    case 22:
      s.settings.homing = value != 0.0f;
      return 0;
    case 20:
      return value != 0.0f && !s.settings.homing ? kSoftLimitsNeedHoming : 0;
    case 32:
      s.settings.laser = value != 0.0f;
      return 0;
    case 0:
      return value < 3.0f ? kShortPulse : 0;
    default:
      return 0;
  }
}

// "$N", "$Nn=line": a startup line is run when it is stored, and stored only
// when GRBL takes it.
int StartupLine(std::string_view text, MachineState& s, GrblAnswer& answer) {
  if (text.empty()) return 0;
  std::size_t at = 0;
  NumberParts parts;
  if (!ReadNumberParts(text, at, parts)) return kBadNumber;
  const int index = LowByte(NumberValue(parts));
  if (at >= text.size() || text[at] != '=') return kBadStatement;
  // NOTE: a startup line is stored only while idle or checking.
  if (s.activity == Activity::kAlarm) return kNotIdle;
  const std::string line(text.substr(at + 1));
  const int error = RunGcode(line, s, answer);
  if (error == 0 && index < 2) s.startup[index] = line;
  return error;
}

// What GRBL may be doing for each kind of "$" command.
bool MayReport(const MachineState& s) {
  return s.activity != Activity::kRun && s.activity != Activity::kHold;
}
bool MayChange(const MachineState& s) {
  return s.activity == Activity::kIdle || s.activity == Activity::kAlarm ||
         s.activity == Activity::kCheck;
}

int System(std::string_view line, MachineState& s, GrblAnswer& answer) {
  answer.system = true;
  const std::string_view rest = line.substr(1);
  if (rest.empty()) return 0;
  const char first = rest[0];
  if (first == 'J') {
    if (s.activity != Activity::kIdle && s.activity != Activity::kJog) return kNotIdle;
    if (rest.size() < 2 || rest[1] != '=') return kBadStatement;
    return Jog(rest.substr(2), s, answer);
  }
  if (first == '$' || first == 'G' || first == 'C' || first == 'X') {
    if (rest.size() != 1) return kBadStatement;
    switch (first) {
      case '$':
        return MayReport(s) ? 0 : kNotIdle;
      case 'G':
        return 0;
      case 'C':
        if (s.activity == Activity::kCheck) {
          // NOTE: leaving check mode resets GRBL.
          s.activity = Activity::kIdle;
          s.reset_pending = true;
          return 0;
        }
        if (s.activity != Activity::kIdle) return kNotIdle;
        s.activity = Activity::kCheck;
        return 0;
      default:
        if (s.activity == Activity::kAlarm) s.activity = Activity::kIdle;
        return 0;
    }
  }
  if (!MayChange(s)) return kNotIdle;
  switch (first) {
    case '#':
      return rest.size() == 1 ? 0 : kBadStatement;
    case 'H':
      return s.settings.homing ? 0 : kHomingDisabled;
    case 'S':
      if (rest != "SLP") return kBadStatement;
      s.activity = Activity::kSleep;
      return 0;
    case 'I':
      return rest.size() == 1 || rest[1] == '=' ? 0 : kBadStatement;
    case 'R': {
      if (rest.substr(0, 4) != "RST=" || rest.size() != 5) return kBadStatement;
      const char what = rest[4];
      if (what != '$' && what != '#' && what != '*') return kBadStatement;
      if (what != '#') s.settings = Settings{};
      if (what != '$') {
        std::memset(s.work_offsets, 0, sizeof s.work_offsets);
        std::memset(s.g28, 0, sizeof s.g28);
        std::memset(s.g30, 0, sizeof s.g30);
      }
      if (what == '*') s.startup[0].clear(), s.startup[1].clear();
      // NOTE: restoring resets GRBL.
      s.reset_pending = true;
      return 0;
    }
    case 'N':
      return StartupLine(rest.substr(1), s, answer);
    default:
      return Setting(rest, s);
  }
}

}  // namespace

bool ReadLine(std::string_view line, LineRead& read) {
  char kept[kLineCapacity];
  std::size_t size = 0;
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p != end) {
    const char ch = *p++;
    const ByteKind kind = kByteKinds[static_cast<unsigned char>(ch)];
    if (kind == ByteKind::kKept) [[likely]] {
      if (size == kLineCapacity) return false;
      kept[size++] = AsciiUpper(ch);
      continue;
    }
    if (kind == ByteKind::kSkipped) continue;
    if (kind >= ByteKind::kReset) return false;
    // A comment, to ")" or to the line's end: real-time bytes in it still act.
    const bool to_line_end = kind == ByteKind::kSemicolon;
    for (; p != end; ++p) {
      if (kByteKinds[static_cast<unsigned char>(*p)] >= ByteKind::kReset) return false;
      if (!to_line_end && *p == ')') {
        ++p;
        break;
      }
    }
  }
  if (size == 0 || kept[0] == '$') return false;
  read.text = line;
  read.used = false;
  read.block = Block{};
  read.error = ReadBlock(std::string_view(kept, size), read.block);
  return true;
}

}  // namespace tolvane::grbl

namespace tolvane {

using grbl::Activity;

Grbl::Grbl() = default;

GrblAnswer Grbl::Send(std::string_view line) {
  GrblAnswer answer;
  grbl::MachineState& s = state_;
  if (s.reset_pending) {
    grbl::Reset(s, answer);
    // NOTE: the line that arrives while GRBL resets itself is lost; only a
    // "$C" that turns check mode back on was seen to come through.
    if (line != "$C" && line.find('\x18') == std::string_view::npos) {
      answer.answered = false;
      return answer;
    }
  }
  char kept[grbl::kLineCapacity];
  std::size_t size = 0;
  bool overflow = false;
  enum { kNoComment, kParenthesis, kToLineEnd } comment = kNoComment;
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    const grbl::ByteKind kind = grbl::kByteKinds[c];
    if (kind == grbl::ByteKind::kKept && comment == kNoComment && size < grbl::kLineCapacity)
        [[likely]] {
      kept[size++] = AsciiUpper(static_cast<char>(c));
      continue;
    }
    if (kind >= grbl::ByteKind::kReset) {
      // Real-time characters act as they arrive, even in a comment, and
      // never reach the line.
      if (kind != grbl::ByteKind::kHigh || !GrblRealtimeCommand(c).empty()) answer.realtime = true;
      switch (kind) {
        case grbl::ByteKind::kReset:
          grbl::Reset(s, answer);
          size = 0;
          overflow = false;
          comment = kNoComment;
          break;
        case grbl::ByteKind::kCycleStart:
          grbl::StartCycle(s);
          break;
        case grbl::ByteKind::kFeedHold:
          answer.feed_hold = true;
          if (s.activity == Activity::kRun) s.activity = Activity::kHold;
          break;
        default:  // bytes above 0x7F: extended real-time commands, or nothing
          if (c == 0x85 && s.activity == Activity::kJog) s.activity = Activity::kIdle;
          break;
      }
      continue;
    }
    if (comment != kNoComment) {
      if (comment == kParenthesis && c == ')') comment = kNoComment;
      continue;
    }
    switch (kind) {
      case grbl::ByteKind::kSkipped:
        continue;
      case grbl::ByteKind::kOpenParenthesis:
        comment = kParenthesis;
        continue;
      case grbl::ByteKind::kSemicolon:
        comment = kToLineEnd;
        continue;
      default:
        break;
    }
    if (size >= grbl::kLineCapacity) {
      overflow = true;
      continue;
    }
    kept[size++] = AsciiUpper(static_cast<char>(c));
  }
  const std::string_view text(kept, size);
  if (overflow) {
    answer.error = grbl::kOverflow;
  } else if (text.empty()) {
  } else if (text[0] == '$') {
    answer.error = grbl::System(text, s, answer);
  } else if (s.activity == Activity::kAlarm || s.activity == Activity::kJog) {
    answer.error = grbl::kLocked;
  } else {
    answer.error = grbl::RunGcode(text, s, answer);
  }
  if (answer.error != 0) answer.move = {}, answer.burns = false;
  return answer;
}

GrblAnswer Grbl::Send(std::string_view line, grbl::LineRead& read) {
  grbl::MachineState& s = state_;
  // NOTE: a reading is nearly always handed over with the very text it was
  // read from, which needs no comparing.
  const bool same =
      (read.text.data() == line.data() && read.text.size() == line.size()) || read.text == line;
  if (read.used || s.reset_pending || !same) return Send(line);
  read.used = true;
  GrblAnswer answer;
  if (s.activity == Activity::kAlarm || s.activity == Activity::kJog) {
    answer.error = grbl::kLocked;
  } else {
    answer.error = read.error;
    if (answer.error == 0) answer.error = grbl::RunBlock(read.block, s, answer);
    if (answer.error == 0 && s.activity != Activity::kCheck) grbl::Queue(s, answer.move);
  }
  if (answer.error != 0) answer.move = {}, answer.burns = false;
  return answer;
}

GrblSteadyView Grbl::Steady() const {
  const grbl::MachineState& s = state_;
  GrblSteadyView view;
  const grbl::Modes& m = s.modes;
  // NOTE: only with no X or Y offset is the machine's position the file's.
  const bool no_offsets =
      s.work_origin[0] == 0.0f && s.work_origin[1] == 0.0f && s.g92[0] == 0.0f && s.g92[1] == 0.0f;
  view.steady = s.activity == Activity::kCheck && m.plane == 0 && !m.incremental &&
                !m.inverse_time && static_cast<int>(m.motion) <= 3 && !s.reset_pending &&
                no_offsets;
  view.motion = static_cast<int>(m.motion);
  view.inches = m.inches;
  view.position[0] = s.position[0];
  view.position[1] = s.position[1];
  view.burns = s.settings.laser && m.spindle != 5 && s.speed > 0.0f;
  view.has_feed = s.feed > 0.0f;
  return view;
}

float Grbl::CoordinateReading(int axis, const Decimal& number) const {
  const grbl::MachineState& s = state_;
  return grbl::InMachine(s, s.work_origin, axis, grbl::InMm(s.modes, grbl::NumberValue(number)));
}

float Grbl::OffsetReading(const Decimal& number) const {
  return grbl::InMm(state_.modes, grbl::NumberValue(number));
}

void Grbl::TakeSteadyLines(int motion, const Decimal* x, const Decimal* y, const Decimal* feed) {
  grbl::MachineState& s = state_;
  s.modes.motion = static_cast<grbl::Motion>(motion);
  if (x) s.position[0] = CoordinateReading(0, *x);
  if (y) s.position[1] = CoordinateReading(1, *y);
  if (feed) s.feed = OffsetReading(*feed);
}

std::string_view GrblErrorText(int number) {
  switch (number) {
    case 1:
      return "not a G-code word";
    case 2:
      return "a letter without a number";
    case 3:
      return "not a \"$\" command GRBL knows";
    case 4:
      return "a value that may not be negative";
    case 5:
      return "homing is not enabled";
    case 6:
      return "a step pulse under 3 microseconds";
    case 8:
      return "GRBL is not idle";
    case 9:
      return "G-code is locked out in an alarm or while jogging";
    case 10:
      return "soft limits need homing enabled";
    case 11:
      return "longer than GRBL's 80-byte line buffer";
    case 15:
      return "a jog beyond the machine's travel";
    case 16:
      return "a jog with a command it may not hold";
    case 20:
      return "unsupported word or command";
    case 21:
      return "two commands of one modal group";
    case 22:
      return "no feed rate";
    case 23:
      return "a command number that must be whole";
    case 24:
      return "two commands that both use the axis words";
    case 25:
      return "a word repeated in the block";
    case 26:
      return "a command without the axis words it needs";
    case 27:
      return "a line number out of range";
    case 28:
      return "a command without a value it needs";
    case 29:
      return "a work coordinate system GRBL does not have";
    case 30:
      return "G53 with a motion other than G0 or G1";
    case 31:
      return "axis words no command uses";
    case 32:
      return "an arc with no axis word in its plane";
    case 33:
      return "an arc whose end is not on its circle";
    case 34:
      return "an arc radius that does not reach the end";
    case 35:
      return "an arc with no centre offset in its plane";
    case 36:
      return "words no command uses";
    case 37:
      return "a tool length offset not on Z";
    case 38:
      return "a tool number over 255";
    default:
      return "an error GRBL reports";
  }
}

}  // namespace tolvane
