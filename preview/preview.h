// A picture of one conversion, drawn without a toolkit: what the laser burns
// (dark, shaded by power), where it travels (thin, light), where it burns but
// the router did not cut (red) and where the router cut but it does not burn
// (orange), work zero, the burn's box with its size, a millimetre scale and a
// caption. The windows and --preview draw the same Scene.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/move_sink.h"
#include "engine/base/settings.h"
#include "engine/text/file_system.h"

namespace tolvane::preview {

// What part of the scene a picture shows: the point (mm) at its centre, its
// scale and its size in pixels. Y grows up in mm and down in pixels.
struct View {
  double center_x = 0.0, center_y = 0.0;
  double mm_per_pixel = 1.0;
  int width = 0, height = 0;
};

// Pixels, rows top to bottom, four bytes each (R, G, B, A; A always 255).
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A box in mm; empty until something widened it.
struct Box {
  double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
  bool empty() const { return min_x > max_x; }
};

// What the caption says about a job.
struct Totals {
  double burn_mm = 0.0, travel_mm = 0.0;  // XY path
  double false_burn_mm = 0.0, lost_cut_mm = 0.0;
  float min_power = 0.0f, top_power = 0.0f;  // S on burning moves
  float min_feed = 0.0f, top_feed = 0.0f;    // mm/min on burning moves
  std::size_t burn_moves = 0;
  std::size_t mismatched_lines = 0;
};

// What one conversion's moves leave to draw, in bounded memory: moves are
// kept as strokes (on a grid far finer than a pixel; a stroke drawn again is
// kept once) until there are kMaxStrokes of them; past that the job is kept
// as cells (a square of kCells x kCells over the ground it covers, each the
// strongest thing drawn on it: red, orange, the strongest burn, travel) and
// only its first kMaxMismatchStrokes red and orange strokes stay strokes, so
// a job of any size is drawn in at most kMaxBytes. Red and orange strokes
// keep their input line. Give it to the conversion (ConvertFile, or a batch
// host's MovesFor) as its MoveSink, then call Finish.
class Scene : public MoveSink {
 public:
  static constexpr std::size_t kMaxBytes = 24u << 20;
  static constexpr int kCells = 1024;
  static constexpr std::size_t kMaxMismatchStrokes = 1u << 16;

  explicit Scene(std::string name = {});
  ~Scene() override;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void OnMove(const CheckMove& move) override;
  void OnMismatch(std::size_t input_line, Mismatch kind, double mm) override;
  // Ends the stream: call once the conversion returned, before drawing.
  void Finish();
  // Empties the scene for another conversion.
  void Clear(std::string name = {});

  // True when the scene ran out of memory and gave up: there is nothing to
  // draw, and the conversion went on without it.
  bool failed() const { return failed_; }

  // How many threads mark the cells at most (by default up to
  // kMostMarkingThreads, as the cores allow; 1: on the thread that gives the
  // moves); the cells do not depend on it.
  static constexpr int kMostMarkingThreads = 3;
  void set_marking_threads(int threads) {
    marking_threads_ = std::clamp(threads, 1, kMostMarkingThreads);
  }

  // The file name the caption shows.
  const std::string& name() const { return name_; }
  bool burns() const { return totals_.burn_moves > 0; }
  const Totals& totals() const { return totals_; }
  // The XY extent of the burning moves, and of everything drawn (with zero).
  const Box& burn_box() const { return burn_box_; }
  const Box& extent() const { return extent_; }
  // The XY extent of the router's cuts drawn orange.
  const Box& lost_cut_box() const { return lost_cut_box_; }
  // Bytes the scene holds now; never more than kMaxBytes after a move.
  std::size_t MemoryBytes() const;
  std::size_t stroke_count() const { return strokes_.size(); }
  // The finest detail (mm) kept: the strokes' grid, or the side of a cell.
  double grid_mm() const { return cells_.value.empty() ? grid_ : cells_.size; }

  // A straight piece or an XY arc as drawn.
  struct Stroke {
    enum Kind : uint8_t { kTravel, kBurn, kLostCut, kFalseBurn };
    float x0, y0, x1, y1;
    float cx, cy;        // arcs: the centre
    float power;         // S of a burn
    uint32_t line;       // input line (1-based, saturated), for red and orange
    Kind kind;
    int8_t arc;          // 0 straight, 1 clockwise, -1 counter-clockwise
  };
  const std::vector<Stroke>& strokes() const { return strokes_; }

  // What a job of too many strokes is kept as; no cells until then. A cell
  // is 0 (nothing), kTravelCell, kBurnCell + S (the strongest burn on it,
  // S at most kMaxCellPower), kLostCutCell or kFalseBurnCell, the stronger
  // kept where two meet.
  static constexpr uint16_t kTravelCell = 1, kBurnCell = 2, kMaxCellPower = 0xff00,
                            kLostCutCell = 0xfffe, kFalseBurnCell = 0xffff;
  struct Cells {
    double x0 = 0.0, y0 = 0.0;  // mm: the lower left corner of cell (0, 0)
    double size = 0.0;          // mm: the side of a cell
    // kCells x kCells, in tiles of kTile x kTile, so that the cells a short
    // line crosses lie close together in memory: see Index.
    std::vector<uint16_t> value;
    static constexpr int kTile = 32;
    // Where cell (i, j), column i from x0 and row j from y0 upwards, is in `value`.
    static std::size_t Index(int i, int j) {
      // NOTE: unsigned, as i and j are never negative: the divisions are shifts.
      const auto u = static_cast<std::size_t>(i), v = static_cast<std::size_t>(j);
      const std::size_t tile = v / kTile * (kCells / kTile) + u / kTile;
      return tile * kTile * kTile + v % kTile * kTile + u % kTile;
    }
    uint16_t at(int i, int j) const { return value[Index(i, j)]; }
  };
  const Cells& cells() const { return cells_; }

 private:
  void TakeMove(const CheckMove& move);
  void GiveUp();
  void Add(const Stroke& stroke);
  void AddMove(const CheckMove& move, Stroke::Kind kind);
  void FlushLine();
  // Turns the strokes into cells, keeping the first red and orange ones.
  void Bake();
  // Marks a stroke on the cells: strokes wait in a batch, which is marked on
  // threads of its own (HandOverMarks) while the next fills; EndMarking
  // waits for them, MarkWaiting marks all that waits.
  void Mark(const Stroke& stroke) { Wait(marks_[filling_marks_], stroke); }
  // Adds a burn or travel stroke's length and reach to the job's, beside
  // the marking.
  void Measure(const Stroke& stroke) { Wait(measures_[filling_marks_], stroke); }
  // Puts `stroke` in the filling `batch`, handing the batches over when full.
  void Wait(std::vector<Stroke>& batch, const Stroke& stroke);
  void HandOverMarks();
  void EndMarking();
  void MarkWaiting();
  void Rasterize(const Stroke& stroke, uint16_t* cells) const;
  // Takes the strongest of each cell the marking threads marked into cells_.
  void MergeMarked();
  // Doubles the cells' side until (x, y) is on them.
  void Cover(double x, double y);

  std::string name_;
  Totals totals_;
  Box burn_box_, extent_, lost_cut_box_;
  std::vector<Stroke> strokes_;
  // The current input line's strokes, coloured when OnMismatch names the line.
  std::vector<Stroke> line_strokes_;
  std::vector<uint64_t> seen_;  // hashes of strokes kept, by hash
  std::size_t line_ = 0;
  double grid_;
  std::size_t cap_;  // strokes kept at most before they become cells
  Cells cells_;
  std::vector<Stroke> marks_[2];
  std::vector<Stroke> measures_[2];
  // What the blocks of the measured strokes handed over add up to.
  struct Measured {
    double burn_mm = 0.0, travel_mm = 0.0;
    Box burn, extent;
  };
  std::vector<Measured> measured_;
  // Cells the second and later marking threads mark, merged by MergeMarked.
  std::vector<std::vector<uint16_t>> marked_;
  bool handed_ = false;  // a batch is with the marking threads
  int filling_marks_ = 0;
  std::vector<std::thread> marking_;
  int marking_threads_;
  bool failed_ = false;
};

// The view that shows the job in `width` x `height` pixels, with a margin and
// room for the caption: what burns, the orange cuts and work zero (travel
// may reach beyond: a parking move far away does not shrink the job); when
// nothing burns, everything drawn and zero.
View FitView(const Scene& scene, int width, int height);
// `view` zoomed by `factor` (above 1 nearer) keeping the point under pixel
// (x, y) where it is; and moved by (dx, dy) pixels as a drag moves it.
View ZoomAbout(const View& view, int x, int y, double factor);
View Pan(const View& view, int dx, int dy);
// The mm point under the centre of pixel (x, y).
void PixelToMm(const View& view, int x, int y, double& mm_x, double& mm_y);

// Draws `scene` in `view`: arcs segmented to the pixel at this scale.
Image Render(const Scene& scene, const View& view);
namespace detail {
// Render with the picture drawn in `bands` bands of rows, each on a thread of
// its own where one can be had; the pixels do not depend on `bands`.
Image RenderInBands(const Scene& scene, const View& view, int bands);
}  // namespace detail
// The caption's lines, as Render writes them at the top: the file name, what
// burns (or that nothing does) with its box, the power and feed used, and
// the red and orange lengths.
std::vector<std::string> CaptionLines(const Scene& scene);

// The input line of the red or orange stretch within `radius` pixels of
// pixel (x, y) in `view` (red first, then the nearest), 0 when there is none.
std::size_t MismatchLineAt(const Scene& scene, const View& view, int x, int y, int radius = 4);

// The scene of one file of a batch: converts `input` again with `settings`
// into `scene` (cleared first, named after the file), reading through
// `files` and discarding the output, so a window keeps only the list of
// its batch's files and one scene at a time. False, with the reason in
// `error`, when the file does not convert.
bool SceneOfFile(const std::string& input, const ConversionSettings& settings, FileSystem& files,
                 Scene& scene, std::string& error);

// `image` as a PNG file's bytes; empty when it cannot be encoded.
std::string EncodePng(const Image& image);
// Writes `image` as a PNG to `path` as outputs are written (a temporary file
// put in place whole, or nothing). False when that failed.
bool WritePng(const Image& image, const std::string& path, FileSystem& files);

}  // namespace tolvane::preview
