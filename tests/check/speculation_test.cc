// OutputCheck's workers check chunks ahead of their turn from a predicted
// state; whatever they predict, whatever the chunk size and the number of
// workers, the report and the "Job: " line must be LineCheck's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/check/check.h"
#include "engine/check/line_check.h"
#include "engine/rules/convert_stream.h"
#include "engine/safe/grbl_safe.h"
#include "tests/support/byte_streams.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

struct Shape {
  std::size_t chunk_bytes;
  std::size_t workers;
};

// Every call a sink is given, as bytes.
class Recording : public MoveSink {
 public:
  void OnMove(const CheckMove& move) override {
    const CheckMove m = Plain(move);
    calls_.append(reinterpret_cast<const char*>(&m), sizeof m);
  }
  void OnMismatch(std::size_t input_line, Mismatch kind, double mm) override {
    calls_ += "mismatch " + std::to_string(input_line) + " " +
              std::to_string(static_cast<int>(kind)) + " ";
    calls_.append(reinterpret_cast<const char*>(&mm), sizeof mm);
  }
  const std::string& calls() const { return calls_; }

 private:
  // The move with its padding bytes zero, so that equal moves have equal bytes.
  static CheckMove Plain(const CheckMove& move) {
    CheckMove m;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.side = move.side;
    m.arc = move.arc;
    m.clockwise = move.clockwise;
    m.axis0 = move.axis0;
    m.axis1 = move.axis1;
    for (int a = 0; a < 3; ++a) {
      m.from[a] = move.from[a];
      m.to[a] = move.to[a];
      m.center[a] = move.center[a];
    }
    m.power = move.power;
    m.feed = move.feed;
    m.input_line = move.input_line;
    return m;
  }
  std::string calls_;
};

// Hands a conversion to a LineCheck and to an OutputCheck of each shape.
class Checks : public LineObserver {
 public:
  // With `sinks`, each check hands its moves to a Recording of its own.
  Checks(const ConversionSettings& settings, const std::vector<Shape>& shapes, bool sinks)
      : sinks_(shapes.size() + 1), direct_(settings, sinks ? &sinks_[0] : nullptr) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      ahead_.push_back(std::make_unique<OutputCheck>(settings, shapes[i].chunk_bytes,
                                                     sinks ? &sinks_[i + 1] : nullptr,
                                                     shapes[i].workers));
    }
  }
  void OnLine(std::string_view input, std::string_view written) override {
    direct_.OnLine(input, written);
    for (auto& check : ahead_) check->OnLine(input, written);
  }
  void OnUnchangedLine(std::string_view input) override {
    direct_.OnUnchangedLine(input);
    for (auto& check : ahead_) check->OnUnchangedLine(input);
  }
  void OnUnchangedLines(std::string_view text) override {
    direct_.OnUnchangedLines(text);
    for (auto& check : ahead_) check->OnUnchangedLines(text);
  }
  bool TakesParts() const override { return true; }
  void OnPartialOutput(std::string_view written) override {
    direct_.OnPartialOutput(written);
    for (auto& check : ahead_) check->OnPartialOutput(written);
  }
  void OnStockTop(const StockTop& top) override {
    direct_.OnStockTop(top);
    for (auto& check : ahead_) check->OnStockTop(top);
  }

  std::vector<Recording> sinks_;
  LineCheck direct_;
  std::vector<std::unique_ptr<OutputCheck>> ahead_;
};

// Converts `job` and expects every shape's report and "Job: " line to be
// LineCheck's, and with `sinks` the moves handed to a sink; returns the
// first shape's speculation.
OutputCheck::Speculation ExpectSameReports(const std::string& job,
                                           const ConversionSettings& settings,
                                           const std::vector<Shape>& shapes, bool sinks = false) {
  testing::StringSource source(job);
  testing::StringSink sink;
  Checks checks(settings, shapes, sinks);
  const StreamResult result = settings.GrblSafe
                                  ? ConvertGrblSafe(source, sink, settings, &checks)
                                  : ConvertStream(source, sink, settings, kBlockSize, &checks);
  EXPECT_EQ(result.status, ConvertStatus::kDone);
  const std::vector<std::string> report = checks.direct_.Report();
  const std::string job_line = checks.direct_.JobLine();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(shapes[i].chunk_bytes) + ", workers " +
                 std::to_string(shapes[i].workers));
    EXPECT_EQ(checks.ahead_[i]->Report(), report);
    EXPECT_EQ(checks.ahead_[i]->JobLine(), job_line);
    // NOTE: compared as a whole, as a difference in megabytes of moves is
    // no use printed.
    EXPECT_TRUE(checks.sinks_[i + 1].calls() == checks.sinks_[0].calls());
  }
  return checks.ahead_.front()->speculation();
}

// `body` for `lines` lines, each given its number; with a header and an end.
std::string Job(const std::string& header, std::size_t lines,
                std::string (*body)(std::size_t line)) {
  std::string job = header;
  for (std::size_t i = 0; i < lines; ++i) job += body(i);
  return job + "M5\nM30\n";
}

std::string N(std::size_t value) { return std::to_string(value); }

TEST(CheckSpeculationTest, SameReportWhateverThePrediction) {
  const struct {
    const char* name;
    std::string job;
  } jobs[] = {
      // Plain lines the shortcut takes, with a Z change now and then.
      {"plain", Job("G21G90G17\nM3S1000\nG0Z1\n", 6000,
                    [](std::size_t i) {
                      std::string line = "G1X" + N(i % 50) + ".5Y" + N(i % 7) + "F500\n";
                      if (i % 211 == 0) line += "G1Z-" + N(i % 3) + ".1\n";
                      return line;
                    })},
      // Increments: every position depends on all the lines before.
      {"g91", Job("G21G91\nM3S1000\nG1Z-1F300\n", 6000,
                  [](std::size_t i) {
                    return "G1X" + std::string(i % 2 ? "-" : "") + N(i % 5) + "Y0.1\n";
                  })},
      // Shifts of the origin and changes of units on the way.
      {"g92-units", Job("G21\nM3S800\n", 5000,
                        [](std::size_t i) {
                          std::string line = "G1X" + N(i % 30) + "Y" + N(i % 11) + "Z-0.5F400\n";
                          if (i % 997 == 0) line += "G92X" + N(i % 4) + "\n";
                          if (i % 1499 == 0) line += i % 2 ? "G20\n" : "G21\n";
                          return line;
                        })},
      // Parameters set partway: the chunks after them are checked in turn.
      {"parameters", Job("G21\nM3S1000\n", 5000,
                         [](std::size_t i) {
                           std::string line = "G1X" + N(i % 40) + "Y2Z-0.2F600\n";
                           if (i == 2500) line += "#1=2\n";
                           if (i > 2500 && i % 100 == 0) line += "G1X#1Y[#1*2]\n";
                           return line;
                         })},
      // Lines GRBL rejects, some of them close to where chunks end, and a
      // cut the laser does not burn.
      {"rejections", Job("G21\nM3S1000\n", 5000,
                         [](std::size_t i) {
                           std::string line = "G1X" + N(i % 25) + "Y" + N(i % 9) + "Z-1F300\n";
                           if (i % 613 == 0) line += "G1X1Q5\n";
                           if (i % 1201 == 0) line += "M5\nG1X2Y2Z-1\nM3\n";
                           if (i % 1777 == 0) line += "G2X3Y3I1J1\n";
                           return line;
                         })},
      // No units named, arcs, and a program end before more lines.
      {"no-units", Job("M3S500\n", 5000,
                       [](std::size_t i) {
                         std::string line = "G1X" + N(i % 20) + "Y1Z-0.1F200\n";
                         if (i % 50 == 0) line += "G3X" + N(i % 20 + 1) + "Y1I0.5J0\n";
                         if (i == 4000) line += "M2\n";
                         return line;
                       })},
  };
  const std::vector<Shape> shapes = {{64, 1}, {300, 2}, {4096, 5}, {4096, 1},
                                     {OutputCheck::kChunkBytes, 3}};
  for (const auto& job : jobs) {
    for (const bool grbl_safe : {false, true}) {
      SCOPED_TRACE(std::string(job.name) + (grbl_safe ? " grbl-safe" : " defaults"));
      ConversionSettings settings;
      settings.GrblSafe = grbl_safe;
      // With sinks, the preview's moves come in the same order, from the
      // same lines.
      for (const bool sinks : {false, true}) {
        const OutputCheck::Speculation s = ExpectSameReports(job.job, settings, shapes, sinks);
        // The chunks checked ahead are kept when predicted right, and none is
        // checked ahead once the file's parameters are in use.
        if (job.name != std::string("g91")) {
          EXPECT_GT(s.accepted, 0u);
        }
        if (job.name == std::string("parameters")) {
          EXPECT_LT(s.ahead, s.chunks * 3 / 4);
        }
      }
    }
  }
}

// Every shared sample, with how often a chunk's predicted state was its own.
TEST(CheckSpeculationTest, SamplesGiveTheSameReport) {
  const fs::path samples = fs::path(TOLVANE_SHARED_DIR) / "samples";
  if (!fs::is_directory(samples)) GTEST_SKIP() << "no samples";
  const std::vector<Shape> shapes = {{4096, 5}, {OutputCheck::kChunkBytes, 2}, {977, 3}};
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (entry.path().filename() == "SOURCES.txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const bool grbl_safe : {false, true}) {
      const std::string name =
          entry.path().filename().string() + (grbl_safe ? " grbl-safe" : " defaults");
      SCOPED_TRACE(name);
      ConversionSettings settings;
      settings.GrblSafe = grbl_safe;
      const OutputCheck::Speculation s = ExpectSameReports(text.str(), settings, shapes);
      std::cout << name << ": " << s.chunks << " chunks of 4096 bytes, " << s.ahead
                << " checked ahead, " << s.accepted << " kept\n";
    }
  }
}

}  // namespace
}  // namespace tolvane
