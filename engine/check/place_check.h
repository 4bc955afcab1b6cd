// The part of the check that looks at where a job burns rather than how much:
// the router's cuts and the laser's burns compared in machine coordinates
// line by line, and what a file does to where its work coordinates lie (its
// stock top, its offsets, its start in Z).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/stock_top.h"
#include "engine/base/wording.h"
#include "engine/gcode/geometry.h"
#include "engine/gcode/router.h"
#include "engine/gcode/words.h"

namespace tolvane {

class PlaceCheck {
 public:
  // Each block the router runs, on input line `input_line`.
  void RouterBlock(std::string_view line, const Block& block, const BlockEffect& effect,
                   std::size_t input_line);
  // A router move that cuts, in the file's units (`scale` mm each), and the
  // stock surface it cuts below.
  void RouterCut(const Move& move, double surface, double scale);
  // A move the laser burns along, in mm of machine coordinates.
  void LaserBurn(const Move& move);
  // The end of input line `input_line`; `lengths_agree` when the laser burnt
  // as much as the router cut on it (else a length finding covers the line).
  void EndLine(std::size_t input_line, bool lengths_agree);
  void NoteStockTop(const StockTop& top) { top_ = top; }
  // What the lines that follow a homing are looked at for: 0 before a "$H",
  // 1 after it until an origin is set, 2 after that.
  int HomeState() const { return homed_line_ == 0 ? 0 : origin_from_home_ == 0 ? 1 : 2; }
  // Takes up `state` (of HomeState), before any line.
  void ResumeHome(int state) {
    homed_line_ = state >= 1;
    origin_from_home_ = state >= 2;
  }
  // Adds what `ahead` found on the lines after this one's, which it numbered
  // from 0 (this one's are `line_base`), resumed from this one's HomeState,
  // between lines.
  void Absorb(const PlaceCheck& ahead, std::size_t line_base);

  // Appends the "Check: " lines of what was found, their next steps in
  // `wording`.
  void Report(Wording wording, std::vector<std::string>& lines) const;

 private:
  struct Box {
    double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
    bool empty() const { return low[0] > high[0]; }
    void Widen(double x, double y);
  };

  Box cut_, burn_;          // of the line being followed, mm of machine coordinates
  double misplaced_ = 0.0;  // the farthest a line's burn lay from its cut, mm
  std::size_t misplaced_line_ = 0;
  std::size_t homed_line_ = 0;        // the first "$H"
  std::size_t origin_from_home_ = 0;  // the first origin set from there
  std::size_t z_assumed_line_ = 0;
  std::size_t no_radius_ = 0, no_radius_line_ = 0;
  StockTop top_;
};

}  // namespace tolvane
