// What a conversion run carries from line to line, and leaves at its end.
#pragma once

#include <cstdint>

namespace tolvane {

// Everything that carries from one line to the next within one file. A fresh
// RunState starts every file.
struct RunState {
  bool FirstG0Pending = true;    // the "S0 " arming text is still due
  bool PreamblePending = true;   // the feed and power preamble is still due
  bool FirstFeedPending = true;  // the replacement F word is still due (ReplaceF)
  bool LaserLit = true;          // the laser is taken to be on; a Z above 0 clears it
  bool ModeWritten = false;      // "M3"/"M4" has been written once
  bool UnitsSeen = false;        // G20/G21 seen in the input or inserted
  bool CuttingMove = false;      // last X/Y line held "G1" (set) or "G0" (cleared)
  bool ArmingOpen = false;       // "S0 " was written without a line end; the next text continues it
  int32_t BlockCount = 0;        // blocks written since the start or the last dwell
  int32_t PauseCount = 0;        // dwells written
  float Coordinate = 0.0f;       // last number read after X or Y
  float MinX = 1e10f;
  float MinY = 1e10f;
  float MaxX = -1e10f;
  float MaxY = -1e10f;
};

}  // namespace tolvane
