// Micro-benchmarks of the check's shortcut for unchanged lines: reading a
// plain line, and a check fed the lines of generated toolpaths as the
// conversion hands them over, by its shortcut, by its full path and through
// the chunks of OutputCheck.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/tap_generator.h"
#include "engine/check/check.h"
#include "engine/gcode/plain_block.h"
#include "engine/check/line_check.h"
#include "engine/base/settings.h"
#include "engine/gcode/router_reader.h"
#include "engine/gcode/words.h"
#include "engine/grbl/grbl.h"
#include "engine/grbl/line_read.h"

namespace {

const std::vector<std::string_view> kLines = {
    "G1X12.345Y67.890",
    "G1X12.345Y67.890F1500.0",
    "G2X20.000Y70.000I3.000J-1.500",
    "X-94.3182 Y-43.3813",
};

void BM_ReadPlainBlock(benchmark::State& bench) {
  const std::string_view text = kLines[static_cast<std::size_t>(bench.range(0))];
  bench.SetLabel(std::string(text));
  tolvane::PlainBlock block;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(tolvane::ReadPlainBlock(text, block));
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_ReadPlainBlock)->DenseRange(0, static_cast<int>(kLines.size()) - 1);

// Lines of the styles the check follows word by word: a 3D carve's X and Z,
// blanks between words, an arc, a plain line.
const std::vector<std::string_view> kWordLines = {
    "G1 X115.6242 Z-1.5069",
    " X-15.7769 Y50.5219 ",
    "G2X590.884Y59.709I-1.733J-3.083",
    "G1X12.345Y67.890F1500.0",
};

// What a reader thread reads of a line ahead: the router's words (arg 0) or
// GRBL's (arg 1).
void BM_ReadWords(benchmark::State& bench) {
  const std::string_view text = kWordLines[static_cast<std::size_t>(bench.range(0))];
  bench.SetLabel(std::string(text) + (bench.range(1) == 0 ? " (router)" : " (GRBL)"));
  tolvane::Block block;
  tolvane::grbl::LineRead read;
  for (auto _ : bench) {
    if (bench.range(1) == 0) {
      tolvane::ParseBlock(text, block);
      benchmark::DoNotOptimize(block);
    } else {
      benchmark::DoNotOptimize(tolvane::grbl::ReadLine(text, read));
      benchmark::DoNotOptimize(read);
    }
  }
}
BENCHMARK(BM_ReadWords)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// What the checker does with a line read ahead, for both machines: the
// router's block applied and GRBL's run (the same line again and again, a
// move to where the first left the machines).
void BM_RunWords(benchmark::State& bench) {
  const std::string_view text = kWordLines[static_cast<std::size_t>(bench.range(0))];
  bench.SetLabel(std::string(text));
  struct Ignore : tolvane::RouterReader::Client {
    void OnBlock(std::string_view, const tolvane::Block&, const tolvane::BlockEffect&) override {}
  } ignore;
  tolvane::RouterReader reader;
  tolvane::Grbl grbl;
  tolvane::Block block;
  tolvane::grbl::LineRead read;
  std::string error;
  tolvane::ParseBlock("G21 G90 G1 F1000", block);
  reader.Feed("G21 G90 G1 F1000", 1, ignore, error, &block);
  grbl.Send("G21G90G1F1000M3S1000");
  tolvane::ParseBlock(text, block);
  tolvane::grbl::LineRead first;
  tolvane::grbl::ReadLine(text, first);
  std::size_t line = 2;
  for (auto _ : bench) {
    read = first;
    benchmark::DoNotOptimize(reader.Feed(text, line++, ignore, error, &block));
    benchmark::DoNotOptimize(grbl.Send(text, read));
  }
}
BENCHMARK(BM_RunWords)->DenseRange(0, static_cast<int>(kWordLines.size()) - 1);

// The lines of generated toolpaths in file order, each as an unchanged line:
// by the shortcut (arg 0), by the full path (arg 1), both on this thread, or
// through OutputCheck's chunks to its worker (arg 2), waited for at the end.
void BM_UnchangedToolpaths(benchmark::State& bench) {
  const std::vector<std::string> lines = tolvane::bench::ContourLines(7, 100);
  const tolvane::ConversionSettings settings;
  const int64_t way = bench.range(0);
  constexpr std::string_view kStart[] = {"G21", "G0Z5", "G0X0Y0", "M3S1000", "G1Z-1F500"};
  for (auto _ : bench) {
    bench.PauseTiming();
    tolvane::LineCheck check(settings);
    tolvane::OutputCheck pipelined(settings);
    for (std::string_view start : kStart) {
      check.OnUnchangedLine(start);
      pipelined.OnUnchangedLine(start);
    }
    bench.ResumeTiming();
    if (way == 2) {
      for (const std::string& line : lines) pipelined.OnUnchangedLine(line);
      benchmark::DoNotOptimize(pipelined.Report());
      continue;
    }
    for (const std::string& line : lines) {
      if (way == 1) {
        check.LineObserver::OnUnchangedLine(line);
      } else {
        check.OnUnchangedLine(line);
      }
    }
    benchmark::DoNotOptimize(check.Report());
  }
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations() * lines.size()));
}
BENCHMARK(BM_UnchangedToolpaths)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
