// What the GRBL model keeps from line to line: a plain struct, changed only
// by the functions of this folder.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/decimal.h"
#include "engine/base/units.h"

namespace tolvane::grbl {

constexpr int kAxes = 3;         // X, Y, Z
constexpr int kWorkSystems = 6;  // G54..G59

// The motion modes, as their G numbers would sort.
enum class Motion : uint8_t { kRapid, kLine, kCw, kCcw, kProbe, kNone };

// What the machine is doing, as GRBL's status report would name it.
enum class Activity : uint8_t {
  kIdle,
  kCheck,  // "$C": G-code is read and checked, nothing moves
  kAlarm,  // G-code is locked until "$X" or a reset
  kRun,    // moves are being made
  kHold,   // "!" stopped the moves being made
  kJog,
  kSleep,
};

// The modal state "$G" reports.
struct Modes {
  Motion motion = Motion::kRapid;
  uint8_t plane = 0;  // 0 XY (G17), 1 ZX (G18), 2 YZ (G19)
  bool inches = false;
  bool incremental = false;
  bool inverse_time = false;
  uint8_t work = 0;     // 0..5 for G54..G59
  uint8_t spindle = 5;  // 3 (M3), 4 (M4), 5 (M5)
  bool operator==(const Modes&) const = default;
};

// The settings ("$n=value") that change answers.
struct Settings {
  float steps_per_mm[kAxes] = {250.0f, 250.0f, 250.0f};
  bool homing = false;  // $22: soft limits ($20) need it
  bool laser = true;
  bool operator==(const Settings&) const = default;
};

struct MachineState {
  Activity activity = Activity::kCheck;
  Modes modes;
  float feed = 0.0f;                  // mm/min (0: none yet)
  float speed = 0.0f;                 // S
  float position[kAxes] = {0, 0, 0};  // where the next move starts, mm
  float work_offsets[kWorkSystems][kAxes] = {};
  // The offsets of the work system in use, read when a block selects one.
  // NOTE: kept through a program end, which selects G54 without reading it.
  float work_origin[kAxes] = {0, 0, 0};
  float g28[kAxes] = {0, 0, 0};
  float g30[kAxes] = {0, 0, 0};
  float g92[kAxes] = {0, 0, 0};
  float tool_offset = 0.0f;  // G43.1, on Z
  int queued = 0;            // moves waiting for a cycle to start
  // Where the queued moves end, in steps: a move that ends on the same steps
  // is no move at all. Back at the machine's position (zero) after a reset.
  int32_t planned[kAxes] = {0, 0, 0};
  // A reset that one of GRBL's own commands asked for comes after the next
  // line has arrived, and throws that line away.
  bool reset_pending = false;
  std::string startup[2];  // "$N0=", "$N1=": run after each reset
  Settings settings;
  bool operator==(const MachineState&) const = default;
};

}  // namespace tolvane::grbl
