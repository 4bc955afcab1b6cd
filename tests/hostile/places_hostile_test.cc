// Router files that would burn a laser job somewhere else than the router
// cut, or burn it wrongly without a word: work offsets, machine moves, arc
// centre modes, inverse-time feeds, stock tops away from Z 0, arcs GRBL
// cannot take. Each row: what GRBL-safe writes or why it refuses, what the
// check says of both conversions; every GRBL-safe output must be one GRBL
// accepts line for line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/check/line_check.h"
#include "engine/grbl/grbl.h"
#include "tests/support/convert_file.h"

namespace tolvane {
namespace {

using testing::Convert;
using testing::Converted;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The "Check: " lines of a log.
std::vector<std::string> CheckLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::string line : Lines(log)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("Check: ")) lines.push_back(line);
  }
  return lines;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

struct PlaceCase {
  const char* name;
  const char* input;
  void (*tweak)(ConversionSettings&);
  std::vector<std::string> written;        // lines GRBL-safe writes, in this order
  std::vector<std::string> unwritten;      // lines it must not write
  const char* refusal;                     // GRBL-safe's ERROR line, when it refuses
  const char* summary;                     // GRBL-safe's summary, when it matters
  std::vector<std::string> safe_check;     // GRBL-safe's "Check: " lines, all of them
  std::vector<std::string> default_check;  // lines the default conversion's check gives
  std::vector<std::string> default_never;  // what none of its lines may hold
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

void Defaults(ConversionSettings&) {}

const PlaceCase kCases[] = {
    {"InverseTimeFeedBecomesPerMinute",
     "G21\nG0Z5\nG0X0Y0\nG1Z-1F100\nG93 G1X50F0.5\nG94\nG1X60F100\nG0Z5\nM30\n",
     Defaults,
     {"G90 G94", "G1 X50 Y0 F25 S255", "G1 X60 Y0 F100"},
     {},
     nullptr,
     nullptr,
     {},
     {},
     {"where the router", "GRBL rejects"}},
    {"InverseTimeThenTheFeedBefore",
     // The feed before G93 comes back after G94: written again, not taken
     // as the one GRBL still holds.
     "G21\nG0Z5\nG0X0Y0\nG1Z-1F100\nG1X10F100\nG93 G1X20F100\nG94\nG1X30F100\nG0Z5\nM30\n",
     Defaults,
     {"G1 X10 Y0 F100 S255", "G1 X20 Y0 F1000", "G1 X30 Y0 F100"},
     {},
     nullptr,
     nullptr,
     {},
     {},
     {"where the router", "GRBL rejects"}},
    {"InverseTimeMoveWithoutItsF",
     "G21\nG0Z5\nG0X0Y0\nG1Z-1F100\nG93\nG1X50\nM30\n",
     Defaults,
     {},
     {},
     "ERROR: job.tap cannot be converted safely: line 6: a move in inverse time (G93) with no F "
     "word.",
     nullptr,
     {},
     {},
     {}},
    {"AbsoluteArcCentres",
     "G21\nG90.1\nG0Z5\nG0X10Y0\nG1Z-1F100\nG2X20Y0I15J0\nG0Z5\nM30\n",
     Defaults,
     {"G0 X10 Y0", "G2 X20 Y0 I5 J0 F100 S255"},
     {"G90.1"},
     nullptr,
     "Min X = 10.000000, Y = 0.000000, Max X = 20.000000, Y = 5.000000, Done.",
     {},
     {"Check: GRBL rejects output line 2 \"G90.1\" (input line 2): error 20, unsupported word or "
      "command; try --grbl-safe.",
      "Check: 15.7 mm the router cut do not burn, first at input line 6; try --grbl-safe."},
     {}},
    {"StepAndRepeatByG92",
     "G21\nG0Z5\nG0X0Y0\nG1Z-1F100\nG1X10\nG0Z5\nG92X-50\nG0X0Y0\nG1Z-1\nG1X10\nG0Z5\nM30\n",
     Defaults,
     {"G1 X10 Y0 F100 S255", "G92 X-50", "G0 X0 Y0", "G1 X10 Y0", "G92.1", "M30"},
     {},
     nullptr,
     "Min X = 0.000000, Y = 0.000000, Max X = 70.000000, Y = 0.000000, Done.",
     {},
     {},
     {"where the router"}},
    {"ArcOfNoRadiusAtDepth",
     "G21\nG0Z5\nG0X0Y0\nG1Z-1F100\nG2X10Y0I0J0\nG0Z5\nM30\n",
     Defaults,
     {},
     {},
     "ERROR: job.tap cannot be converted safely: line 5: an arc whose centre is its start (no "
     "radius) and whose end is not.",
     nullptr,
     {},
     {"Check: input line 5 is an arc whose centre is its start (no radius): it cuts nothing."},
     {"none of the"}},
    {"WorkOriginSetAfterHoming",
     "G21\n$H\nG10 L20 P1 X-100 Y50 Z10\nG54\nG0Z5\nG0X0Y0\nG1Z-1F100\nG1X10\nG0Z5\nM30\n",
     Defaults,
     {"$H", "G21", "G10 L20 P1 X-100 Y50", "G54", "G0 X0 Y0", "G1 X10 Y0 F100 S255"},
     {},
     nullptr,
     nullptr,
     {"Check: output line 1 \"$H\" is a command to GRBL itself, not part of the job (error 5 with "
      "GRBL's defaults: homing is not enabled); send it to GRBL yourself if it is needed, or "
      "take it out.",
      "Check: input line 3 sets the work origin from where homing ($H, input line 2) left the "
      "machine: the job burns where the laser's own homing and travel put it."},
     {"Check: input line 3 sets the work origin from where homing ($H, input line 2) left the "
      "machine: the job burns where the laser's own homing and travel put it."},
     {"where the router"}},
    {"WorkSystemsSetByL2",
     "G21\nG10 L2 P2 X100 Y50\nG10 L2 P2 Z-5\nG55\nG0Z5\nG0X0Y0\nG1Z-1F100\nG1X10\nG0Z5\nG54\n"
     "G0X0Y0\nG1Z-1\nG1X10\nG0Z5\nM30\n",
     Defaults,
     {"G10 L2 P2 X100 Y50", "G55", "G1 X10 Y0 F100 S255", "G54", "G0 X0 Y0", "G1 X10 Y0"},
     {"G10 L2 P2"},
     nullptr,
     nullptr,
     {},
     // NOTE: the default rules take the Z out of "G10 L2 P2 Z-5", which GRBL then refuses.
     {"Check: GRBL rejects output line 5 \"G10 L2 P2\" (input line 3): error 26, a command "
      "without the axis words it needs; try --grbl-safe."},
     {"where the router"}},
    {"HomeMovesKeepTheirXY",
     "G21\nG28 G91 Z0\nG90\nG0Z5\nG0X5Y5\nG28X5Y5\nG28.1\nG0X20Y20\nG1Z-1F100\nG1X30\nG0Z5\n"
     "G28X30\nG53G0X0Y0\nM30\n",
     Defaults,
     {"G28 X5 Y5", "G28.1", "G0 X20 Y20", "G1 X30 Y20 F100 S255", "G28 X30", "G53 G0 X0 Y0"},
     {"G28"},
     nullptr,
     nullptr,
     {},
     {},
     {"where the router", "GRBL rejects"}},
    {"WorkSystemsGrblLacks",
     "G21\nG59.1\nG0X0Y0\nG1Z-1F100\nG1X10\nM30\n",
     Defaults,
     {},
     {},
     "ERROR: job.tap cannot be converted safely: line 2: work systems G59.1 to G59.3, which GRBL "
     "does not have.",
     nullptr,
     {},
     {},
     {}},
    {"IncrementalZStartsOnTheStockTop",
     "G21\nG91\nG0X5Y5\nG1Z-1F100\nG1X10\nG1Z1\nG0X5\nG1Z-1\nG1Y10\nG1Z1\nM30\n",
     Defaults,
     {"G0 X5 Y5", "G1 X15 Y5 F100 S255", "G0 X20 Y5", "G1 X20 Y15"},
     {},
     nullptr,
     nullptr,
     {"Check: Z is only ever moved by increments (G91, first at input line 4), so the job is "
      "taken to start on the stock top, at Z 0."},
     {"Check: Z is only ever moved by increments (G91, first at input line 4), so the job is "
      "taken to start on the stock top, at Z 0."},
     {"none of the"}},
    {"StockTopFromTheHeader",
     "(Top of stock at Z=2\")\nG20\nG0Z2.5\nG0X0Y0\nG1Z1.9F10\nG1X1\nG0Z2.5\nM30\n",
     Defaults,
     {"G20", "G1 X1 Y0 F10 S255"},
     {},
     nullptr,
     nullptr,
     {"Check: the stock top is taken at Z 2, as the comment at input line 1 says; if it lies "
      "elsewhere, give the stock top with --surface."},
     {"Check: the stock top is taken at Z 2, as the comment at input line 1 says; if it lies "
      "elsewhere, give the stock top with --surface."},
     {"none of the"}},
    {"StockTopFromTheCuts",
     "G21\nG0Z50.5\nG0X8Y9\nG1Z48.5F200\nG1X9Y9Z48.4\nG1X10Y9Z48\nG0Z50.5\nG0X20Y9\nG1Z48.5\n"
     "G1X21Z48.2\nG0Z50.5\nM30\n",
     Defaults,
     {"G0 X8 Y9", "G1 X9 Y9 F200 S255", "G1 X10 Y9", "G0 X20 Y9", "G1 X21 Y9"},
     {},
     nullptr,
     nullptr,
     {"Check: the stock top is taken at Z 48.5, the highest level the cuts start from after their "
      "plunges (input line 5), as no feed move reaches Z 0; if it lies elsewhere, give the stock "
      "top with --surface."},
     {},
     {"none of the"}},
    {"TheUsersStockTopWins",
     "G21\nG0Z50.5\nG0X8Y9\nG1Z48.5F200\nG1X9Y9Z48.4\nG1X10Y9Z48\nG0Z50.5\nM30\n",
     [](ConversionSettings& s) { s.Surface = 0; },
     {"G1 X9 Y9 F200", "G1 X10 Y9"},
     {"G1 X9 Y9 F200 S255"},
     nullptr,
     nullptr,
     {"Check: none of the 2 feed moves reaches the stock surface at Z 0, so nothing counts as "
      "cut; give the stock top with --surface."},
     {},
     {"the stock top is taken"}},
    {"RArcFarTooShort",
     "G21\nG0Z5\nG0X0Y0\nG1Z-1F100\nG2X20Y0R5\nM30\n",
     Defaults,
     {},
     {},
     "ERROR: job.tap cannot be converted safely: line 5: an R arc whose ends lie 10.000 mm "
     "farther apart than its diameter.",
     nullptr,
     {},
     {},
     {}},
    {"RArcShortWithinGrblsTolerance",
     "G21\nG0Z5\nG0X0Y0\nG1Z-1F100\nG2X10.001Y0R5\nG0Z5\nM30\n",
     Defaults,
     {"G2 X10.001 Y0 I5.0005 J0 F100 S255"},
     {},
     nullptr,
     nullptr,
     {},
     {},
     {}},
};

// Every line of `output` is one GRBL takes, bar its own "$" commands.
void ExpectGrblTakesEveryLine(const std::string& output) {
  Grbl grbl;
  for (const std::string& line : Lines(output)) {
    if (line.starts_with("$")) continue;
    EXPECT_EQ(grbl.Send(line).error, 0) << line;
  }
}

class PlacesHostile : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacesHostile, BurnsWhereTheRouterCutOrSaysWhy) {
  const PlaceCase& c = GetParam();
  ConversionSettings settings;
  settings.OpenOut = 0;
  settings.MaxPower = 255;  // the power written is the laser's full power: no finding on it
  c.tweak(settings);
  settings.GrblSafe = 1;
  const Converted safe = Convert(c.input, settings);
  if (c.refusal) {
    EXPECT_EQ(safe.log, c.refusal);
    EXPECT_EQ(safe.output, "");
  } else {
    const std::vector<std::string> written = Lines(safe.output);
    std::size_t at = 0;
    for (const std::string& line : c.written) {
      while (at < written.size() && written[at] != line) ++at;
      EXPECT_LT(at, written.size()) << "not written in order: " << line << "\n" << safe.output;
      if (at == written.size()) at = 0;
    }
    for (const std::string& line : c.unwritten) {
      EXPECT_FALSE(Holds(written, line)) << line << "\n" << safe.output;
    }
    if (c.summary) {
      std::string summary = Lines(safe.log).front();
      if (summary.ends_with('\r')) summary.pop_back();
      EXPECT_EQ(summary, c.summary);
    }
    EXPECT_EQ(CheckLines(safe.log), c.safe_check) << safe.output;
    ExpectGrblTakesEveryLine(safe.output);
  }

  settings.GrblSafe = 0;
  const std::vector<std::string> plain = CheckLines(Convert(c.input, settings).log);
  for (const std::string& line : c.default_check) {
    EXPECT_TRUE(Holds(plain, line)) << line;
  }
  for (const std::string& start : c.default_never) {
    for (const std::string& line : plain) {
      EXPECT_EQ(line.find(start), std::string::npos) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacesHostile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A job whose offset the laser job leaves out burns the right lengths in the
// wrong place, which the check names.
TEST(PlacesHostileCheck, SeesABurnShiftedFromTheCut) {
  ConversionSettings settings;
  settings.Surface = 0;
  settings.MaxPower = 255;
  LineCheck check(settings);
  const char* const lines[][2] = {
      {"G21", "G21\r\nG90 G94\r\nM3 S0\r\n"},
      {"G0Z5", ""},
      {"G0X0Y0", "G0 X0 Y0\r\n"},
      {"G1Z-1F100", ""},
      {"G1X10", "G1 X10 Y0 F100 S255\r\n"},
      {"G0Z5", "S0\r\n"},
      {"G92X-50", ""},  // left out
      {"G0X0Y0", "G0 X0 Y0\r\n"},
      {"G1Z-1", ""},
      {"G1X10", "G1 X10 Y0 S255\r\n"},
      {"M30", "S0\r\nM5\r\nM30\r\n"},
  };
  for (const auto& line : lines) check.OnLine(line[0], line[1]);
  EXPECT_EQ(check.Report(), std::vector<std::string>{"Check: burns up to 60.0 mm away from where "
                                                     "the router cut, first at input line 10."});
}

// A big arc through the stock top is written as chords within GRBL's own arc
// tolerance of it, and the check finds nothing to say of them.
TEST(PlacesHostileCheck, BigArcThroughTheTopStaysWithinGrblsTolerance) {
  ConversionSettings settings;
  settings.OpenOut = 0;
  settings.MaxPower = 255;
  settings.GrblSafe = 1;
  const Converted safe =
      Convert("G21\nG0Z5\nG0X0Y0\nG1Z1F100\nG2X1000Y0Z-1I500J0\nG0Z5\nM30\n", settings);
  EXPECT_EQ(CheckLines(safe.log), std::vector<std::string>{});
  ExpectGrblTakesEveryLine(safe.output);
  double x = 0, y = 0, farthest = 0;
  int chords = 0;
  for (const std::string& line : Lines(safe.output)) {
    double nx, ny;
    if (std::sscanf(line.c_str(), "G1 X%lf Y%lf", &nx, &ny) != 2) continue;
    // The chord's middle is where it lies farthest inside the circle.
    const double mx = (x + nx) / 2 - 500, my = (y + ny) / 2;
    farthest = std::max(farthest, 500 - std::sqrt(mx * mx + my * my));
    EXPECT_NEAR(std::hypot(nx - 500, ny), 500, 1e-4) << line;
    x = nx;
    y = ny;
    ++chords;
  }
  EXPECT_GT(chords, 36);
  EXPECT_LE(farthest, 0.002 + 1e-4);
}

}  // namespace
}  // namespace tolvane
