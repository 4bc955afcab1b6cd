// One line of G-code as GRBL takes it: its words sorted into the commands
// GRBL knows and the values they use, the rules GRBL holds a block to, and
// what an accepted block does to the machine.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/grbl/grbl.h"
#include "engine/grbl/machine_state.h"

namespace tolvane::grbl {

// The groups of commands of which a block may name at most one each.
enum class Group : uint8_t {
  kMotion,
  kNonModal,
  kPlane,
  kDistance,
  kArcDistance,
  kFeedMode,
  kUnits,
  kCutter,
  kToolOffset,
  kWork,
  kPath,
  kStop,
  kSpindle,
  kCoolant,
  kCount
};

enum class Command : uint8_t {
  kNone,
  // Motion.
  kRapid,
  kLine,
  kCw,
  kCcw,
  kProbe,
  kCancelMotion,
  // Non-modal.
  kDwell,
  kSetOffsets,
  kGoHome28,
  kSetHome28,
  kGoHome30,
  kSetHome30,
  kMachineCoords,
  kShiftOrigin,
  kClearShift,
  // Modal, one group each.
  kPlaneXY,
  kPlaneZX,
  kPlaneYZ,
  kAbsolute,
  kIncremental,
  kArcIncremental,
  kInverseTime,
  kPerMinute,
  kInches,
  kMillimetres,
  kCutterOff,
  kToolOffsetSet,
  kToolOffsetClear,
  kWorkSystem,
  kExactPath,
  kPause,
  kOptionalPause,
  kEnd,
  kEndRewind,
  kSpindleCw,
  kSpindleCcw,
  kSpindleOff,
  kFlood,
  kCoolantOff,
};

// Letters as bit numbers.
constexpr uint32_t Bit(char letter) { return 1u << (letter - 'A'); }
constexpr uint32_t kAxisLetters = Bit('X') | Bit('Y') | Bit('Z');
constexpr uint32_t kOffsetLetters = Bit('I') | Bit('J') | Bit('K');

// A block after its words are read and before the rules.
struct Block {
  Command command[static_cast<int>(Group::kCount)] = {};
  uint8_t work = 0;  // G54..G59 as 0..5, with kWorkSystem
  // The command that uses the axis words, if any (a motion, G10, G28, G30,
  // G92 or G43.1); a second one is a conflict.
  Command axis_user = Command::kNone;
  uint32_t letters = 0;  // Bit() for each value word
  float value[26] = {};
  bool jog = false;  // a "$J=" line

  Command Of(Group group) const { return command[static_cast<int>(group)]; }
  bool Has(char letter) const { return (letters & Bit(letter)) != 0; }
  float& Value(char letter) { return value[letter - 'A']; }
  float Value(char letter) const { return value[letter - 'A']; }
};

// Reads the words of `line` (upper case, without blanks or comments) into
// `block`; GRBL's error number for the first word it cannot take, else 0.
int ReadBlock(std::string_view line, Block& block);

// A length in the units `modes` name, in mm, rounded as GRBL rounds it.
float InMm(const Modes& modes, float value);

// The coordinate `mm` on `axis` of the work system whose offsets are
// `origin`, in mm of machine coordinates (the G92 and tool offsets added).
float InMachine(const MachineState& state, const float origin[kAxes], int axis, float mm);

// Holds `block` to GRBL's rules against `state` and, when it passes, carries
// it out; GRBL's error number, else 0. `answer` gets the move made.
int RunBlock(Block& block, MachineState& state, GrblAnswer& answer);

}  // namespace tolvane::grbl
