// Micro-benchmarks of RewriteLine on the lines a Vectric-style router file is
// made of, with the built-in defaults and with the options that do the most
// work per line (Wrap, ReplaceF, dwells).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/tap_generator.h"
#include "engine/rules/rewrite.h"
#include "engine/base/settings.h"
#include "engine/text/text_io.h"

namespace {

// Swallows the output, so that only the rewriting is timed.
class NullSink : public tolvane::ByteSink {
 public:
  bool Write(const char*, std::size_t) override { return true; }
};

const std::vector<std::string_view> kLines = {
    "G0X123.456Y234.567Z5.000",      "G1Z-1.000F500.0",
    "G1X12.345Y67.890F1500.0",       "G1X13.345Y68.890",
    "G2X20.000Y70.000I3.000J-1.500", "G0Z5.000",
};

// A state past the start of a file, so that the one-off blocks are not timed.
tolvane::RunState WarmState(const tolvane::ConversionSettings& settings,
                            tolvane::TextWriter& output) {
  tolvane::RunState state;
  for (std::string_view text : {"%", "G90", "G21", "G0Z5.000", "T1", "S12000M3",
                                "G0X0.000Y0.000Z5.000", "G1Z-1.000F500.0", "G1X1.000Y1.000"}) {
    std::string line(text);
    tolvane::RewriteLine(line, settings, state, output);
  }
  return state;
}

tolvane::ConversionSettings BusySettings() {
  tolvane::ConversionSettings settings;
  settings.Wrap = 1;
  settings.ReplaceF = 1;
  settings.InsertG4 = 1;
  settings.ForceG4 = 1;
  settings.RemoveM8 = 1;
  return settings;
}

// One kind of line, rewritten over and over (the copy that restores it is timed too).
void BM_OneLine(benchmark::State& bench) {
  const tolvane::ConversionSettings settings;
  NullSink sink;
  tolvane::TextWriter output(sink);
  tolvane::RunState state = WarmState(settings, output);
  const std::string_view text = kLines[static_cast<std::size_t>(bench.range(0))];
  bench.SetLabel(std::string(text));
  std::string line;
  for (auto _ : bench) {
    line.assign(text);
    tolvane::RewriteLine(line, settings, state, output);
    benchmark::DoNotOptimize(line.data());
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * text.size()));
}
BENCHMARK(BM_OneLine)->DenseRange(0, static_cast<int>(kLines.size()) - 1);

// The lines of generated toolpaths in file order, with the defaults (arg 0)
// or with the busiest options (arg 1).
void BM_Toolpaths(benchmark::State& bench) {
  const tolvane::ConversionSettings settings =
      bench.range(0) == 0 ? tolvane::ConversionSettings{} : BusySettings();
  const std::vector<std::string> lines = tolvane::bench::ContourLines(7, 100);
  std::size_t bytes = 0;
  for (const std::string& source : lines) bytes += source.size() + 2;
  NullSink sink;
  tolvane::TextWriter output(sink);
  tolvane::RunState state = WarmState(settings, output);
  std::string line;
  for (auto _ : bench) {
    for (const std::string& source : lines) {
      line.assign(source);
      tolvane::RewriteLine(line, settings, state, output);
    }
    benchmark::DoNotOptimize(state);
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * bytes));
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations() * lines.size()));
}
BENCHMARK(BM_Toolpaths)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
