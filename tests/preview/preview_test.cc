// The preview as a user sees it: small router jobs of our own converted, then
// drawn, and the picture asked where it is dark, red or blank.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/base/log_text.h"
#include "engine/job/convert.h"
#include "preview/preview.h"
#include "tests/support/memory_fs.h"

namespace tolvane::preview {
namespace {

struct Pixel {
  uint8_t r, g, b;
};

Pixel At(const Image& image, int x, int y) {
  const uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2]};
}

bool Dark(Pixel p) { return p.r < 120 && std::abs(p.r - p.g) < 20 && std::abs(p.r - p.b) < 20; }
bool Red(Pixel p) { return p.r > 180 && p.g < 60 && p.b < 60; }
bool Paper(Pixel p) { return p.r > 240 && p.g > 240 && p.b > 240; }

// The pixel the mm point (x, y) falls on.
void ToPixel(const View& view, double x, double y, int& px, int& py) {
  px = static_cast<int>(std::floor((x - view.center_x) / view.mm_per_pixel + view.width / 2.0));
  py = static_cast<int>(std::floor(view.height / 2.0 - (y - view.center_y) / view.mm_per_pixel));
}

// True when some pixel within `reach` of the mm point is `what`.
template <typename Test>
bool Near(const Image& image, const View& view, double x, double y, Test what, int reach = 2) {
  int px, py;
  ToPixel(view, x, y, px, py);
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const int qx = px + dx, qy = py + dy;
      if (qx >= 0 && qy >= 0 && qx < image.width && qy < image.height &&
          what(At(image, qx, qy))) {
        return true;
      }
    }
  }
  return false;
}

struct Drawn {
  Scene scene;
  View view;
  Image image;
  std::string log;
};

// Converts `job` as tolvane-cli --preview does and draws it at 800 x 600.
void Draw(const std::string& job, bool grbl_safe, Drawn& drawn) {
  testing::MemoryFileSystem files;
  files.files["job.tap"] = job;
  ConversionSettings settings;
  settings.GrblSafe = grbl_safe ? 1 : 0;
  LogText log;
  drawn.scene.Clear("job.tap");
  ASSERT_TRUE(ConvertFile("job.tap", "job.TXT", settings, log, files, Wording::kCommandLine, &drawn.scene))
      << log.text();
  drawn.scene.Finish();
  drawn.log = log.text();
  drawn.view = FitView(drawn.scene, 800, 600);
  drawn.image = Render(drawn.scene, drawn.view);
}

struct Point {
  double x, y;
};

// What a user looks for in the picture of a job.
struct Sight {
  const char* name;
  const char* job;
  bool grbl_safe;
  std::vector<Point> dark;   // burnt
  std::vector<Point> red;    // burnt where the router did not cut
  std::vector<Point> blank;  // nothing drawn
};

void PrintTo(const Sight& sight, std::ostream* os) { *os << sight.name; }

class SightTest : public ::testing::TestWithParam<Sight> {};

TEST_P(SightTest, PictureShowsWhatBurnsAndWhatDiffers) {
  const Sight& sight = GetParam();
  Drawn drawn;
  Draw(sight.job, sight.grbl_safe, drawn);
  for (const Point& p : sight.dark) {
    EXPECT_TRUE(Near(drawn.image, drawn.view, p.x, p.y, Dark)) << "not burnt at " << p.x << ", " << p.y;
  }
  for (const Point& p : sight.red) {
    EXPECT_TRUE(Near(drawn.image, drawn.view, p.x, p.y, Red)) << "not red at " << p.x << ", " << p.y;
  }
  for (const Point& p : sight.blank) {
    EXPECT_TRUE(Near(drawn.image, drawn.view, p.x, p.y, [](Pixel px) { return !Paper(px); }) ==
                false)
        << "drawn at " << p.x << ", " << p.y;
  }
  // Red only where the check found a burn off the cut (the caption's line
  // is red too, so the caption band is left out).
  int red = 0;
  for (int y = drawn.image.height / 4; y < drawn.image.height; ++y) {
    for (int x = 0; x < drawn.image.width; ++x) red += Red(At(drawn.image, x, y));
  }
  EXPECT_EQ(red > 0, !sight.red.empty()) << drawn.log;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SightTest,
    ::testing::Values(
        Sight{"Square",
              "G21\nG90\nG0 Z5\nG0 X10 Y10\nG1 Z-1 F300\nG1 X50 Y10 F1000\nG1 X50 Y50\n"
              "G1 X10 Y50\nG1 X10 Y10\nG0 Z5\nM30\n",
              false,
              {{30, 10}, {50, 30}, {30, 50}, {10, 30}, {12, 10}, {50, 48}},
              {},
              {{30, 30}, {20, 20}, {40, 40}, {20, 40}, {40, 20}}},
        // The laser stays lit across the traverse the router makes in the air.
        Sight{"FeedTraverseAtSafeHeight",
              "G21\nG90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\nG1 X20 Y0 F1000\nG1 Z5\n"
              "G1 X60 Y30\nG1 Z-1\nG1 X80 Y30\nG0 Z5\nM30\n",
              false,
              {{10, 0}, {70, 30}},
              {{30, 7.5}, {40, 15}, {50, 22.5}},
              {{60, 5}, {20, 25}}},
        // GRBL-safe burns the arc the router cuts in XZ along its XY shadow.
        Sight{"XzArcGrblSafe",
              "G21\nG90\nG0 Z5\nG0 X10 Y20\nG1 Z0 F300\nG18 G2 X30 Z0 I10 K0 F600\nG17\n"
              "G0 Z5\nM30\n",
              true,
              {{12, 20}, {20, 20}, {28, 20}},
              {},
              {{20, 25}, {20, 15}}},
        // An XY arc is drawn round, not as its chord.
        Sight{"XyArcIsRound",
              "G21\nG90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\nG2 X40 Y0 I20 J0 F1000\nG0 Z5\nM30\n",
              false,
              {{20, 20}, {2.68, 10}, {37.32, 10}},
              {},
              {{20, 0}, {20, 10}}}),
    [](const ::testing::TestParamInfo<Sight>& info) { return std::string(info.param.name); });

TEST(PreviewTest, HoverNamesTheLineOfARedStretchAndNothingElsewhere) {
  Drawn drawn;
  Draw("G21\nG90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\nG1 X20 Y0 F1000\nG1 Z5\nG1 X60 Y30\nG1 Z-1\n"
       "G1 X80 Y30\nG0 Z5\nM30\n",
       false, drawn);
  int x, y;
  ToPixel(drawn.view, 40, 15, x, y);
  EXPECT_EQ(MismatchLineAt(drawn.scene, drawn.view, x, y), 8u);
  ToPixel(drawn.view, 10, 0, x, y);
  EXPECT_EQ(MismatchLineAt(drawn.scene, drawn.view, x, y), 0u) << "a good burn is no mismatch";
  ToPixel(drawn.view, 60, 5, x, y);
  EXPECT_EQ(MismatchLineAt(drawn.scene, drawn.view, x, y), 0u);
}

TEST(PreviewTest, NothingBurntSaysSoInTheCaption) {
  Drawn drawn;
  Draw("G21\nG90\nG0 X10 Y10\nG0 X30 Y5\nM30\n", false, drawn);
  EXPECT_FALSE(drawn.scene.burns());
  EXPECT_TRUE(drawn.scene.burn_box().empty());
  const std::vector<std::string> caption = CaptionLines(drawn.scene);
  ASSERT_GE(caption.size(), 2u);
  EXPECT_EQ(caption[0], "job.tap");
  EXPECT_EQ(caption[1].rfind("Nothing burns", 0), 0u) << caption[1];
  // The travel is still drawn, and no box is claimed around a burn.
  EXPECT_TRUE(Near(drawn.image, drawn.view, 20, 7.5, [](Pixel p) { return !Paper(p); }));
  // The words are in the picture: the caption's second line is drawn red.
  int red = 0;
  for (int y = 0; y < drawn.image.height / 8; ++y) {
    for (int x = 0; x < drawn.image.width; ++x) red += Red(At(drawn.image, x, y));
  }
  EXPECT_GT(red, 50);
}

TEST(PreviewTest, CaptionNamesLengthsPowerAndFeed) {
  Drawn drawn;
  Draw("G21\nG90\nG0 Z5\nG0 X10 Y10\nG1 Z-1 F300\nG1 X50 Y10 F1000\nG1 X50 Y50\nG1 X10 Y50\n"
       "G1 X10 Y10\nG0 Z5\nM30\n",
       false, drawn);
  const std::vector<std::string> caption = CaptionLines(drawn.scene);
  ASSERT_EQ(caption.size(), 3u);
  EXPECT_NE(caption[1].find("Burns 160 mm"), std::string::npos) << caption[1];
  EXPECT_NE(caption[1].find("40 x 40 mm"), std::string::npos) << caption[1];
  EXPECT_NE(caption[2].find("S255"), std::string::npos) << caption[2];
  EXPECT_NE(caption[2].find("1000 mm/min"), std::string::npos) << caption[2];
}

// A burn along X from `x0` to `x1` on input line `line`.
CheckMove Burn(float x0, float x1, std::size_t line) {
  CheckMove move;
  move.side = CheckMove::kLaserBurn;
  move.from[0] = x0;
  move.to[0] = x1;
  move.power = 255;
  move.feed = 600;
  move.input_line = line;
  return move;
}

TEST(PreviewTest, AnArcsBoxAndLengthAreThoseOfTheArcItself) {
  // Arcs from every start quarter to every end, both ways, and whole turns:
  // the box reaches exactly the quarter points the arc passes; checked
  // against points taken all along it.
  constexpr double kPi = 3.14159265358979323846;
  const double ends[] = {0.0, 0.3, kPi / 2, 2.0, kPi, 3.9, 3 * kPi / 2, 5.5};
  for (const double start : ends) {
    for (const double end : ends) {
      for (const bool clockwise : {false, true}) {
        const double cx = 5.0, cy = -3.0, r = 7.5;
        CheckMove move;
        move.side = CheckMove::kLaserBurn;
        move.arc = true;
        move.clockwise = clockwise;
        move.from[0] = static_cast<float>(cx + r * std::cos(start));
        move.from[1] = static_cast<float>(cy + r * std::sin(start));
        move.to[0] = static_cast<float>(cx + r * std::cos(end));
        move.to[1] = static_cast<float>(cy + r * std::sin(end));
        move.center[0] = static_cast<float>(cx), move.center[1] = static_cast<float>(cy);
        move.power = 100, move.feed = 600, move.input_line = 1;
        Scene scene;
        scene.OnMove(move);
        scene.Finish();
        double sweep = end - start;
        if (clockwise && sweep >= -1e-9) sweep -= 2 * kPi;
        if (!clockwise && sweep <= 1e-9) sweep += 2 * kPi;
        Box along;
        for (int i = 0; i <= 100000; ++i) {
          const double a = start + sweep * i / 100000;
          along.min_x = std::min(along.min_x, cx + r * std::cos(a));
          along.max_x = std::max(along.max_x, cx + r * std::cos(a));
          along.min_y = std::min(along.min_y, cy + r * std::sin(a));
          along.max_y = std::max(along.max_y, cy + r * std::sin(a));
        }
        const Box& box = scene.burn_box();
        const std::string what = std::to_string(start) + " to " + std::to_string(end) +
                                 (clockwise ? " clockwise" : " counter-clockwise");
        EXPECT_NEAR(box.min_x, along.min_x, 1e-4) << what;
        EXPECT_NEAR(box.max_x, along.max_x, 1e-4) << what;
        EXPECT_NEAR(box.min_y, along.min_y, 1e-4) << what;
        EXPECT_NEAR(box.max_y, along.max_y, 1e-4) << what;
        EXPECT_NEAR(scene.totals().burn_mm, r * std::fabs(sweep), 1e-4) << what;
      }
    }
  }
}

TEST(PreviewTest, RedOnlyWhereTheCheckWouldReportIt) {
  // Rounding between the two machines' paths: a line found to differ by
  // less than the check reports is drawn as the burn it is.
  for (const double mm : {0.01, 2.0}) {
    Scene scene;
    scene.OnMove(Burn(0, 10, 1));
    scene.OnMismatch(1, Mismatch::kFalseBurn, mm);
    scene.OnMove(Burn(10, 20, 2));
    scene.Finish();
    std::size_t red = 0;
    for (const Scene::Stroke& s : scene.strokes()) red += s.kind == Scene::Stroke::kFalseBurn;
    EXPECT_EQ(red > 0, mm > 1.0) << mm << " mm";
    EXPECT_EQ(CaptionLines(scene).size(), mm > 1.0 ? 4u : 3u) << mm << " mm";
    EXPECT_NEAR(scene.totals().burn_mm, 20.0, 1e-6);
  }
}

// A move of a long job that never repeats: a zigzag over 300 x 200 mm.
CheckMove Zigzag(std::size_t i) {
  CheckMove move;
  move.side = i % 7 == 0 ? CheckMove::kLaserTravel : CheckMove::kLaserBurn;
  const auto at = [](std::size_t k, float xy[3]) {
    xy[0] = static_cast<float>((k * 7919) % 300000) / 1000.0f;
    xy[1] = static_cast<float>((k * 104729) % 200000) / 1000.0f;
    xy[2] = 0.0f;
  };
  at(i, move.from);
  at(i + 1, move.to);
  move.power = static_cast<float>(100 + i % 900);
  move.feed = 1000.0f;
  move.input_line = i + 1;
  return move;
}

TEST(PreviewTest, MemoryStaysUnderTheCapHoweverLongTheJob) {
  Scene scene("long.tap");
  constexpr std::size_t kMoves = 4'000'000;
  std::size_t peak = 0;
  for (std::size_t i = 0; i < kMoves; ++i) {
    scene.OnMove(Zigzag(i));
    if (i % 1000 == 0) scene.OnMismatch(i + 1, Mismatch::kFalseBurn, 1.0);
    if (i % 65536 == 0) peak = std::max(peak, scene.MemoryBytes());
  }
  scene.Finish();
  peak = std::max(peak, scene.MemoryBytes());
  EXPECT_LE(peak, Scene::kMaxBytes);
  EXPECT_GT(scene.grid_mm(), 0.002) << "so many moves must have been simplified";
  // What is left still shows the job: its extent and lengths are the whole job's.
  EXPECT_TRUE(scene.burns());
  EXPECT_NEAR(scene.burn_box().max_x - scene.burn_box().min_x, 300.0, 1.0);
  EXPECT_NEAR(scene.burn_box().max_y - scene.burn_box().min_y, 200.0, 1.0);
  EXPECT_EQ(scene.totals().top_power, 999.0f);
  EXPECT_GT(scene.stroke_count(), 1000u);
  // Kept as cells, it is drawn at any zoom: whole, very near and very far.
  const Image whole = Render(scene, FitView(scene, 400, 300));
  int drawn = 0, red = 0;
  for (int y = 0; y < whole.height; ++y) {
    for (int x = 0; x < whole.width; ++x) {
      drawn += Dark(At(whole, x, y)) || Red(At(whole, x, y));
      red += Red(At(whole, x, y));
    }
  }
  EXPECT_GT(drawn, 400 * 300 / 2) << "the job covers most of the picture";
  EXPECT_GT(red, 1000) << "its red stretches are drawn over it";
  for (const double mm_per_pixel : {1e-5, 1e5}) {
    const Image image = Render(scene, View{150.0, 100.0, mm_per_pixel, 200, 150});
    EXPECT_EQ(image.rgba.size(), 200u * 150u * 4u);
  }
}

TEST(PreviewTest, BandsDrawnApartMakeTheSamePicture) {
  // A job with travel, burns, arcs of several sizes, a red traverse and a
  // dashed box, and a job big enough to be kept as cells: bands of rows are
  // drawn on threads of their own, and a stroke that crosses a band's edge
  // must put the same pixels as when the picture is drawn whole.
  Drawn small;
  Draw("G21\nG90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\nG2 X40 Y0 I20 J0 F1000\n"
       "G3 X40.5 Y0.5 I0.25 J0.25\nG1 X7 Y33\nG1 Z5\nG1 X60 Y30\nG1 Z-1\n"
       "G1 X61 Y90\nG0 Z5\nM30\n",
       false, small);
  // The big job's cells are marked in bands of rows on several threads too.
  Scene big("big.tap"), marked_whole("big.tap");
  marked_whole.set_marking_threads(1);
  big.set_marking_threads(Scene::kMostMarkingThreads);
  for (Scene* scene : {&big, &marked_whole}) {
    for (std::size_t i = 0; i < 1'000'000; ++i) {
      scene->OnMove(Zigzag(i));
      if (i % 10000 == 0) scene->OnMismatch(i + 1, Mismatch::kLostCut, 1.0);
    }
    scene->Finish();
  }
  ASSERT_GT(big.grid_mm(), 0.002) << "the big job must be kept as cells";
  EXPECT_TRUE(big.cells().value == marked_whole.cells().value);
  // Its lengths and boxes, measured beside the marking, too.
  EXPECT_EQ(big.totals().burn_mm, marked_whole.totals().burn_mm);
  EXPECT_EQ(big.totals().travel_mm, marked_whole.totals().travel_mm);
  for (const auto box : {&Scene::burn_box, &Scene::extent}) {
    EXPECT_EQ((big.*box)().min_x, (marked_whole.*box)().min_x);
    EXPECT_EQ((big.*box)().max_y, (marked_whole.*box)().max_y);
  }
  for (const Scene* scene : {&small.scene, &big}) {
    const View fit = FitView(*scene, 333, 217);
    for (const View& view : {fit, FitView(*scene, 800, 600), ZoomAbout(fit, 100, 80, 7.0)}) {
      const Image whole = detail::RenderInBands(*scene, view, 1);
      for (const int bands : {2, 3, 8, 40}) {
        EXPECT_TRUE(detail::RenderInBands(*scene, view, bands).rgba == whole.rgba)
            << scene->name() << " " << view.width << "x" << view.height << " in " << bands
            << " bands";
      }
    }
  }
}

TEST(PreviewTest, ZoomKeepsThePointUnderThePointerAndPanFollowsTheDrag) {
  const View view{10.0, 20.0, 0.5, 800, 600};
  double before_x, before_y, after_x, after_y;
  PixelToMm(view, 100, 450, before_x, before_y);
  const View zoomed = ZoomAbout(view, 100, 450, 4.0);
  EXPECT_DOUBLE_EQ(zoomed.mm_per_pixel, 0.125);
  PixelToMm(zoomed, 100, 450, after_x, after_y);
  EXPECT_NEAR(after_x, before_x, 1e-9);
  EXPECT_NEAR(after_y, before_y, 1e-9);
  // What was under (100, 450) is under (130, 420) after a drag by (30, -30).
  const View moved = Pan(view, 30, -30);
  PixelToMm(moved, 130, 420, after_x, after_y);
  EXPECT_NEAR(after_x, before_x, 1e-9);
  EXPECT_NEAR(after_y, before_y, 1e-9);
}

TEST(PreviewTest, PngHasItsSignatureAndSize) {
  Image image{37, 21, std::vector<uint8_t>(37 * 21 * 4, 200)};
  const std::string png = EncodePng(image);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  const auto be32 = [&](std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 37u);
  EXPECT_EQ(be32(20), 21u);
  EXPECT_TRUE(EncodePng(Image{4, 4, {}}).empty()) << "pixels missing";
}

// The pixels a PNG of eight-bit RGBA rows holds, decoded with zlib; empty
// when it is not such a file.
std::vector<uint8_t> PngPixels(const std::string& png, int width, int height) {
  std::string idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t size = static_cast<std::size_t>(static_cast<uint8_t>(png[at])) << 24 |
                             static_cast<std::size_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
                             static_cast<std::size_t>(static_cast<uint8_t>(png[at + 2])) << 8 |
                             static_cast<uint8_t>(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, size);
    at += 12 + size;
  }
  const std::size_t row = static_cast<std::size_t>(width) * 4 + 1;
  std::vector<uint8_t> rows(row * height + 1);
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) !=
          Z_OK ||
      size != row * height) {
    return {};
  }
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    if (rows[y * row] != 0) return {};  // rows are written unfiltered
    pixels.insert(pixels.end(), rows.begin() + y * row + 1, rows.begin() + (y + 1) * row);
  }
  return pixels;
}

TEST(PreviewTest, PngHoldsThePicturesPixels) {
  Drawn drawn;
  Draw("G21\nG90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\nG2 X40 Y0 I20 J0 F1000\nG1 Z5\n"
       "G1 X60 Y30\nG0 Z5\nM30\n",
       false, drawn);
  const std::string png = EncodePng(drawn.image);
  EXPECT_TRUE(PngPixels(png, drawn.image.width, drawn.image.height) == drawn.image.rgba);
  // A picture of noise, which compresses badly, comes back whole too.
  Image noise{61, 47, std::vector<uint8_t>(61 * 47 * 4)};
  uint32_t state = 1;
  for (uint8_t& byte : noise.rgba) byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 16);
  EXPECT_TRUE(PngPixels(EncodePng(noise), 61, 47) == noise.rgba);
}

TEST(PreviewTest, PngIsWrittenWholeOrNotAtAll) {
  testing::MemoryFileSystem files;
  const Image image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
  files.files["old.png"] = "earlier";
  files.write_fails_after["old.png"] = 10;
  EXPECT_FALSE(WritePng(image, "old.png", files));
  EXPECT_EQ(files.files["old.png"], "earlier");
  EXPECT_TRUE(WritePng(image, "new.png", files));
  EXPECT_EQ(files.files["new.png"], EncodePng(image));
}

TEST(PreviewTest, SceneOfFileReconvertsWithoutWriting) {
  testing::MemoryFileSystem files;
  files.files["dir/job.tap"] = "G21\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\nG1 X30 Y0 F900\nG0 Z5\nM30\n";
  Scene scene;
  std::string error;
  ASSERT_TRUE(SceneOfFile("dir/job.tap", ConversionSettings{}, files, scene, error)) << error;
  EXPECT_EQ(scene.name(), "job.tap");
  EXPECT_NEAR(scene.totals().burn_mm, 30.0, 1e-3);
  EXPECT_EQ(files.files.size(), 1u) << "nothing written";
  EXPECT_FALSE(SceneOfFile("dir/none.tap", ConversionSettings{}, files, scene, error));
  EXPECT_NE(error.find("Cannot open"), std::string::npos) << error;
}

}  // namespace
}  // namespace tolvane::preview
