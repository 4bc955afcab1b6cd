// tolvane-bench-run: times the command-line converter on a big router file
// against a plain user-space copy of it, and measures its peak memory on a
// small and a big file.
//
// usage: tolvane-bench-run CLI BIG.tap SMALL.tap WORKDIR [RUNS]
//
// Times are the best of RUNS runs (5 by default), conversions and copies taking
// turns so that a change in machine load hits both alike; peaks are the
// highest of as many runs. Exits 0 when every target is met, 1 when one is
// missed, 2 when a run failed.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "bench/measure.h"

namespace {

using tolvane::bench::ChildRun;

// The path the converter writes for `input` with the built-in defaults.
std::string OutputFor(const std::string& input) {
  return std::filesystem::path(input).replace_extension(".TXT").string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

// Runs `argv`; on failure prints why, with what the program printed, and
// returns false.
bool RunOrReport(const std::vector<std::string>& argv, const std::string& logPath, ChildRun& run) {
  run = tolvane::bench::RunChild(argv, logPath);
  if (tolvane::bench::Succeeded(run)) return true;
  std::string command;
  for (const std::string& arg : argv) command += (command.empty() ? "" : " ") + arg;
  std::cerr << "tolvane-bench-run: " << command << ": ";
  if (!run.started) {
    std::cerr << run.error << "\n";
  } else if (run.signal != 0) {
    std::cerr << "killed by signal " << run.signal << "\n";
  } else {
    std::cerr << "exit status " << run.exit_code << "\n";
  }
  std::cerr << ReadAll(logPath).substr(0, 4000);
  return false;
}

// Converts `input` and checks that it really produced an output: a converter
// that fails fast must not pass for a fast one. `mode` picks the conversion:
// the plain one without the check of the output, the default one with it, or
// the GRBL-safe one with it.
bool Convert(const std::string& cli, const std::string& input, const std::string& logPath,
             ChildRun& run, const std::string& mode = "--no-check") {
  const std::string output = OutputFor(input);
  std::error_code error;
  std::filesystem::remove(output, error);
  if (!RunOrReport({cli, "--defaults", mode, input}, logPath, run)) return false;
  const std::string log = ReadAll(logPath);
  const auto size = std::filesystem::file_size(output, error);
  if (error || size == 0 || log.find("ERROR: ") != std::string::npos) {
    std::cerr << "tolvane-bench-run: converting " << input << " wrote no output " << output << "\n"
              << log.substr(0, 4000);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc == 6) {
    const char* end = argv[5] + std::strlen(argv[5]);
    auto [ptr, ec] = std::from_chars(argv[5], end, runs);
    if (ec != std::errc() || ptr != end || runs < 1) argc = 0;
  }
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: tolvane-bench-run CLI BIG.tap SMALL.tap WORKDIR [RUNS]\n";
    return 2;
  }
  const std::string cli = argv[1];
  const std::string big = argv[2];
  const std::string small = argv[3];
  const std::string work = argv[4];
  const std::string copy = work + "/dd-copy.tap";
  const std::string copyLog = work + "/dd.log";
  const std::string cliLog = work + "/cli.log";

  tolvane::bench::Figures figures;
  std::error_code error;
  figures.input_big_mib = std::filesystem::file_size(big, error) / 1048576.0;
  if (!error) figures.input_small_mib = std::filesystem::file_size(small, error) / 1048576.0;
  if (error) {
    std::cerr << "tolvane-bench-run: cannot read the inputs: " << error.message() << "\n";
    return 2;
  }

  figures.convert_seconds = std::numeric_limits<double>::infinity();
  figures.copy_seconds = std::numeric_limits<double>::infinity();
  figures.convert_cpu_seconds = std::numeric_limits<double>::infinity();
  figures.copy_cpu_seconds = std::numeric_limits<double>::infinity();
  ChildRun run;
  for (int n = 0; n < runs; ++n) {
    if (!RunOrReport({"dd", "if=" + big, "of=" + copy, "bs=64K"}, copyLog, run)) return 2;
    figures.copy_seconds = std::min(figures.copy_seconds, run.seconds);
    figures.copy_cpu_seconds = std::min(figures.copy_cpu_seconds, run.cpu_seconds);
    if (!Convert(cli, big, cliLog, run)) return 2;
    figures.convert_seconds = std::min(figures.convert_seconds, run.seconds);
    figures.convert_cpu_seconds = std::min(figures.convert_cpu_seconds, run.cpu_seconds);
    figures.peak_big_kib = std::max(figures.peak_big_kib, run.max_rss_kib);
  }
  // The check of the output and the GRBL-safe conversion, beside the plain one.
  struct Row {
    const char* name;
    const char* mode;
    double seconds;
  };
  Row rows[] = {
      {"with the check", "--check", std::numeric_limits<double>::infinity()},
      {"GRBL-safe with the check", "--grbl-safe", std::numeric_limits<double>::infinity()}};
  for (int n = 0; n < runs; ++n) {
    for (Row& row : rows) {
      if (!Convert(cli, big, cliLog, run, row.mode)) return 2;
      row.seconds = std::min(row.seconds, run.seconds);
    }
  }
  for (int n = 0; n < runs; ++n) {
    if (!Convert(cli, small, cliLog, run)) return 2;
    figures.peak_small_kib = std::max(figures.peak_small_kib, run.max_rss_kib);
  }
  for (const std::string& path : {copy, OutputFor(big), OutputFor(small)}) {
    std::filesystem::remove(path, error);
  }

  const tolvane::bench::Verdict verdict = tolvane::bench::Judge(figures, {});
  std::cout << "best of " << runs << " runs\n";
  for (const std::string& line : verdict.lines) std::cout << line << "\n";
  bool missed = !verdict.failures.empty();
  for (const Row& row : rows) {
    std::cout << "convert " << row.name << ": " << tolvane::bench::Fixed(row.seconds, 2)
              << " s, ratio " << tolvane::bench::Fixed(row.seconds / figures.copy_seconds, 1)
              << "x to dd, " << tolvane::bench::Fixed(row.seconds / figures.convert_seconds, 2)
              << "x the plain conversion\n";
  }
  // NOTE: the check may cost at most half of the conversion it checks.
  const double check_cost = rows[0].seconds / figures.convert_seconds - 1.0;
  std::cout << "the check costs " << tolvane::bench::Fixed(100.0 * check_cost, 0)
            << "% of the plain conversion (target <= 50%)\n";
  for (const std::string& failure : verdict.failures) std::cout << "FAIL: " << failure << "\n";
  if (check_cost > 0.5) {
    std::cout << "FAIL: the check costs more than half of the conversion\n";
    missed = true;
  }
  return missed ? 1 : 0;
}
