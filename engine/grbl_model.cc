#include "engine/grbl_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane {
namespace {

// GRBL's error numbers the model gives.
enum : int {
  kExpectedCommandLetter = 1,
  kBadNumberFormat = 2,
  kInvalidStatement = 3,
  kNegativeValue = 4,
  kSettingDisabled = 5,
  kStepPulseMin = 6,
  kIdleError = 8,
  kOverflow = 11,
  kUnsupportedCommand = 20,
  kModalGroupViolation = 21,
  kUndefinedFeedRate = 22,
  kCommandValueNotInteger = 23,
  kAxisCommandConflict = 24,
  kWordRepeated = 25,
  kNoAxisWords = 26,
  kInvalidLineNumber = 27,
  kValueWordMissing = 28,
  kUnsupportedCoordSys = 29,
  kG53InvalidMotionMode = 30,
  kAxisWordsExist = 31,
  kNoAxisWordsInPlane = 32,
  kInvalidTarget = 33,
  kArcRadiusError = 34,
  kNoOffsetsInPlane = 35,
  kUnusedWords = 36,
  kG43DynamicAxisError = 37,
  kMaxValueExceeded = 38,
};

constexpr float kMmPerInch = kGrblMmPerInch;
constexpr float kMaxLineNumber = 10000000.0f;
constexpr int kMaxTool = 255;

// Value words, by bit.
enum : uint16_t {
  kF = 1 << 0,
  kI = 1 << 1,
  kJ = 1 << 2,
  kK = 1 << 3,
  kL = 1 << 4,
  kN = 1 << 5,
  kP = 1 << 6,
  kR = 1 << 7,
  kS = 1 << 8,
  kT = 1 << 9,
  kX = 1 << 10,
  kY = 1 << 11,
  kZ = 1 << 12,
};

// Modal groups of command words, by bit.
enum : uint16_t {
  kGroupNonModal = 1 << 0,
  kGroupMotion = 1 << 1,
  kGroupPlane = 1 << 2,
  kGroupDistance = 1 << 3,
  kGroupArcDistance = 1 << 4,
  kGroupFeedMode = 1 << 5,
  kGroupUnits = 1 << 6,
  kGroupCutterComp = 1 << 7,
  kGroupToolLength = 1 << 8,
  kGroupCoordSys = 1 << 9,
  kGroupPathControl = 1 << 10,
  kGroupStop = 1 << 11,
  kGroupSpindle = 1 << 12,
  kGroupCoolant = 1 << 13,
};

enum AxisCommand : uint8_t { kAxisNone, kAxisNonModal, kAxisMotion, kAxisToolLength };

// Reads a number as GRBL does: optional sign, digits with one optional point,
// no exponent; digits past the eighth only scale the value.
bool ReadGrblNumber(const char* line, int& at, float& value) {
  const char* p = line + at;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t digits_value = 0;
  int exponent = 0;
  int digits = 0;
  // The whole part, then the fraction after one point.
  for (; static_cast<unsigned char>(*p - '0') <= 9; ++p) {
    if (++digits <= 8) {
      digits_value = digits_value * 10 + static_cast<uint32_t>(*p - '0');
    } else {
      ++exponent;
    }
  }
  if (*p == '.') {
    for (++p; static_cast<unsigned char>(*p - '0') <= 9; ++p) {
      if (++digits <= 8) {
        --exponent;
        digits_value = digits_value * 10 + static_cast<uint32_t>(*p - '0');
      }
    }
  }
  if (digits == 0) return false;
  value = ScaledGrblNumber(digits_value, exponent, negative);
  at = static_cast<int>(p - line);
  return true;
}

// How GRBL takes each byte on its way into a line.
enum CharKind : uint8_t {
  kKeep,       // stored (upper-cased) unless in a comment
  kDrop,       // blanks, control characters and '/' (block delete is not supported)
  kRealTime,   // taken out of the stream before the line is seen, even in a comment
  kFeedHold,   // '!', a real-time command that pauses GRBL
  kOpen,       // '(' starts a comment
  kClose,      // ')' ends it
  kSemicolon,  // ';' comments out the rest of the line
};

constexpr std::array<uint8_t, 256> MakeCharKinds() {
  std::array<uint8_t, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    uint8_t kind = kKeep;
    if (c <= ' ' || c == '/') kind = kDrop;
    // NOTE: GRBL takes real-time characters out of the stream before it sees
    // lines, inside comments too; bytes from 0x80 up are dropped with them.
    if (c == '~' || c == '?' || c == 0x18 || c >= 0x80) kind = kRealTime;
    if (c == '!') kind = kFeedHold;
    if (c == '(') kind = kOpen;
    if (c == ')') kind = kClose;
    if (c == ';') kind = kSemicolon;
    kinds[static_cast<std::size_t>(c)] = kind;
  }
  return kinds;
}
constexpr std::array<uint8_t, 256> kCharKinds = MakeCharKinds();

constexpr std::array<char, 256> MakeUpper() {
  std::array<char, 256> upper{};
  for (int c = 0; c < 256; ++c) {
    upper[static_cast<std::size_t>(c)] =
        static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return upper;
}
constexpr std::array<char, 256> kUpper = MakeUpper();

float Hypot(float x, float y) { return std::sqrt(x * x + y * y); }

// Settings GRBL 1.1h has ($0..$132 with gaps).
bool IsGrblSetting(int n) {
  return (n >= 0 && n <= 6) || (n >= 10 && n <= 13) || (n >= 20 && n <= 27) ||
         (n >= 30 && n <= 32) || (n >= 100 && n <= 102) || (n >= 110 && n <= 112) ||
         (n >= 120 && n <= 122) || (n >= 130 && n <= 132);
}

// What a "$" line gives when GRBL runs it at rest with its default settings.
int DollarAnswer(const char* line) {
  const char c = line[1];
  switch (c) {
    case 0:
      return 0;  // help
    case 'J':
      // NOTE: GRBL takes no jog while it checks a job, as the check tool runs it.
      return line[2] == '=' ? kIdleError : kInvalidStatement;
    case '$':
    case 'G':
    case 'C':
    case 'X':
    case '#':
      return line[2] == 0 ? 0 : kInvalidStatement;
    case 'H':
      return kSettingDisabled;  // homing is off by default
    case 'S':
      return std::strcmp(line + 1, "SLP") == 0 ? 0 : kInvalidStatement;
    case 'I':
      return line[2] == 0 || line[2] == '=' ? 0 : kInvalidStatement;
    case 'R':
      return std::strncmp(line + 1, "RST=", 4) == 0 && line[6] == 0 &&
                     std::strchr("$#*", line[5]) != nullptr && line[5] != 0
                 ? 0
                 : kInvalidStatement;
    case 'N':
      return line[2] == 0 || (line[2] >= '0' && line[2] <= '1' && line[3] == '=')
                 ? 0
                 : kInvalidStatement;
    default: {
      int at = 1;
      float parameter, value;
      if (!ReadGrblNumber(line, at, parameter)) return kBadNumberFormat;
      if (line[at++] != '=') return kInvalidStatement;
      if (!ReadGrblNumber(line, at, value)) return kBadNumberFormat;
      if (line[at] != 0 || parameter > 255) return kInvalidStatement;
      if (value < 0) return kNegativeValue;
      const int n = static_cast<int>(parameter);
      if (!IsGrblSetting(n)) return kInvalidStatement;
      if (n == 0 && value < 3) return kStepPulseMin;
      return 0;
    }
  }
}

}  // namespace

GrblStep GrblModel::Execute(std::string_view text) {
  GrblStep step;
  char line[kLineBufferSize];
  int count = 0;
  bool paren = false, semicolon = false, overflow = false;
  // NOTE: most lines hold only characters GRBL keeps; they are copied in a
  // tight loop, and the byte-by-byte rules below start where that stops.
  std::size_t plain = 0;
  const std::size_t plain_end = std::min<std::size_t>(text.size(), kLineBufferSize - 1);
  for (; plain < plain_end; ++plain) {
    const unsigned char c = static_cast<unsigned char>(text[plain]);
    if (kCharKinds[c] != kKeep) break;
    line[plain] = kUpper[c];
  }
  count = static_cast<int>(plain);
  for (char ch : text.substr(plain)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const uint8_t kind = kCharKinds[c];
    const bool in_comment = paren || semicolon || overflow;
    // NOTE: a ')' outside a comment is an ordinary character, which GRBL then rejects.
    if ((kind == kKeep || kind == kClose) && !in_comment) {
      if (count < kLineBufferSize - 1) {
        line[count++] = kUpper[c];
      } else {
        overflow = true;
      }
      continue;
    }
    switch (kind) {
      case kFeedHold:
        step.feed_hold = true;
        break;
      case kOpen:
        if (!in_comment) paren = true;
        break;
      case kClose:
        paren = false;
        break;
      case kSemicolon:
        if (!(paren || overflow)) semicolon = true;
        break;
      default:
        break;
    }
  }
  line[count] = 0;
  if (overflow) {
    step.error = kOverflow;
  } else if (count == 0) {
    step.error = 0;
  } else if (line[0] == '$') {
    step.dollar = true;
    step.error = DollarAnswer(line);
  } else {
    step.error = Parse(line, step);
  }
  return step;
}

int GrblModel::Parse(const char* line, GrblStep& step) {
  uint8_t motion = motion_, plane = plane_, coord_select = coord_select_, spindle = spindle_,
          coolant = coolant_;
  bool inches = inches_, incremental = incremental_, inverse_time = inverse_time_;
  bool tool_length_dynamic = tool_length_dynamic_;
  bool program_end = false;
  uint8_t non_modal = 0;  // 4, 10, 28, 30, 53, 92 (281, 301, 921 for the .1 forms)
  AxisCommand axis_command = kAxisNone;
  uint8_t axis_words = 0, ijk_words = 0;
  uint16_t command_words = 0, value_words = 0;
  float f = 0, p = 0, r = 0, s = 0, n = 0;
  int l = 0;
  Vector xyz{}, ijk{};

  uint16_t mantissa = 0;
  for (int at = 0; line[at] != 0;) {
    const char letter = line[at];
    if (letter < 'A' || letter > 'Z') return kExpectedCommandLetter;
    ++at;
    float value;
    if (!ReadGrblNumber(line, at, value)) return kBadNumberFormat;
    // NOTE: GRBL keeps the whole part in 8 bits (clamped here first, since a
    // number of many digits is far outside any integer).
    const float whole = value > 1e9f ? 1e9f : value < -1e9f ? -1e9f : value;
    const uint8_t int_value = static_cast<uint8_t>(static_cast<int>(whole));
    uint16_t group = 0;
    if (letter == 'G' || letter == 'M') {
      // NOTE: as in GRBL, the hundredths wrap in 16 bits, so a negative
      // number is never whole.
      mantissa = static_cast<uint16_t>(static_cast<int>(std::lround(100 * (whole - int_value))));
    }
    if (letter == 'G') {
      switch (int_value) {
        case 10:
        case 28:
        case 30:
        case 92:
          if (mantissa == 0) {
            if (axis_command) return kAxisCommandConflict;
            axis_command = kAxisNonModal;
          }
          [[fallthrough]];
        case 4:
        case 53:
          group = kGroupNonModal;
          non_modal = int_value;
          if (int_value == 28 || int_value == 30 || int_value == 92) {
            if (mantissa != 0 && mantissa != 10) return kUnsupportedCommand;
            if (mantissa == 10) non_modal = static_cast<uint8_t>(int_value + 1);
            mantissa = 0;
          }
          break;
        case 0:
        case 1:
        case 2:
        case 3:
        case 38:
          if (axis_command) return kAxisCommandConflict;
          axis_command = kAxisMotion;
          [[fallthrough]];
        case 80:
          group = kGroupMotion;
          motion = int_value;
          if (int_value == 38) {
            if (mantissa != 20 && mantissa != 30 && mantissa != 40 && mantissa != 50) {
              return kUnsupportedCommand;
            }
            motion = static_cast<uint8_t>(140 + mantissa / 10 - 2);
            mantissa = 0;
          }
          break;
        case 17:
        case 18:
        case 19:
          group = kGroupPlane;
          plane = static_cast<uint8_t>(int_value - 17);
          break;
        case 90:
        case 91:
          if (mantissa == 0) {
            group = kGroupDistance;
            incremental = int_value == 91;
          } else {
            group = kGroupArcDistance;
            if (mantissa != 10 || int_value == 90) return kUnsupportedCommand;
            mantissa = 0;
          }
          break;
        case 93:
        case 94:
          group = kGroupFeedMode;
          inverse_time = int_value == 93;
          break;
        case 20:
        case 21:
          group = kGroupUnits;
          inches = int_value == 20;
          step.units_block = true;
          break;
        case 40:
          group = kGroupCutterComp;
          break;
        case 43:
        case 49:
          group = kGroupToolLength;
          if (axis_command) return kAxisCommandConflict;
          axis_command = kAxisToolLength;
          if (int_value == 49) {
            tool_length_dynamic = false;
          } else if (mantissa == 10) {
            tool_length_dynamic = true;
          } else {
            return kUnsupportedCommand;
          }
          mantissa = 0;
          break;
        case 54:
        case 55:
        case 56:
        case 57:
        case 58:
        case 59:
          group = kGroupCoordSys;
          coord_select = static_cast<uint8_t>(int_value - 54);
          break;
        case 61:
          group = kGroupPathControl;
          if (mantissa != 0) return kUnsupportedCommand;
          break;
        default:
          return kUnsupportedCommand;
      }
      if (mantissa > 0) return kCommandValueNotInteger;
      if (command_words & group) return kModalGroupViolation;
      command_words |= group;
      continue;
    }
    if (letter == 'M') {
      if (mantissa > 0) return kCommandValueNotInteger;
      switch (int_value) {
        case 0:
        case 1:
        case 2:
        case 30:
          group = kGroupStop;
          if (int_value == 2 || int_value == 30) program_end = true;
          break;
        case 3:
        case 4:
        case 5:
          group = kGroupSpindle;
          spindle = int_value == 3 ? 1 : int_value == 4 ? 2 : 0;
          break;
        case 8:
        case 9:  // M7 is not in GRBL's default build
          group = kGroupCoolant;
          coolant = int_value == 8 ? 1 : 0;
          break;
        default:
          return kUnsupportedCommand;
      }
      if (command_words & group) return kModalGroupViolation;
      command_words |= group;
      continue;
    }
    uint16_t bit = 0;
    switch (letter) {
      case 'F':
        bit = kF;
        f = value;
        break;
      case 'I':
        bit = kI;
        ijk[0] = value;
        ijk_words |= 1;
        break;
      case 'J':
        bit = kJ;
        ijk[1] = value;
        ijk_words |= 2;
        break;
      case 'K':
        bit = kK;
        ijk[2] = value;
        ijk_words |= 4;
        break;
      case 'L':
        bit = kL;
        l = int_value;
        break;
      case 'N':
        bit = kN;
        n = std::trunc(value);
        break;
      case 'P':
        bit = kP;
        p = value;
        break;
      case 'R':
        bit = kR;
        r = value;
        break;
      case 'S':
        bit = kS;
        s = value;
        break;
      case 'T':
        bit = kT;
        if (value > kMaxTool) return kMaxValueExceeded;
        break;
      case 'X':
        bit = kX;
        xyz[0] = value;
        axis_words |= 1;
        break;
      case 'Y':
        bit = kY;
        xyz[1] = value;
        axis_words |= 2;
        break;
      case 'Z':
        bit = kZ;
        xyz[2] = value;
        axis_words |= 4;
        break;
      default:
        return kUnsupportedCommand;
    }
    if (value_words & bit) return kWordRepeated;
    if ((bit & (kF | kN | kP | kT | kS)) && value < 0) return kNegativeValue;
    value_words |= bit;
  }

  // Checks of the block as a whole, in GRBL's order.
  if (axis_words && !axis_command) axis_command = kAxisMotion;
  if ((value_words & kN) && n > kMaxLineNumber) return kInvalidLineNumber;
  if (inverse_time) {
    if (axis_command == kAxisMotion && motion != 80 && motion != 0 && !(value_words & kF)) {
      return kUndefinedFeedRate;
    }
  } else if (!inverse_time_) {
    if (value_words & kF) {
      if (inches) f *= kMmPerInch;
    } else {
      f = feed_;
    }
  }
  if (!(value_words & kS)) s = spindle_speed_;
  if (non_modal == 4) {
    if (!(value_words & kP)) return kValueWordMissing;
    value_words &= ~kP;
  }
  const int axis0 = plane == 0 ? 0 : plane == 1 ? 2 : 1;
  const int axis1 = plane == 0 ? 1 : plane == 1 ? 0 : 2;
  if (inches) {
    for (int i = 0; i < 3; ++i) {
      if (axis_words & (1 << i)) xyz[i] *= kMmPerInch;
    }
  }
  if (axis_command == kAxisToolLength && tool_length_dynamic && axis_words != 4) {
    return kG43DynamicAxisError;
  }
  Vector block_coord = coord_system_;
  if ((command_words & kGroupCoordSys) && coord_select != coord_select_) {
    block_coord = stored_[coord_select];
  }
  Vector home{};
  int g10_target = -1;
  Vector g10_data{};
  switch (non_modal) {
    case 10: {
      if (!axis_words) return kNoAxisWords;
      if ((value_words & (kP | kL)) != (kP | kL)) return kValueWordMissing;
      int select = static_cast<uint8_t>(static_cast<int>(std::fmin(p, 1e9f)));
      if (select > 6) return kUnsupportedCoordSys;
      if (l != 20) {
        if (l == 2) {
          if (value_words & kR) return kUnsupportedCommand;
        } else {
          return kUnsupportedCommand;
        }
      }
      value_words &= ~(kL | kP);
      select = select > 0 ? select - 1 : coord_select;
      g10_target = select;
      g10_data = stored_[select];
      for (int i = 0; i < 3; ++i) {
        if (!(axis_words & (1 << i))) continue;
        if (l == 20) {
          g10_data[i] = position_[i] - coord_offset_[i] - xyz[i];
          if (i == 2) g10_data[i] -= tool_length_offset_;
        } else {
          g10_data[i] = xyz[i];
        }
      }
      break;
    }
    case 92:
      if (!axis_words) return kNoAxisWords;
      for (int i = 0; i < 3; ++i) {
        if (axis_words & (1 << i)) {
          xyz[i] = position_[i] - block_coord[i] - xyz[i];
          if (i == 2) xyz[i] -= tool_length_offset_;
        } else {
          xyz[i] = coord_offset_[i];
        }
      }
      break;
    default:
      if (axis_command != kAxisToolLength && axis_words) {
        for (int i = 0; i < 3; ++i) {
          if (!(axis_words & (1 << i))) {
            xyz[i] = position_[i];
          } else if (non_modal != 53) {
            if (!incremental) {
              xyz[i] += block_coord[i] + coord_offset_[i];
              if (i == 2) xyz[i] += tool_length_offset_;
            } else {
              xyz[i] += position_[i];
            }
          }
        }
      }
      if (non_modal == 28 || non_modal == 30) {
        home = stored_[non_modal == 28 ? 6 : 7];
        if (axis_words) {
          for (int i = 0; i < 3; ++i) {
            if (!(axis_words & (1 << i))) home[i] = position_[i];
          }
        } else {
          axis_command = kAxisNone;
        }
      } else if (non_modal == 53 && motion != 0 && motion != 1) {
        return kG53InvalidMotionMode;
      }
      break;
  }

  bool clockwise = false;
  Vector center_offset{};
  if (motion == 80) {
    if (axis_words) return kAxisWordsExist;
  } else if (axis_command == kAxisMotion) {
    if (motion == 0) {
      if (!axis_words) axis_command = kAxisNone;
    } else {
      if (f == 0.0f) return kUndefinedFeedRate;
      if (motion == 1) {
        if (!axis_words) axis_command = kAxisNone;
      } else if (motion == 2 || motion == 3) {
        clockwise = motion == 2;
        if (!axis_words) return kNoAxisWords;
        if (!(axis_words & ((1 << axis0) | (1 << axis1)))) return kNoAxisWordsInPlane;
        float x = xyz[axis0] - position_[axis0];
        float y = xyz[axis1] - position_[axis1];
        if (value_words & kR) {
          value_words &= ~kR;
          if (xyz == position_) return kInvalidTarget;
          if (inches) r *= kMmPerInch;
          float h = 4.0f * r * r - x * x - y * y;
          if (h < 0) return kArcRadiusError;
          h = -std::sqrt(h) / Hypot(x, y);
          if (!clockwise) h = -h;
          if (r < 0) h = -h;
          center_offset[axis0] = 0.5f * (x - y * h);
          center_offset[axis1] = 0.5f * (y + x * h);
        } else {
          if (!(ijk_words & ((1 << axis0) | (1 << axis1)))) return kNoOffsetsInPlane;
          value_words &= ~(kI | kJ | kK);
          if (inches) {
            for (int i = 0; i < 3; ++i) {
              if (ijk_words & (1 << i)) ijk[i] *= kMmPerInch;
            }
          }
          if (const int error = ArcOffsetError(x, y, ijk[axis0], ijk[axis1])) return error;
          center_offset = ijk;
        }
      } else {  // probes
        if (!axis_words) return kNoAxisWords;
        if (xyz == position_) return kInvalidTarget;
      }
    }
  }
  value_words &= ~(kN | kF | kS | kT);
  if (axis_command) value_words &= ~(kX | kY | kZ);
  if (value_words) return kUnusedWords;

  // Accepted: the block's state becomes GRBL's.
  feed_ = f;
  inverse_time_ = inverse_time;
  spindle_speed_ = s;
  spindle_ = spindle;
  coolant_ = coolant;
  plane_ = plane;
  inches_ = inches;
  if (axis_command == kAxisToolLength) {
    tool_length_dynamic_ = tool_length_dynamic;
    tool_length_offset_ = tool_length_dynamic ? xyz[2] : 0.0f;
  }
  if (coord_select != coord_select_) {
    coord_select_ = coord_select;
    coord_system_ = block_coord;
  }
  incremental_ = incremental;
  Move& move = step.move;
  switch (non_modal) {
    case 10:
      stored_[g10_target] = g10_data;
      if (g10_target == coord_select_) coord_system_ = g10_data;
      break;
    case 28:
    case 30:
      move.kind = Move::kRapid;
      move.from = {position_[0], position_[1], position_[2]};
      move.to = {home[0], home[1], home[2]};
      position_ = home;
      break;
    case 29:  // G28.1
    case 31:  // G30.1
      stored_[non_modal == 29 ? 6 : 7] = position_;
      break;
    case 92:
      coord_offset_ = xyz;
      break;
    case 93:  // G92.1
      coord_offset_ = {};
      break;
    default:
      break;
  }
  motion_ = motion;
  if (motion != 80 && axis_command == kAxisMotion) {
    move.from = {position_[0], position_[1], position_[2]};
    move.to = {xyz[0], xyz[1], xyz[2]};
    if (motion == 2 || motion == 3) {
      move.kind = Move::kArc;
      move.clockwise = clockwise;
      move.axis0 = static_cast<uint8_t>(axis0);
      move.axis1 = static_cast<uint8_t>(axis1);
      for (int i = 0; i < 3; ++i) move.center[i] = position_[i] + center_offset[i];
    } else {
      move.kind = motion == 1 ? Move::kLine : Move::kRapid;
    }
    step.burn = motion >= 1 && motion <= 3 && spindle_ != 0 && spindle_speed_ > 0.0f;
    if (motion < 140) position_ = xyz;
  }
  if (program_end) {
    step.program_end = true;
    motion_ = 1;
    plane_ = 0;
    incremental_ = false;
    inverse_time_ = false;
    coord_select_ = 0;
    spindle_ = 0;
    coolant_ = 0;
  }
  return 0;
}

int ArcOffsetError(float x, float y, float i, float j) {
  x -= i;
  y -= j;
  const float target_r = Hypot(x, y);
  const float radius = Hypot(i, j);
  const float delta_r = std::fabs(target_r - radius);
  if (delta_r > 0.005f) {
    if (delta_r > 0.5f) return kInvalidTarget;
    if (delta_r > 0.001f * radius) return kInvalidTarget;
  }
  return 0;
}

GrblModel::PlainView GrblModel::Plain() const {
  PlainView view;
  view.ready = plane_ == 0 && !incremental_ && !inverse_time_ && motion_ <= 3 &&
               coord_system_[0] == 0 && coord_system_[1] == 0 && coord_offset_[0] == 0 &&
               coord_offset_[1] == 0;
  view.motion = motion_;
  view.inches = inches_;
  view.feed = feed_ != 0.0f;
  view.burns = spindle_ != 0 && spindle_speed_ > 0.0f;
  view.position[0] = position_[0];
  view.position[1] = position_[1];
  return view;
}

void GrblModel::TakePlainBlocks(int motion, const Decimal* x, const Decimal* y,
                                const Decimal* feed) {
  motion_ = static_cast<uint8_t>(motion);
  if (x) position_[0] = PlainTarget(0, *x);
  if (y) position_[1] = PlainTarget(1, *y);
  if (feed) feed_ = PlainOffset(*feed);
}

std::string_view GrblErrorText(int code) {
  switch (code) {
    case kExpectedCommandLetter:
      return "not a G-code word";
    case kBadNumberFormat:
      return "a letter without a number";
    case kInvalidStatement:
      return "unknown $ command";
    case kNegativeValue:
      return "negative F, N, P, S or T";
    case kSettingDisabled:
      return "homing is not enabled";
    case kStepPulseMin:
      return "step pulse shorter than 3 microseconds";
    case kIdleError:
      return "not while GRBL checks a job";
    case kOverflow:
      return "longer than GRBL's 80-byte line buffer";
    case kUnsupportedCommand:
      return "unsupported word or command";
    case kModalGroupViolation:
      return "two commands of one modal group";
    case kUndefinedFeedRate:
      return "no feed rate";
    case kCommandValueNotInteger:
      return "a G or M number that is not whole";
    case kAxisCommandConflict:
      return "two commands that both use the axis words";
    case kWordRepeated:
      return "a word repeated in the block";
    case kNoAxisWords:
      return "axis words missing";
    case kInvalidLineNumber:
      return "line number too large";
    case kValueWordMissing:
      return "a P or L word missing";
    case kUnsupportedCoordSys:
      return "no such coordinate system";
    case kG53InvalidMotionMode:
      return "G53 without G0 or G1";
    case kAxisWordsExist:
      return "axis words with no motion";
    case kNoAxisWordsInPlane:
      return "an arc with no axis word in its plane";
    case kInvalidTarget:
      return "an arc whose end is not on its circle";
    case kArcRadiusError:
      return "an arc radius too small for its ends";
    case kNoOffsetsInPlane:
      return "an arc with no centre offset in its plane";
    case kUnusedWords:
      return "words no command uses";
    case kG43DynamicAxisError:
      return "G43.1 without exactly a Z word";
    case kMaxValueExceeded:
      return "a tool number over 255";
    default:
      return "rejected";
  }
}

}  // namespace tolvane
