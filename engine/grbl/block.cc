#include "engine/grbl/block.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/grbl/number.h"

namespace tolvane::grbl {
namespace {

// ---------------------------------------------------------------------------
// The commands GRBL knows.

// A fraction of kAnyFraction: the command takes any fraction and ignores it.
constexpr int16_t kAnyFraction = -1;

struct CommandEntry {
  char letter;
  uint8_t code;
  int16_t hundredths;  // the fraction written after the code, in hundredths
  Group group;
  Command command;
};

constexpr CommandEntry kCommands[] = {
    {'G', 0, 0, Group::kMotion, Command::kRapid},
    {'G', 1, 0, Group::kMotion, Command::kLine},
    {'G', 2, 0, Group::kMotion, Command::kCw},
    {'G', 3, 0, Group::kMotion, Command::kCcw},
    {'G', 38, 20, Group::kMotion, Command::kProbe},
    {'G', 38, 30, Group::kMotion, Command::kProbe},
    {'G', 38, 40, Group::kMotion, Command::kProbe},
    {'G', 38, 50, Group::kMotion, Command::kProbe},
    {'G', 80, 0, Group::kMotion, Command::kCancelMotion},
    {'G', 4, 0, Group::kNonModal, Command::kDwell},
    {'G', 10, 0, Group::kNonModal, Command::kSetOffsets},
    {'G', 28, 0, Group::kNonModal, Command::kGoHome28},
    {'G', 28, 10, Group::kNonModal, Command::kSetHome28},
    {'G', 30, 0, Group::kNonModal, Command::kGoHome30},
    {'G', 30, 10, Group::kNonModal, Command::kSetHome30},
    {'G', 53, 0, Group::kNonModal, Command::kMachineCoords},
    {'G', 92, 0, Group::kNonModal, Command::kShiftOrigin},
    {'G', 92, 10, Group::kNonModal, Command::kClearShift},
    {'G', 17, 0, Group::kPlane, Command::kPlaneXY},
    {'G', 18, 0, Group::kPlane, Command::kPlaneZX},
    {'G', 19, 0, Group::kPlane, Command::kPlaneYZ},
    {'G', 90, 0, Group::kDistance, Command::kAbsolute},
    {'G', 91, 0, Group::kDistance, Command::kIncremental},
    {'G', 91, 10, Group::kArcDistance, Command::kArcIncremental},
    {'G', 93, 0, Group::kFeedMode, Command::kInverseTime},
    {'G', 94, 0, Group::kFeedMode, Command::kPerMinute},
    {'G', 20, 0, Group::kUnits, Command::kInches},
    {'G', 21, 0, Group::kUnits, Command::kMillimetres},
    {'G', 40, 0, Group::kCutter, Command::kCutterOff},
    {'G', 43, 10, Group::kToolOffset, Command::kToolOffsetSet},
    {'G', 49, kAnyFraction, Group::kToolOffset, Command::kToolOffsetClear},
    {'G', 54, 0, Group::kWork, Command::kWorkSystem},
    {'G', 55, 0, Group::kWork, Command::kWorkSystem},
    {'G', 56, 0, Group::kWork, Command::kWorkSystem},
    {'G', 57, 0, Group::kWork, Command::kWorkSystem},
    {'G', 58, 0, Group::kWork, Command::kWorkSystem},
    {'G', 59, 0, Group::kWork, Command::kWorkSystem},
    {'G', 61, 0, Group::kPath, Command::kExactPath},
    {'M', 0, 0, Group::kStop, Command::kPause},
    {'M', 1, 0, Group::kStop, Command::kOptionalPause},
    {'M', 2, 0, Group::kStop, Command::kEnd},
    {'M', 30, 0, Group::kStop, Command::kEndRewind},
    {'M', 3, 0, Group::kSpindle, Command::kSpindleCw},
    {'M', 4, 0, Group::kSpindle, Command::kSpindleCcw},
    {'M', 5, 0, Group::kSpindle, Command::kSpindleOff},
    {'M', 8, 0, Group::kCoolant, Command::kFlood},
    {'M', 9, 0, Group::kCoolant, Command::kCoolantOff},
};

// How a G code's family treats the fraction written after it.
enum class Fraction : uint8_t {
  kWhole,     // a fraction is a number that should have been whole
  kSubcodes,  // a fraction names another command of the family
  kIgnored,   // any fraction is dropped
};

// G code families that take the axis words whatever their fraction (each a
// motion or a tool length offset), before the fraction is looked at; G10,
// G28, G30 and G92 take them only when written whole.
constexpr uint8_t kAxisFamilies[] = {0, 1, 2, 3, 38, 43, 49};
constexpr uint8_t kWholeAxisFamilies[] = {10, 28, 30, 92};

template <std::size_t N>
constexpr bool In(const uint8_t (&codes)[N], uint8_t code) {
  for (uint8_t c : codes) {
    if (c == code) return true;
  }
  return false;
}

constexpr uint8_t kSubcodeFamilies[] = {28, 30, 38, 43, 61, 90, 91, 92};

// The families above by code, one bit each, so that a word looks its code up
// once.
enum : uint8_t { kTakesAxes = 1, kTakesAxesWhole = 2, kHasSubcodes = 4 };
constexpr std::array<uint8_t, 256> MakeFamilies() {
  std::array<uint8_t, 256> families{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    families[c] = static_cast<uint8_t>((In(kAxisFamilies, c) ? kTakesAxes : 0) |
                                       (In(kWholeAxisFamilies, c) ? kTakesAxesWhole : 0) |
                                       (In(kSubcodeFamilies, c) ? kHasSubcodes : 0));
  }
  return families;
}
constexpr std::array<uint8_t, 256> kFamilies = MakeFamilies();

Fraction FractionOf(char letter, uint8_t code) {
  if (letter != 'G') return Fraction::kWhole;
  if (code == 49) return Fraction::kIgnored;
  return (kFamilies[code] & kHasSubcodes) != 0 ? Fraction::kSubcodes : Fraction::kWhole;
}

// The letters GRBL reads a value for; any other letter is unsupported.
constexpr uint32_t kValueLetters = Bit('F') | Bit('I') | Bit('J') | Bit('K') | Bit('L') | Bit('N') |
                                   Bit('P') | Bit('R') | Bit('S') | Bit('T') | kAxisLetters;
// Values that may not be negative.
constexpr uint32_t kNeverNegative = Bit('F') | Bit('N') | Bit('P') | Bit('S') | Bit('T');
constexpr float kMaxTool = 255.0f;

// Where each code's entries start in kCommands (they lie together), by
// letter; -1 for a code GRBL does not have.
struct CommandIndex {
  std::array<int8_t, 256> g{}, m{};
};

constexpr CommandIndex MakeCommandIndex() {
  CommandIndex index;
  index.g.fill(-1);
  index.m.fill(-1);
  for (int e = static_cast<int>(std::size(kCommands)) - 1; e >= 0; --e) {
    auto& first = kCommands[e].letter == 'G' ? index.g : index.m;
    first[kCommands[e].code] = static_cast<int8_t>(e);
  }
  return index;
}
constexpr CommandIndex kCommandIndex = MakeCommandIndex();

// The first entry for a command word's code, or -1 when GRBL has no such code.
int FirstEntry(char letter, uint8_t code) {
  return (letter == 'G' ? kCommandIndex.g : kCommandIndex.m)[code];
}

// The table's entry for a command word, or null when its family has no such
// fraction.
const CommandEntry* FindCommand(int first, uint8_t code, uint16_t hundredths) {
  for (std::size_t e = static_cast<std::size_t>(first);
       e < std::size(kCommands) && kCommands[e].code == code &&
       kCommands[e].letter == kCommands[first].letter;
       ++e) {
    if (kCommands[e].hundredths == kAnyFraction || kCommands[e].hundredths == hundredths) {
      return &kCommands[e];
    }
  }
  return nullptr;
}

constexpr int kExpectedLetter = 1, kBadNumber = 2, kNegative = 4, kUnsupported = 20,
              kSameGroup = 21, kNoFeed = 22, kNotWhole = 23, kAxisConflict = 24, kRepeated = 25,
              kNoAxes = 26, kBadLineNumber = 27, kMissingValue = 28, kBadWorkSystem = 29,
              kMachineCoordsMotion = 30, kAxesUnused = 31, kNoAxesInPlane = 32, kBadTarget = 33,
              kBadRadius = 34, kNoOffsetsInPlane = 35, kUnusedWords = 36, kToolOffsetAxis = 37,
              kToolNumber = 38, kJogCommand = 16;

// Takes one command word into `block`.
int TakeCommand(char letter, float value, Block& block) {
  const uint8_t code = LowByte(value);
  // NOTE: most codes are written whole, and need no rounding.
  const float part = 100.0f * (value - static_cast<float>(code));
  const bool whole =
      std::fabs(part) < 1e9f && static_cast<float>(static_cast<int32_t>(part)) == part;
  uint16_t hundredths = LowHalf(whole ? part : std::round(part));
  // NOTE: an M code with any fraction is refused before GRBL looks the code up.
  if (letter == 'M' && hundredths != 0) return kNotWhole;
  const int first = FirstEntry(letter, code);
  if (first < 0) return kUnsupported;
  const uint8_t family = kFamilies[code];
  const bool takes_axes = letter == 'G' && ((family & kTakesAxes) != 0 ||
                                            ((family & kTakesAxesWhole) != 0 && hundredths == 0));
  if (takes_axes && block.axis_user != Command::kNone) return kAxisConflict;
  const Fraction fraction = FractionOf(letter, code);
  if (fraction == Fraction::kIgnored) hundredths = 0;
  const CommandEntry* entry =
      FindCommand(first, code, fraction == Fraction::kWhole ? 0 : hundredths);
  if (entry == nullptr) return kUnsupported;
  if (takes_axes) block.axis_user = entry->command;
  if (fraction == Fraction::kWhole && hundredths != 0) return kNotWhole;
  Command& slot = block.command[static_cast<int>(entry->group)];
  if (slot != Command::kNone) return kSameGroup;
  slot = entry->command;
  if (entry->command == Command::kWorkSystem) block.work = static_cast<uint8_t>(code - 54);
  return 0;
}

int TakeValue(char letter, float value, Block& block) {
  const uint32_t bit = Bit(letter);
  if ((kValueLetters & bit) == 0) return kUnsupported;
  if (letter == 'T' && value > kMaxTool) return kToolNumber;
  if (block.letters & bit) return kRepeated;
  if ((kNeverNegative & bit) && value < 0.0f) return kNegative;
  block.letters |= bit;
  block.Value(letter) = value;
  return 0;
}

// ReadNumberParts for the commonest numbers, at most eight digits in all,
// which GRBL keeps whole; any other is read by ReadNumberParts.
bool ReadPlainNumberParts(std::string_view text, std::size_t& at, NumberParts& parts) {
  const char* p = text.data() + at;
  const char* const end = text.data() + text.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  uint64_t kept = 0;
  const char* const first = p;
  while (p != end && static_cast<unsigned char>(*p - '0') <= 9) {
    kept = kept * 10 + static_cast<uint64_t>(*p++ - '0');
  }
  const auto whole = p - first;
  std::ptrdiff_t decimals = 0;
  if (p != end && *p == '.') {
    const char* const after = ++p;
    while (p != end && static_cast<unsigned char>(*p - '0') <= 9) {
      kept = kept * 10 + static_cast<uint64_t>(*p++ - '0');
    }
    decimals = p - after;
  }
  if (whole + decimals == 0 || whole + decimals > NumberParts::kKeptDigits) {
    return ReadNumberParts(text, at, parts);
  }
  parts.kept = static_cast<uint32_t>(kept);
  parts.power = -static_cast<int>(decimals);
  parts.negative = negative;
  at = static_cast<std::size_t>(p - text.data());
  return true;
}

}  // namespace

int ReadBlock(std::string_view line, Block& block) {
  std::size_t at = 0;
  while (at < line.size()) {
    const char letter = line[at++];
    if (letter < 'A' || letter > 'Z') return kExpectedLetter;
    NumberParts parts;
    if (!ReadPlainNumberParts(line, at, parts)) return kBadNumber;
    const float value = NumberValue(parts);
    const int error = letter == 'G' || letter == 'M' ? TakeCommand(letter, value, block)
                                                     : TakeValue(letter, value, block);
    if (error != 0) return error;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The rules a block is held to, in the order GRBL applies them: the first
// that fails gives the error.

namespace {

// What the rules work out from a block, for the later rules and for
// carrying the block out.
struct Plan {
  Block& block;
  const MachineState& state;
  Modes modes;                      // as the block leaves them
  Command motion = Command::kNone;  // the motion the axis words make, if any
  uint32_t used = 0;                // value words a rule took
  float target[kAxes] = {0, 0, 0};
  float center[2] = {0, 0};  // arcs, in the plane's two axes
  float feed = 0.0f;
  uint8_t axis0 = 0, axis1 = 1;     // the plane's axes
  float origin[kAxes] = {0, 0, 0};  // the work system's offsets for this block

  Command Of(Group group) const { return block.Of(group); }
  bool Has(char letter) const { return block.Has(letter); }
  float Value(char letter) const { return block.Value(letter); }
  uint32_t AxisWords() const { return block.letters & kAxisLetters; }
};

float Mm(const Plan& p, float value) { return InMm(p.modes, value); }

using Rule = int (*)(Plan&);

// A "$J=" line: units, distance mode and G53 only, with axis words and F.
int JogTakesOnlyMoves(Plan& p) {
  if (!p.block.jog) return 0;
  for (int g = 0; g < static_cast<int>(Group::kCount); ++g) {
    const Command c = p.block.command[g];
    if (c == Command::kNone) continue;
    if (g == static_cast<int>(Group::kUnits) || g == static_cast<int>(Group::kDistance)) continue;
    if (c == Command::kMachineCoords) continue;
    return kJogCommand;
  }
  return 0;
}

int LineNumberInRange(Plan& p) {
  if (!p.Has('N')) return 0;
  p.used |= Bit('N');
  return Truncated(p.Value('N')) > 10000000 ? kBadLineNumber : 0;
}

// Works out the modes the block leaves and the motion its axis words make.
int SettleModes(Plan& p) {
  Modes& m = p.modes;
  switch (p.Of(Group::kFeedMode)) {
    case Command::kInverseTime:
      m.inverse_time = true;
      break;
    case Command::kPerMinute:
      m.inverse_time = false;
      break;
    default:
      break;
  }
  switch (p.Of(Group::kUnits)) {
    case Command::kInches:
      m.inches = true;
      break;
    case Command::kMillimetres:
      m.inches = false;
      break;
    default:
      break;
  }
  switch (p.Of(Group::kDistance)) {
    case Command::kAbsolute:
      m.incremental = false;
      break;
    case Command::kIncremental:
      m.incremental = true;
      break;
    default:
      break;
  }
  switch (p.Of(Group::kPlane)) {
    case Command::kPlaneXY:
      m.plane = 0;
      break;
    case Command::kPlaneZX:
      m.plane = 1;
      break;
    case Command::kPlaneYZ:
      m.plane = 2;
      break;
    default:
      break;
  }
  static constexpr uint8_t kPlaneAxes[3][2] = {{0, 1}, {2, 0}, {1, 2}};
  p.axis0 = kPlaneAxes[m.plane][0];
  p.axis1 = kPlaneAxes[m.plane][1];
  // NOTE: a block that selects a work system other than the one in use
  // reads its offsets; selecting the one in use reads nothing, so that after
  // a program end G54 keeps the offsets of the system used before.
  std::memcpy(p.origin, p.state.work_origin, sizeof p.origin);
  if (p.Of(Group::kWork) == Command::kWorkSystem && p.block.work != m.work) {
    m.work = p.block.work;
    std::memcpy(p.origin, p.state.work_offsets[m.work], sizeof p.origin);
  }

  const Command named = p.Of(Group::kMotion);
  if (named != Command::kNone) {
    m.motion = named == Command::kRapid   ? Motion::kRapid
               : named == Command::kLine  ? Motion::kLine
               : named == Command::kCw    ? Motion::kCw
               : named == Command::kCcw   ? Motion::kCcw
               : named == Command::kProbe ? Motion::kProbe
                                          : Motion::kNone;
  }
  // NOTE: axis words with no command that takes them move in the modal motion.
  if (p.block.axis_user == Command::kNone && p.AxisWords() != 0) {
    static constexpr Command kOfMotion[] = {Command::kRapid, Command::kLine,  Command::kCw,
                                            Command::kCcw,   Command::kProbe, Command::kNone};
    p.block.axis_user = kOfMotion[static_cast<int>(m.motion)];
  }
  const Command user = p.block.axis_user;
  if (user == Command::kRapid || user == Command::kLine || user == Command::kCw ||
      user == Command::kCcw || user == Command::kProbe) {
    p.motion = user;
  }
  return 0;
}

// True for the motions that move at the feed rate.
bool FeedMotion(Command motion) {
  return motion == Command::kLine || motion == Command::kCw || motion == Command::kCcw ||
         motion == Command::kProbe;
}

int FeedRate(Plan& p) {
  if (p.Has('F')) p.used |= Bit('F');
  // NOTE: an inverse-time F holds for its own block; the feed per minute
  // holds from block to block, but not across a time in G93.
  if (p.modes.inverse_time) {
    p.feed = p.Has('F') ? p.Value('F') : 0.0f;
  } else if (p.Has('F')) {
    p.feed = Mm(p, p.Value('F'));
  } else {
    p.feed = p.state.modes.inverse_time ? 0.0f : p.state.feed;
  }
  // NOTE: an inverse-time motion without F is refused here, a motion with no
  // feed per minute only after the non-modal commands (see FeedForMotion).
  return FeedMotion(p.motion) && p.modes.inverse_time && !p.Has('F') ? kNoFeed : 0;
}

int FeedForMotion(Plan& p) { return FeedMotion(p.motion) && p.feed == 0.0f ? kNoFeed : 0; }

// Axis words that no command takes, and motions that need axis words.
int MotionHasAxes(Plan& p) {
  // NOTE: in G80 axis words are refused even when G10, G92 or G43.1 takes them.
  if (p.modes.motion == Motion::kNone && p.AxisWords() != 0) return kAxesUnused;
  if (p.motion == Command::kNone || p.AxisWords() != 0) return 0;
  // NOTE: G0 or G1 alone only sets the motion mode; an arc or a probe must
  // say where it goes.
  if (p.motion == Command::kRapid || p.motion == Command::kLine) {
    p.motion = Command::kNone;
    return 0;
  }
  return kNoAxes;
}

int SpindleAndTool(Plan& p) {
  if (p.block.jog) return 0;
  p.used |= p.block.letters & (Bit('S') | Bit('T'));
  return 0;
}

int DwellHasTime(Plan& p) {
  if (p.Of(Group::kNonModal) != Command::kDwell) return 0;
  if (!p.Has('P')) return kMissingValue;
  p.used |= Bit('P');
  return 0;
}

int ToolOffsetOnZ(Plan& p) {
  // NOTE: G49 takes the axis words too, and does nothing with them.
  if (p.Of(Group::kToolOffset) == Command::kToolOffsetClear) p.used |= kAxisLetters;
  if (p.Of(Group::kToolOffset) != Command::kToolOffsetSet) return 0;
  if (p.AxisWords() != Bit('Z')) return kToolOffsetAxis;
  p.used |= Bit('Z');
  return 0;
}

int MachineCoordsStraight(Plan& p) {
  if (p.Of(Group::kNonModal) != Command::kMachineCoords) return 0;
  if (p.modes.motion != Motion::kRapid && p.modes.motion != Motion::kLine) {
    return kMachineCoordsMotion;
  }
  return 0;
}

int OffsetCommands(Plan& p) {
  switch (p.Of(Group::kNonModal)) {
    case Command::kSetOffsets: {
      if (p.AxisWords() == 0) return kNoAxes;
      if (!p.Has('L') && !p.Has('P')) return kMissingValue;
      const uint8_t system = p.Has('P') ? LowByte(p.Value('P')) : 0;
      if (system > kWorkSystems) return kBadWorkSystem;
      const uint8_t l = p.Has('L') ? LowByte(p.Value('L')) : 0;
      if (l != 2 && l != 20) return kUnsupported;
      if (l == 2 && p.Has('R')) return kUnsupported;
      p.used |= Bit('L') | Bit('P') | kAxisLetters;
      return 0;
    }
    case Command::kShiftOrigin:
      if (p.AxisWords() == 0) return kNoAxes;
      p.used |= kAxisLetters;
      return 0;
    case Command::kGoHome28:
    case Command::kGoHome30:
      p.used |= kAxisLetters;
      return 0;
    default:
      return 0;
  }
}

// Where the axis words put the machine, in mm of machine coordinates.
void FindTarget(Plan& p, bool machine_coords) {
  for (int a = 0; a < kAxes; ++a) {
    const char letter = static_cast<char>('X' + a);
    p.target[a] = p.state.position[a];
    if (!p.Has(letter)) continue;
    const float mm = Mm(p, p.Value(letter));
    if (machine_coords) {
      p.target[a] = mm;
    } else if (p.modes.incremental) {
      p.target[a] = p.state.position[a] + mm;
    } else {
      p.target[a] = InMachine(p.state, p.origin, a, mm);
    }
  }
}

bool SamePlace(const float a[kAxes], const float b[kAxes]) {
  return std::memcmp(a, b, sizeof(float) * kAxes) == 0;
}

int MotionShape(Plan& p) {
  if (p.motion == Command::kNone) return 0;
  p.used |= kAxisLetters;
  FindTarget(p, p.Of(Group::kNonModal) == Command::kMachineCoords);
  if (p.motion == Command::kProbe) {
    if (SamePlace(p.target, p.state.position)) return kBadTarget;
    return 0;
  }
  if (p.motion != Command::kCw && p.motion != Command::kCcw) return 0;
  const uint32_t plane_axes =
      Bit(static_cast<char>('X' + p.axis0)) | Bit(static_cast<char>('X' + p.axis1));
  if ((p.AxisWords() & plane_axes) == 0) return kNoAxesInPlane;
  const float x = p.target[p.axis0] - p.state.position[p.axis0];
  const float y = p.target[p.axis1] - p.state.position[p.axis1];
  if (p.Has('R')) {
    p.used |= Bit('R');
    if (SamePlace(p.target, p.state.position)) return kBadTarget;
    float r = Mm(p, p.Value('R'));
    // The centre lies on the chord's perpendicular bisector, at h times half
    // the chord's length from its middle, where h^2 d^2 = 4 r^2 - d^2. The
    // steps are GRBL's mix of float and double.
    float h = static_cast<float>(4.0 * r * r - x * x - y * y);
    if (h < 0.0f) return kBadRadius;
    h = static_cast<float>(-std::sqrt(static_cast<double>(h)) / std::sqrt(x * x + y * y));
    // Clockwise arcs turn right of the chord; a negative radius asks for the
    // longer way round, which puts the centre on the other side.
    if (p.motion == Command::kCcw) h = -h;
    if (r < 0.0f) h = -h;
    p.center[0] = p.state.position[p.axis0] + static_cast<float>(0.5 * (x - y * h));
    p.center[1] = p.state.position[p.axis1] + static_cast<float>(0.5 * (y + x * h));
    return 0;
  }
  const uint32_t plane_offsets =
      Bit(static_cast<char>('I' + p.axis0)) | Bit(static_cast<char>('I' + p.axis1));
  if ((p.block.letters & plane_offsets) == 0) return kNoOffsetsInPlane;
  p.used |= kOffsetLetters;
  const float i = p.Has(static_cast<char>('I' + p.axis0))
                      ? Mm(p, p.Value(static_cast<char>('I' + p.axis0)))
                      : 0.0f;
  const float j = p.Has(static_cast<char>('I' + p.axis1))
                      ? Mm(p, p.Value(static_cast<char>('I' + p.axis1)))
                      : 0.0f;
  if (!GrblTakesArcEnd(x, y, i, j)) return kBadTarget;
  p.center[0] = p.state.position[p.axis0] + i;
  p.center[1] = p.state.position[p.axis1] + j;
  return 0;
}

int NoUnusedWords(Plan& p) { return (p.block.letters & ~p.used) != 0 ? kUnusedWords : 0; }

// The rules in their order. NOTE: a list of template arguments rather than
// an array of pointers, so that the compiler can inline each rule.
template <Rule... kRule>
struct Rules {
  static int FirstFailure(Plan& p) {
    int error = 0;
    static_cast<void>((((error = kRule(p)) != 0) || ...));
    return error;
  }
};
using BlockRules = Rules<JogTakesOnlyMoves, LineNumberInRange, SettleModes, FeedRate,
                         SpindleAndTool, DwellHasTime, ToolOffsetOnZ, MachineCoordsStraight,
                         OffsetCommands, FeedForMotion, MotionHasAxes, MotionShape, NoUnusedWords>;

// NOTE: most lines of a job are a straight move or a feed or power with at
// most G0 or G1: for them every rule but these passes or changes nothing, and
// SettleModes comes down to the motion.
bool PlainMove(const Block& block, const Modes& modes) {
  constexpr uint32_t kPlainLetters = kAxisLetters | Bit('F') | Bit('S');
  if (block.jog || (block.letters & ~kPlainLetters) != 0) return false;
  // The groups after the motion, read as two words that overlap.
  static_assert(static_cast<int>(Group::kCount) == 14 && sizeof(Command) == 1);
  uint64_t first, last;
  std::memcpy(&first, block.command + 1, sizeof first);
  std::memcpy(&last, block.command + 6, sizeof last);
  if ((first | last) != 0) return false;
  const Command named = block.Of(Group::kMotion);
  if (named == Command::kNone) {
    return modes.motion == Motion::kRapid || modes.motion == Motion::kLine;
  }
  return named == Command::kRapid || named == Command::kLine;
}

// ---------------------------------------------------------------------------
// Carrying out an accepted block.

void ResetAtProgramEnd(MachineState& s) {
  Modes& m = s.modes;
  m.motion = Motion::kLine;
  m.plane = 0;
  m.incremental = false;
  m.inverse_time = false;
  m.work = 0;
  m.spindle = 5;
  // NOTE: the G92 offset outlasts the program's end.
}

void Carry(Plan& p, MachineState& s, GrblAnswer& answer) {
  Block& b = p.block;
  s.modes = p.modes;
  std::memcpy(s.work_origin, p.origin, sizeof s.work_origin);
  s.feed = p.feed;
  if (b.Has('S')) s.speed = b.Value('S');
  switch (b.Of(Group::kSpindle)) {
    case Command::kSpindleCw:
      s.modes.spindle = 3;
      break;
    case Command::kSpindleCcw:
      s.modes.spindle = 4;
      break;
    case Command::kSpindleOff:
      s.modes.spindle = 5;
      break;
    default:
      break;
  }
  // NOTE: coolant commands are checked like the others, and change nothing
  // a laser job's answers depend on.
  switch (b.Of(Group::kToolOffset)) {
    case Command::kToolOffsetSet:
      s.tool_offset = Mm(p, b.Value('Z'));
      break;
    case Command::kToolOffsetClear:
      s.tool_offset = 0.0f;
      break;
    default:
      break;
  }
  switch (b.Of(Group::kNonModal)) {
    case Command::kSetOffsets: {
      const uint8_t l = LowByte(b.Value('L'));
      uint8_t system = b.Has('P') ? LowByte(b.Value('P')) : 0;
      system = system == 0 ? s.modes.work : static_cast<uint8_t>(system - 1);
      for (int a = 0; a < kAxes; ++a) {
        const char letter = static_cast<char>('X' + a);
        if (!b.Has(letter)) continue;
        const float mm = Mm(p, b.Value(letter));
        if (l == 2) {
          s.work_offsets[system][a] = mm;
        } else {
          float origin = s.position[a] - s.g92[a] - mm;
          if (a == 2) origin -= s.tool_offset;
          s.work_offsets[system][a] = origin;
        }
      }
      if (system == s.modes.work)
        std::memcpy(s.work_origin, s.work_offsets[system], sizeof s.work_origin);
      break;
    }
    case Command::kShiftOrigin:
      for (int a = 0; a < kAxes; ++a) {
        const char letter = static_cast<char>('X' + a);
        if (!b.Has(letter)) continue;
        float shift = s.position[a] - p.origin[a] - Mm(p, b.Value(letter));
        if (a == 2) shift -= s.tool_offset;
        s.g92[a] = shift;
      }
      break;
    case Command::kClearShift:
      std::memset(s.g92, 0, sizeof s.g92);
      break;
    case Command::kSetHome28:
      std::memcpy(s.g28, s.position, sizeof s.g28);
      break;
    case Command::kSetHome30:
      std::memcpy(s.g30, s.position, sizeof s.g30);
      break;
    case Command::kDwell:
      answer.dwell = b.Value('P');
      break;
    case Command::kGoHome28:
    case Command::kGoHome30: {
      const float* home = b.Of(Group::kNonModal) == Command::kGoHome28 ? s.g28 : s.g30;
      // NOTE: with no axis words every axis goes to the stored position; with
      // some, only those.
      for (int a = 0; a < kAxes; ++a) {
        if (p.AxisWords() == 0 || p.Has(static_cast<char>('X' + a))) s.position[a] = home[a];
      }
      answer.move.kind = GrblMove::kRapid;
      break;
    }
    default:
      break;
  }
  if (p.motion != Command::kNone) {
    GrblMove& move = answer.move;
    std::memcpy(move.from, s.position, sizeof move.from);
    std::memcpy(move.to, p.target, sizeof move.to);
    move.kind = p.motion == Command::kRapid   ? GrblMove::kRapid
                : p.motion == Command::kLine  ? GrblMove::kLine
                : p.motion == Command::kProbe ? GrblMove::kProbe
                                              : GrblMove::kArc;
    if (move.kind == GrblMove::kArc) {
      move.axis0 = p.axis0;
      move.axis1 = p.axis1;
      move.center[p.axis0] = p.center[0];
      move.center[p.axis1] = p.center[1];
      move.clockwise = p.motion == Command::kCw;
    }
    answer.burns = s.settings.laser && move.kind != GrblMove::kRapid &&
                   move.kind != GrblMove::kProbe && s.modes.spindle != 5 && s.speed > 0.0f;
    std::memcpy(s.position, p.target, sizeof s.position);
  }
  switch (b.Of(Group::kStop)) {
    case Command::kEnd:
    case Command::kEndRewind:
      ResetAtProgramEnd(s);
      break;
    default:
      break;
  }
}

}  // namespace

float InMm(const Modes& modes, float value) {
  // NOTE: the product is taken in double and rounded once, as GRBL's is.
  return modes.inches ? static_cast<float>(value * kMmPerInch) : value;
}

float InMachine(const MachineState& s, const float origin[kAxes], int axis, float mm) {
  // NOTE: the offsets are added to each other first; the sum rounds as GRBL's.
  float at = mm + (origin[axis] + s.g92[axis]);
  if (axis == 2) at += s.tool_offset;
  return at;
}

namespace {

// RunBlock for a PlainMove block: the rules in their order and Carry, with
// only what they do to such a block.
int RunPlainMove(Block& b, MachineState& s, GrblAnswer& answer) {
  Modes m = s.modes;
  const Command named = b.Of(Group::kMotion);
  if (named != Command::kNone) m.motion = named == Command::kRapid ? Motion::kRapid : Motion::kLine;
  const uint32_t axes = b.letters & kAxisLetters;
  if (b.axis_user == Command::kNone && axes != 0) {
    b.axis_user = m.motion == Motion::kRapid ? Command::kRapid : Command::kLine;
  }
  Command motion = b.axis_user;
  // FeedRate, then FeedForMotion.
  const bool has_feed = b.Has('F');
  float feed;
  if (m.inverse_time) {
    feed = has_feed ? b.Value('F') : 0.0f;
  } else if (has_feed) {
    feed = InMm(m, b.Value('F'));
  } else {
    feed = s.modes.inverse_time ? 0.0f : s.feed;
  }
  if (motion == Command::kLine && ((m.inverse_time && !has_feed) || feed == 0.0f)) return kNoFeed;
  // MotionHasAxes: G0 or G1 alone only sets the motion mode.
  if (axes == 0) motion = Command::kNone;
  float target[kAxes];
  if (motion != Command::kNone) {
    for (int a = 0; a < kAxes; ++a) {
      target[a] = s.position[a];
      const char letter = static_cast<char>('X' + a);
      if (!b.Has(letter)) continue;
      const float mm = InMm(m, b.Value(letter));
      target[a] = m.incremental ? s.position[a] + mm : InMachine(s, s.work_origin, a, mm);
    }
  }
  s.modes = m;
  s.feed = feed;
  if (b.Has('S')) s.speed = b.Value('S');
  if (motion != Command::kNone) {
    GrblMove& move = answer.move;
    std::memcpy(move.from, s.position, sizeof move.from);
    std::memcpy(move.to, target, sizeof move.to);
    move.kind = motion == Command::kRapid ? GrblMove::kRapid : GrblMove::kLine;
    answer.burns =
        s.settings.laser && move.kind != GrblMove::kRapid && s.modes.spindle != 5 && s.speed > 0.0f;
    std::memcpy(s.position, target, sizeof s.position);
  }
  return 0;
}

}  // namespace

int RunBlock(Block& block, MachineState& state, GrblAnswer& answer) {
  if (PlainMove(block, state.modes)) return RunPlainMove(block, state, answer);
  Plan plan{block, state, state.modes};
  if (const int error = BlockRules::FirstFailure(plan); error != 0) return error;
  Carry(plan, state, answer);
  return 0;
}

}  // namespace tolvane::grbl

namespace tolvane {

bool GrblTakesArcEnd(float dx, float dy, float i, float j) {
  // GRBL measures both radii in float and allows the end 0.005 mm off its
  // circle, or up to 0.5 mm when that is within 0.1 % of the radius; the
  // limits are compared in double.
  const float x = dx - i, y = dy - j;
  const float end_radius = static_cast<float>(std::sqrt(x * x + y * y));
  const float start_radius = static_cast<float>(std::sqrt(i * i + j * j));
  const float miss = std::fabs(end_radius - start_radius);
  // NOTE: written as the test that fails, so that an arc measured from a
  // position GRBL lost (not a number) passes, as it does in GRBL.
  const bool off = miss > 0.005 && (miss > 0.5 || miss > 0.001 * start_radius);
  return !off;
}

}  // namespace tolvane
