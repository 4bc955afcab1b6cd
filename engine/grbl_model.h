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

// GRBL's error `code` in a few words ("unsupported command").
std::string_view GrblErrorText(int code);

}  // namespace tolvane
