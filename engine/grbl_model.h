// A model of how GRBL 1.1h (laser mode, $32=1) takes the lines of a job:
// which lines it rejects and why, and where its laser burns.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/gcode_model.h"

namespace tolvane {

// GRBL's answer to one line and what the line made the machine do.
struct GrblStep {
  int error = 0;           // 0 when accepted, else GRBL's error number
  bool dollar = false;     // a "$" system command, run by GRBL itself
  bool feed_hold = false;  // the line holds "!", which pauses GRBL wherever it is
  bool program_end = false;
  bool units_block = false;  // the line named G20 or G21
  Move move;                 // in millimetres, machine coordinates; kNone if no motion
  bool burn = false;         // the laser is lit along `move`
};

inline constexpr float kGrblMmPerInch = 25.4f;

// The value of digits `digits_value` times ten to `exponent`, in GRBL's float
// arithmetic.
inline float ScaledGrblNumber(uint32_t digits_value, int exponent, bool negative) {
  float v = static_cast<float>(digits_value);
  if (v != 0) {
    while (exponent <= -2) {
      v *= 0.01f;
      exponent += 2;
    }
    if (exponent < 0) {
      v *= 0.1f;
    } else {
      for (; exponent > 0; --exponent) v *= 10.0f;
    }
  }
  return negative ? -v : v;
}

// `number` as GRBL reads it (in its float arithmetic).
inline float GrblNumber(const Decimal& number) {
  return ScaledGrblNumber(number.digits, -number.decimals, number.negative);
}

// GRBL's parser state from line to line, in our own words. Starts as a freshly
// reset GRBL with its default settings.
class GrblModel {
 public:
  // The longest line GRBL takes, counting what is left after it strips blanks
  // and comments.
  static constexpr int kLineBufferSize = 80;

  // Feeds one line as GRBL receives it, without its line end. A rejected line
  // changes nothing, as in GRBL.
  GrblStep Execute(std::string_view line);

  // For a caller that follows plain blocks (see PlainBlock) without Execute:
  // the state it needs, what GRBL makes of a block's words, and taking the
  // end of such a run back.
  struct PlainView {
    bool ready = false;  // XY plane, absolute, feed per minute, motion G0..G3, no XY offsets
    uint8_t motion = 0;
    bool inches = false;
    bool feed = false;           // a feed rate is set
    bool burns = false;          // M3/M4 with power above 0: a G1..G3 move burns
    float position[2] = {0, 0};  // X, Y in mm
  };
  PlainView Plain() const;
  // The position, in mm, an X (axis 0) or Y (1) word moves to in absolute distance.
  float PlainTarget(int axis, const Decimal& number) const {
    return PlainOffset(number) + (coord_system_[axis] + coord_offset_[axis]);
  }
  // An I or J word in mm (an F word in mm per minute).
  float PlainOffset(const Decimal& number) const {
    const float value = GrblNumber(number);
    return inches_ ? value * kGrblMmPerInch : value;
  }
  // What an accepted run of plain blocks did: the last motion named, and the
  // last X, Y and F words (each null when no block of the run had it).
  void TakePlainBlocks(int motion, const Decimal* x, const Decimal* y, const Decimal* feed);

 private:
  int Parse(const char* line, GrblStep& step);

  using Vector = std::array<float, 3>;
  // Modal state.
  uint8_t motion_ = 0;  // 0, 1, 2, 3, 80; 140..145 for the probes G38.2..G38.5
  uint8_t plane_ = 0;   // 0 XY, 1 ZX, 2 YZ
  bool inches_ = false;
  bool incremental_ = false;
  bool inverse_time_ = false;
  uint8_t coord_select_ = 0;  // 0 = G54
  uint8_t spindle_ = 0;       // 0 off, 1 M3, 2 M4
  uint8_t coolant_ = 0;
  bool tool_length_dynamic_ = false;
  float feed_ = 0.0f;
  float spindle_speed_ = 0.0f;
  Vector position_{};  // machine coordinates, mm
  Vector coord_system_{};
  Vector coord_offset_{};
  float tool_length_offset_ = 0.0f;
  // Stored coordinate data: G54..G59, then G28 and G30.
  std::array<Vector, 8> stored_{};
};

// GRBL's check of an arc given by its centre offset `i`, `j` (mm) from the
// start, with its end `x`, `y` (mm) from the start: 0 when the end is on the
// circle closely enough, else the error GRBL gives.
int ArcOffsetError(float x, float y, float i, float j);

// GRBL's error `code` in a few words ("unsupported command").
std::string_view GrblErrorText(int code);

}  // namespace tolvane
