#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string_view>
#include <exception>
#include <thread>
#include <vector>

#include "engine/base/number_text.h"
#include "preview/font.h"
#include "preview/geometry.h"
#include "preview/preview.h"
#include "preview/slices.h"

namespace tolvane::preview {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kTravel{150, 175, 205};
constexpr Rgb kRed{225, 0, 0};
constexpr Rgb kOrange{255, 140, 0};
constexpr Rgb kZero{0, 100, 230};
constexpr Rgb kBox{0, 140, 60};
constexpr Rgb kInk{20, 20, 20};
constexpr Rgb kNothing{200, 0, 0};

// Pieces an arc is drawn with at most, however near the view.
constexpr int kMaxArcPieces = 1 << 16;

// How big the marks and letters are drawn: 1 up to 800 x 600, 2 at
// 1600 x 1200, and so on.
int UiScale(int width, int height) {
  return std::clamp(static_cast<int>(std::lround(std::min(width / 800.0, height / 600.0))), 1, 4);
}

int CaptionHeight(int lines, int scale) { return (lines * (kGlyphHeight + 4) + 6) * scale; }

// Draws into the rows [top, bottom) of an image: the picture is drawn in
// bands on several threads, each band by every primitive that reaches it,
// and a primitive puts the same pixels whichever band draws them.
class Canvas {
 public:
  Canvas(Image& image, int top, int bottom) : image_(image), top_(top), bottom_(bottom) {}

  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < top_ || x >= image_.width || y >= bottom_) return;
    uint8_t* p = &image_.rgba[(static_cast<std::size_t>(y) * image_.width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }

  static uint8_t Mix(uint8_t was, uint8_t to, double alpha) {
    return static_cast<uint8_t>(std::lround(was + (to - was) * alpha));
  }

  void Fill(int x0, int y0, int x1, int y1, Rgb c, double alpha = 1.0) {
    x0 = std::max(x0, 0), y0 = std::max(y0, top_);
    x1 = std::min(x1, image_.width), y1 = std::min(y1, bottom_);
    if (x0 >= x1 || y0 >= y1) return;
    // NOTE: a blend depends only on the value it is put on: each channel's
    // 256 are found once, not once a pixel.
    std::array<std::array<uint8_t, 256>, 3> mixed;
    if (alpha < 1.0) {
      for (int was = 0; was < 256; ++was) {
        const auto w = static_cast<uint8_t>(was);
        mixed[0][was] = Mix(w, c.r, alpha);
        mixed[1][was] = Mix(w, c.g, alpha);
        mixed[2][was] = Mix(w, c.b, alpha);
      }
    }
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = &image_.rgba[(static_cast<std::size_t>(y) * image_.width + x0) * 4];
      for (int x = x0; x < x1; ++x, p += 4) {
        if (alpha >= 1.0) {
          p[0] = c.r, p[1] = c.g, p[2] = c.b;
        } else {
          p[0] = mixed[0][p[0]], p[1] = mixed[1][p[1]], p[2] = mixed[2][p[2]];
        }
      }
    }
  }

  // A line between pixel positions, `width` pixels thick, dashed `dash`
  // pixels on and off when dash > 0; only its part near the picture, and
  // of that the steps near this canvas's rows, is walked.
  void Line(double x0, double y0, double x1, double y1, Rgb c, int width, int dash = 0) {
    const double pad = width + 2.0;
    // NOTE: clipped to the whole picture, not the band, so that every band
    // steps along the same points.
    if (!Clip(x0, y0, x1, y1, -pad, -pad, image_.width + pad, image_.height + pad)) return;
    const double dx = x1 - x0, dy = y1 - y0;
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    const int low = -(width - 1) / 2, high = width / 2;
    const double step_x = steps == 0 ? 0.0 : dx / steps, step_y = steps == 0 ? 0.0 : dy / steps;
    // Half a pixel on, so that truncating rounds to the nearest pixel
    // (the clipped line stays within a few pixels of the picture).
    const double base_x = x0 + 0.5 + pad, base_y = y0 + 0.5 + pad;
    const int shift = static_cast<int>(pad);
    // The steps whose pixels may reach rows [top_, bottom_), a step wider
    // each way than rounding could need.
    int first = 0, last = steps;
    const double reach_top = top_ - high + shift - 1.0, reach_bottom = bottom_ - low + shift + 1.0;
    if (step_y != 0.0) {
      double a = (reach_top - base_y) / step_y, b = (reach_bottom - base_y) / step_y;
      if (a > b) std::swap(a, b);
      first = static_cast<int>(std::clamp(std::floor(a) - 1.0, 0.0, static_cast<double>(steps) + 1));
      last = static_cast<int>(std::clamp(std::ceil(b) + 1.0, -1.0, static_cast<double>(steps)));
    } else if (base_y < reach_top || base_y > reach_bottom) {
      return;
    }
    const std::size_t row = static_cast<std::size_t>(image_.width) * 4;
    int last_x = INT_MIN, last_y = INT_MIN;
    for (int i = first; i <= last; ++i) {
      if (dash > 0 && (i / dash) % 2 == 1) continue;
      const int x = static_cast<int>(base_x + step_x * i) - shift;
      const int y = static_cast<int>(base_y + step_y * i) - shift;
      // NOTE: a step on the pixel of the one before puts the same pixels.
      if (x == last_x && y == last_y) continue;
      last_x = x, last_y = y;
      if (x + low >= 0 && y + low >= top_ && x + high < image_.width && y + high < bottom_) {
        uint8_t* p = &image_.rgba[(static_cast<std::size_t>(y + low) * image_.width + x + low) * 4];
        for (int by = low; by <= high; ++by, p += row) {
          for (int bx = 0; bx <= high - low; ++bx) {
            p[bx * 4] = c.r, p[bx * 4 + 1] = c.g, p[bx * 4 + 2] = c.b;
          }
        }
        continue;
      }
      for (int by = low; by <= high; ++by) {
        for (int bx = low; bx <= high; ++bx) Put(x + bx, y + by, c);
      }
    }
  }

  int top() const { return top_; }
  int bottom() const { return bottom_; }

  // `text` with its top left at (x, y), each font pixel `scale` pixels.
  void Text(int x, int y, std::string_view text, Rgb c, int scale) {
    for (const char ch : text) {
      const auto byte = static_cast<unsigned char>(ch);
      if ((byte & 0xC0) == 0x80) continue;
      const uint8_t* rows = Glyph(byte);
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int col = 0; col < kGlyphWidth; ++col) {
          if (((rows[row] >> (kGlyphWidth - 1 - col)) & 1) == 0) continue;
          Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
        }
      }
      x += kGlyphAdvance * scale;
    }
  }

 private:
  // Liang-Barsky: cuts the segment to the rectangle; false when none is left.
  static bool Clip(double& x0, double& y0, double& x1, double& y1, double left, double top,
                   double right, double bottom) {
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return false;
        continue;
      }
      const double r = q[i] / p[i];
      if (p[i] < 0.0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
    }
    if (!std::isfinite(t0) || !std::isfinite(t1)) return false;
    const double sx = x0, sy = y0;
    x0 = sx + dx * t0, y0 = sy + dy * t0;
    x1 = sx + dx * t1, y1 = sy + dy * t1;
    return true;
  }

  Image& image_;
  const int top_, bottom_;
};

struct Mapper {
  const View& v;
  double X(double mm) const { return (mm - v.center_x) / v.mm_per_pixel + v.width / 2.0 - 0.5; }
  double Y(double mm) const { return v.height / 2.0 - 0.5 - (mm - v.center_y) / v.mm_per_pixel; }
};

// Calls `piece(x0, y0, x1, y1)` in mm for the pieces `stroke` is drawn with
// at `mm_per_pixel`: itself when straight, chords no more than a quarter of
// a pixel off the arc otherwise.
template <typename Piece>
void ForEachDrawnPiece(const Scene::Stroke& s, double mm_per_pixel, Piece&& piece) {
  if (s.arc == 0) {
    piece(s.x0, s.y0, s.x1, s.y1);
    return;
  }
  const ArcShape arc = ShapeOf(s);
  const double r = arc.radius / mm_per_pixel;
  int pieces = 1;
  if (r > 0.25) {
    const double step = 2 * std::acos(1.0 - 0.25 / r);
    pieces = static_cast<int>(std::clamp(std::ceil(std::fabs(arc.sweep) / step), 1.0,
                                         static_cast<double>(kMaxArcPieces)));
  }
  double x = s.x0, y = s.y0;
  for (int i = 1; i <= pieces; ++i) {
    double nx = s.x1, ny = s.y1;
    if (i < pieces) {
      const double angle = arc.start + arc.sweep * i / pieces;
      nx = s.cx + arc.radius * std::cos(angle);
      ny = s.cy + arc.radius * std::sin(angle);
    }
    piece(x, y, nx, ny);
    x = nx, y = ny;
  }
}

// The part of the scene (mm) a canvas's rows show, `margin_mm` wider all round.
struct Reach {
  double x0, y0, x1, y1;
};
Reach ReachOf(const Canvas& canvas, const View& v, double margin_mm) {
  const double half_w = v.width * v.mm_per_pixel / 2 + margin_mm;
  // Pixel row y's centre is at center_y + (height / 2 - 0.5 - y) mm_per_pixel.
  const double below = v.center_y + (v.height / 2.0 - 0.5 - canvas.bottom()) * v.mm_per_pixel;
  const double above = v.center_y + (v.height / 2.0 + 0.5 - canvas.top()) * v.mm_per_pixel;
  return {v.center_x - half_w, below - margin_mm, v.center_x + half_w, above + margin_mm};
}

// True when the stroke may show in `reach` (its box, arcs by their circle).
bool MayShow(const Scene::Stroke& s, const Reach& reach) {
  double x0 = std::min(s.x0, s.x1), x1 = std::max(s.x0, s.x1);
  double y0 = std::min(s.y0, s.y1), y1 = std::max(s.y0, s.y1);
  if (s.arc != 0) {
    const double r = std::hypot(s.x0 - s.cx, s.y0 - s.cy);
    x0 = s.cx - r, x1 = s.cx + r, y0 = s.cy - r, y1 = s.cy + r;
  }
  return x1 >= reach.x0 && x0 <= reach.x1 && y1 >= reach.y0 && y0 <= reach.y1;
}

// A length as the scale and the box name it: "0.5", "12", "120.5".
std::string Mm(double mm, int decimals = 1) { return FixedText(mm, decimals, true); }

// The round length (1, 2 or 5 times a power of ten, in mm) nearest below
// `most`.
double RoundLength(double most) {
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * power <= most) return step * power;
  }
  return power;
}

std::string Range(float low, float high, std::string_view before, std::string_view after) {
  std::string text(before);
  text += FixedText(low, 1, true);
  if (high != low) {
    text += "-";
    text += before;
    text += FixedText(high, 1, true);
  }
  text += after;
  return text;
}

Rgb BurnColour(float power, float top) {
  // Full power black, the weakest burn a mid grey.
  const double share = top > 0.0f ? std::clamp(power / top, 0.0f, 1.0f) : 1.0;
  const auto grey = static_cast<uint8_t>(std::lround(150.0 * (1.0 - share)));
  return {grey, grey, grey};
}

// The pixel nearest a pixel position, kept within reach of any picture.
int PixelOf(double position) {
  return static_cast<int>(std::clamp(std::floor(position + 0.5), -1e8, 1e8));
}

// A job kept as cells: each cell a rectangle of its colour, at least a pixel.
void DrawCells(Canvas& canvas, const Scene& scene, const View& view) {
  const Scene::Cells& cells = scene.cells();
  if (cells.value.empty()) return;
  const Mapper map{view};
  const float top = scene.totals().top_power;
  const int n = Scene::kCells;
  // Only the cells in the canvas's rows of the view.
  const auto first = [&](double mm, double origin) {
    return static_cast<int>(std::clamp(std::floor((mm - origin) / cells.size), 0.0, static_cast<double>(n)));
  };
  const Reach reach = ReachOf(canvas, view, view.mm_per_pixel);
  const int i0 = first(reach.x0, cells.x0), i1 = std::min(n, first(reach.x1, cells.x0) + 1);
  const int j0 = first(reach.y0, cells.y0), j1 = std::min(n, first(reach.y1, cells.y0) + 1);
  for (int j = j0; j < j1; ++j) {
    const int top_px = PixelOf(map.Y(cells.y0 + (j + 1) * cells.size));
    const int bottom_px = std::max(top_px + 1, PixelOf(map.Y(cells.y0 + j * cells.size)));
    for (int i = i0; i < i1; ++i) {
      const uint16_t value = cells.at(i, j);
      if (value == 0) continue;
      const Rgb colour = value == Scene::kFalseBurnCell ? kRed
                         : value == Scene::kLostCutCell ? kOrange
                         : value == Scene::kTravelCell  ? kTravel
                                                        : BurnColour(value - Scene::kBurnCell, top);
      const int left = PixelOf(map.X(cells.x0 + i * cells.size));
      const int right = std::max(left + 1, PixelOf(map.X(cells.x0 + (i + 1) * cells.size)));
      canvas.Fill(left, top_px, right, bottom_px, colour);
    }
  }
}

void DrawStrokes(Canvas& canvas, const Scene& scene, const View& view, int scale) {
  const Mapper map{view};
  const float top = scene.totals().top_power;
  const int burn_width = scale;
  const Reach reach = ReachOf(canvas, view, 4.0 * scale * view.mm_per_pixel);
  // Travel first, then burns, then what differs on top of them.
  for (const Scene::Stroke::Kind kind :
       {Scene::Stroke::kTravel, Scene::Stroke::kBurn, Scene::Stroke::kLostCut,
        Scene::Stroke::kFalseBurn}) {
    for (const Scene::Stroke& s : scene.strokes()) {
      if (s.kind != kind || !MayShow(s, reach)) continue;
      Rgb colour = kTravel;
      int width = 1, dash = 0;
      switch (kind) {
        case Scene::Stroke::kTravel:
          dash = 3 * scale;
          break;
        case Scene::Stroke::kBurn:
          colour = BurnColour(s.power, top);
          width = burn_width;
          break;
        case Scene::Stroke::kLostCut:
          colour = kOrange;
          width = burn_width + 2;
          break;
        case Scene::Stroke::kFalseBurn:
          colour = kRed;
          width = burn_width + 2;
          break;
      }
      ForEachDrawnPiece(s, view.mm_per_pixel, [&](double x0, double y0, double x1, double y1) {
        canvas.Line(map.X(x0), map.Y(y0), map.X(x1), map.Y(y1), colour, width, dash);
      });
    }
  }
}

void DrawMarks(Canvas& canvas, const Scene& scene, const View& view, int scale) {
  const Mapper map{view};
  // Work zero.
  const double zx = map.X(0.0), zy = map.Y(0.0);
  const double arm = 10.0 * scale;
  canvas.Line(zx - arm, zy, zx + arm, zy, kZero, scale);
  canvas.Line(zx, zy - arm, zx, zy + arm, kZero, scale);
  // The burn's box and its size.
  const Box& box = scene.burn_box();
  if (!box.empty()) {
    // Drawn a little outside the burn, so that it never hides a burn on its edge.
    const double gap = 3.0 * scale;
    const double x0 = map.X(box.min_x) - gap, x1 = map.X(box.max_x) + gap;
    const double y0 = map.Y(box.max_y) - gap, y1 = map.Y(box.min_y) + gap;
    const int dash = 4 * scale;
    canvas.Line(x0, y0, x1, y0, kBox, 1, dash);
    canvas.Line(x1, y0, x1, y1, kBox, 1, dash);
    canvas.Line(x1, y1, x0, y1, kBox, 1, dash);
    canvas.Line(x0, y1, x0, y0, kBox, 1, dash);
    const std::string size =
        Mm(box.max_x - box.min_x) + " x " + Mm(box.max_y - box.min_y) + " mm";
    const int text_y = PixelOf(y1) + 3 * scale;
    canvas.Text(PixelOf(x0), text_y, size, kBox, scale);
  }
  // A millimetre scale: about a fifth of the picture's width.
  const double length = RoundLength(view.width / 5.0 * view.mm_per_pixel);
  const double pixels = length / view.mm_per_pixel;
  // Bottom right, clear of the box's size, which is written under its left.
  const int left = view.width - 12 * scale - static_cast<int>(pixels);
  const int base = view.height - 12 * scale;
  canvas.Fill(left - 4 * scale, base - (kGlyphHeight + 14) * scale,
              left + static_cast<int>(pixels) + 4 * scale, base + 4 * scale, kPaper, 0.85);
  canvas.Line(left, base, left + pixels, base, kInk, scale);
  canvas.Line(left, base - 4 * scale, left, base, kInk, scale);
  canvas.Line(left + pixels, base - 4 * scale, left + pixels, base, kInk, scale);
  canvas.Text(left, base - (kGlyphHeight + 8) * scale, Mm(length, 3) + " mm", kInk, scale);
}

void DrawCaption(Canvas& canvas, const Scene& scene, const View& view, int scale) {
  const std::vector<std::string> lines = CaptionLines(scene);
  canvas.Fill(0, 0, view.width, CaptionHeight(static_cast<int>(lines.size()), scale), kPaper, 0.85);
  int y = 4 * scale;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Rgb colour = i == 1 && !scene.burns()               ? kNothing
                       : lines[i].starts_with("Red:")    ? kRed
                       : lines[i].starts_with("Orange:") ? Rgb{200, 100, 0}
                                                         : kInk;
    canvas.Text(6 * scale, y, lines[i], colour, scale);
    y += (kGlyphHeight + 4) * scale;
  }
}

}  // namespace

std::vector<std::string> CaptionLines(const Scene& scene) {
  const Totals& t = scene.totals();
  std::vector<std::string> lines;
  lines.push_back(scene.name().empty() ? std::string("(no name)") : scene.name());
  if (!scene.burns()) {
    lines.push_back("Nothing burns: the laser never fires with power. Travel " + Mm(t.travel_mm) +
                    " mm.");
  } else {
    const Box& box = scene.burn_box();
    lines.push_back("Burns " + Mm(t.burn_mm) + " mm, travel " + Mm(t.travel_mm) + " mm, within " +
                    Mm(box.max_x - box.min_x) + " x " + Mm(box.max_y - box.min_y) +
                    " mm (X " + Mm(box.min_x) + " to " + Mm(box.max_x) + ", Y " +
                    Mm(box.min_y) + " to " + Mm(box.max_y) + ").");
    std::string used = "Power " + Range(t.min_power, t.top_power, "S", "");
    used += t.top_feed > 0.0f ? ", feed " + Range(t.min_feed, t.top_feed, "", " mm/min")
                              : ", no feed rate";
    lines.push_back(used + ".");
  }
  if (t.false_burn_mm > 0.0) {
    lines.push_back("Red: burns " + Mm(t.false_burn_mm) + " mm where the router did not cut.");
  }
  if (t.lost_cut_mm > 0.0) {
    lines.push_back("Orange: " + Mm(t.lost_cut_mm) + " mm the router cut do not burn.");
  }
  return lines;
}

View FitView(const Scene& scene, int width, int height) {
  View view;
  view.width = std::max(width, 1);
  view.height = std::max(height, 1);
  Box box = scene.extent();
  if (!scene.burn_box().empty() || !scene.lost_cut_box().empty()) {
    box = scene.burn_box();
    const Box& cut = scene.lost_cut_box();
    if (!cut.empty()) {
      box.min_x = std::min(box.min_x, cut.min_x), box.max_x = std::max(box.max_x, cut.max_x);
      box.min_y = std::min(box.min_y, cut.min_y), box.max_y = std::max(box.max_y, cut.max_y);
    }
  }
  // Work zero is always in the picture.
  box.min_x = std::min(box.min_x, 0.0), box.max_x = std::max(box.max_x, 0.0);
  box.min_y = std::min(box.min_y, 0.0), box.max_y = std::max(box.max_y, 0.0);
  const int scale = UiScale(view.width, view.height);
  const int top = CaptionHeight(static_cast<int>(CaptionLines(scene).size()), scale) + 8 * scale;
  const int bottom = 36 * scale, side = 16 * scale;
  const double room_w = std::max(view.width - 2 * side, 16);
  const double room_h = std::max(view.height - top - bottom, 16);
  // A job of no size (zero alone) is shown 100 mm across.
  const double size_w = std::max(box.max_x - box.min_x, 1e-3);
  const double size_h = std::max(box.max_y - box.min_y, 1e-3);
  view.mm_per_pixel = std::max(size_w / room_w, size_h / room_h);
  if (box.max_x - box.min_x < 1e-3 && box.max_y - box.min_y < 1e-3) {
    view.mm_per_pixel = 100.0 / room_w;
  }
  view.center_x = (box.min_x + box.max_x) / 2;
  // The room below the caption and above the scale, centred on the box.
  view.center_y = (box.min_y + box.max_y) / 2 + (top - bottom) / 2.0 * view.mm_per_pixel;
  return view;
}

View ZoomAbout(const View& view, int x, int y, double factor) {
  if (!(factor > 0.0)) return view;
  double mx, my;
  PixelToMm(view, x, y, mx, my);
  View zoomed = view;
  zoomed.mm_per_pixel = std::clamp(view.mm_per_pixel / factor, 1e-5, 1e5);
  const double applied = view.mm_per_pixel / zoomed.mm_per_pixel;
  zoomed.center_x = mx + (view.center_x - mx) / applied;
  zoomed.center_y = my + (view.center_y - my) / applied;
  return zoomed;
}

View Pan(const View& view, int dx, int dy) {
  View moved = view;
  moved.center_x -= dx * view.mm_per_pixel;
  moved.center_y += dy * view.mm_per_pixel;
  return moved;
}

void PixelToMm(const View& view, int x, int y, double& mm_x, double& mm_y) {
  mm_x = view.center_x + (x + 0.5 - view.width / 2.0) * view.mm_per_pixel;
  mm_y = view.center_y - (y + 0.5 - view.height / 2.0) * view.mm_per_pixel;
}

Image Render(const Scene& scene, const View& view) {
  // NOTE: a big picture of a big job takes long enough to draw that the
  // bands are drawn side by side; every band walks the whole scene, so a
  // band is not made smaller than kBandRows.
  constexpr int kBandRows = 64, kMostBands = 8;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return detail::RenderInBands(scene, view,
                               std::clamp(std::min(cores, view.height / kBandRows), 1, kMostBands));
}

namespace detail {

Image RenderInBands(const Scene& scene, const View& view, int bands) {
  Image image;
  image.width = std::max(view.width, 1);
  image.height = std::max(view.height, 1);
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 255);
  View v = view;
  v.width = image.width, v.height = image.height;
  if (!(v.mm_per_pixel > 0.0) || !std::isfinite(v.mm_per_pixel)) v.mm_per_pixel = 1.0;
  const int scale = UiScale(v.width, v.height);
  const auto draw = [&](int top, int bottom) {
    Canvas canvas(image, top, bottom);
    DrawCells(canvas, scene, v);
    DrawStrokes(canvas, scene, v, scale);
    DrawMarks(canvas, scene, v, scale);
    DrawCaption(canvas, scene, v, scale);
  };
  bands = std::clamp(bands, 1, image.height);
  const auto band_top = [&](int band) {
    return static_cast<int>(static_cast<long long>(image.height) * band / bands);
  };
  std::vector<std::exception_ptr> thrown(static_cast<std::size_t>(bands));
  const auto draw_band = [&](int band) {
    try {
      draw(band_top(band), band_top(band + 1));
    } catch (...) {
      thrown[static_cast<std::size_t>(band)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  // Band 0 and the bands no thread could be had for are drawn here.
  const int drawn_here = StartSlices(1, bands, draw_band, threads);
  draw_band(0);
  for (int band = drawn_here; band < bands; ++band) draw_band(band);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : thrown) {
    if (failure) std::rethrow_exception(failure);
  }
  return image;
}

}  // namespace detail

std::size_t MismatchLineAt(const Scene& scene, const View& view, int x, int y, int radius) {
  double mx, my;
  PixelToMm(view, x, y, mx, my);
  const double reach = radius * view.mm_per_pixel;
  std::size_t best_line[2] = {0, 0};  // red, orange
  double best[2] = {reach, reach};
  for (const Scene::Stroke& s : scene.strokes()) {
    if (s.kind != Scene::Stroke::kFalseBurn && s.kind != Scene::Stroke::kLostCut) continue;
    const int which = s.kind == Scene::Stroke::kFalseBurn ? 0 : 1;
    ForEachDrawnPiece(s, view.mm_per_pixel, [&](double x0, double y0, double x1, double y1) {
      const double dx = x1 - x0, dy = y1 - y0;
      const double length2 = dx * dx + dy * dy;
      const double t =
          length2 > 0.0 ? std::clamp(((mx - x0) * dx + (my - y0) * dy) / length2, 0.0, 1.0) : 0.0;
      const double d = std::hypot(x0 + dx * t - mx, y0 + dy * t - my);
      if (d <= best[which]) {
        best[which] = d;
        best_line[which] = s.line;
      }
    });
  }
  return best_line[0] != 0 ? best_line[0] : best_line[1];
}

}  // namespace tolvane::preview
