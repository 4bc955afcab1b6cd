// Our model of GRBL against GRBL's own parser (the grbl-check test tool): for
// every shared sample, converted in both modes with several settings, both
// must reject the same output lines with the same error numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/grbl_model.h"
#include "engine/grbl_safe.h"
#include "tests/hostile/hostile_support.h"
#include "tests/support/byte_streams.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using hostile::ReadFile;
using hostile::RunProgram;
using hostile::TempDir;
using hostile::WriteFile;

const std::string kShared = TOLVANE_SHARED_DIR;

struct Variant {
  const char* name;
  void (*apply)(ConversionSettings&);
};

const Variant kVariants[] = {
    {"defaults", [](ConversionSettings&) {}},
    {"wrap-dwell",
     [](ConversionSettings& s) {
       s.Wrap = 1;
       s.InsertG4 = 1;
       s.LineCount = 50;
     }},
    {"keep-z-m4-replace-feed",
     [](ConversionSettings& s) {
       s.RemoveZ = 0;
       s.LaserMd = 1;
       s.ReplaceF = 1;
       s.Divide10 = 1;
       s.RemoveM8 = 1;
     }},
    {"grbl-safe", [](ConversionSettings& s) { s.GrblSafe = 1; }},
    {"grbl-safe-m4-dwell-surface",
     [](ConversionSettings& s) {
       s.GrblSafe = 1;
       s.LaserMd = 1;
       s.LaserOn = 2;
       s.InsertG4 = 1;
       s.LineCount = 40;
       s.ForceG4 = 1;
       s.Metric = 1;
       s.Surface = -1000;
     }},
};

// Output line number to GRBL error, as our model sees the output.
std::map<long, int> ModelErrors(const std::string& output) {
  std::map<long, int> errors;
  GrblModel grbl;
  long number = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= output.size(); ++i) {
    if (i < output.size() && output[i] != '\r' && output[i] != '\n') continue;
    if (i == output.size() && start == i) break;
    ++number;
    const GrblStep step = grbl.Execute(std::string_view(output).substr(start, i - start));
    if (step.error != 0) errors[number] = step.error;
    if (i + 1 < output.size() && output[i] == '\r' && output[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return errors;
}

// Output line number to GRBL error, from grbl-check -v.
std::map<long, int> GrblErrors(const std::string& report, const std::string& path) {
  std::map<long, int> errors;
  const std::string prefix = path + ":";
  for (std::size_t at = 0; (at = report.find(prefix, at)) != std::string::npos;) {
    at += prefix.size();
    const std::size_t colon = report.find(':', at);
    const std::string rest = report.substr(colon, 8);
    if (rest.rfind(": error:", 0) == 0) {
      errors[std::stol(report.substr(at, colon - at))] = std::stoi(report.substr(colon + 8, 3));
    }
  }
  return errors;
}

class GrblAgreementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tools_ = new TempDir;
    const std::string script = kShared + "/tools/grbl-check/build.sh";
    if (!fs::exists(script)) return;
    const hostile::ProgramResult built =
        RunProgram("/bin/sh", {script, tools_->path() + "/gc"}, tools_->path(), {});
    if (built.exit_status == 0 && fs::exists(tools_->path() + "/gc/grbl-check")) {
      grbl_check_ = tools_->path() + "/gc/grbl-check";
    } else {
      build_log_ = built.out + built.err;
    }
  }
  static void TearDownTestSuite() {
    delete tools_;
    tools_ = nullptr;
  }
  static TempDir* tools_;
  static std::string grbl_check_;
  static std::string build_log_;
};
TempDir* GrblAgreementTest::tools_ = nullptr;
std::string GrblAgreementTest::grbl_check_;
std::string GrblAgreementTest::build_log_;

TEST_F(GrblAgreementTest, SameLinesRejectedAsGrblOnEverySample) {
  if (!fs::is_directory(kShared + "/samples")) GTEST_SKIP() << "no samples in " << kShared;
  if (grbl_check_.empty()) {
    GTEST_SKIP() << "grbl-check could not be built from " << kShared
                 << "/tools/grbl-check: " << build_log_;
  }
  std::vector<fs::path> samples;
  for (const auto& entry : fs::directory_iterator(kShared + "/samples")) {
    if (entry.path().filename() != "SOURCES.txt") samples.push_back(entry.path());
  }
  ASSERT_FALSE(samples.empty());
  TempDir work;
  std::size_t rejected = 0;  // proves that grbl-check's report was read at all
  for (const fs::path& sample : samples) {
    const std::string input = ReadFile(sample.string());
    for (const Variant& variant : kVariants) {
      SCOPED_TRACE(sample.filename().string() + " with " + variant.name);
      ConversionSettings settings;
      variant.apply(settings);
      testing::StringSource source(input);
      testing::StringSink sink;
      const StreamResult result = settings.GrblSafe ? ConvertGrblSafe(source, sink, settings)
                                                    : ConvertStream(source, sink, settings);
      ASSERT_EQ(result.status, ConvertStatus::kDone) << result.refusal;
      const std::string path = work / "out.nc";
      WriteFile(path, sink.bytes);
      const hostile::ProgramResult checked = RunProgram(grbl_check_, {"-v", path}, work.path(), {});
      ASSERT_NE(checked.exit_status, 3) << checked.out << checked.err;
      const std::map<long, int> grbl = GrblErrors(checked.out, path);
      const std::map<long, int> model = ModelErrors(sink.bytes);
      EXPECT_EQ(model, grbl);
      rejected += grbl.size();
      if (settings.GrblSafe) {
        // What GRBL-safe writes is rejected only where the file asks GRBL
        // itself for something (a "$" line).
        for (const auto& [line, error] : grbl) EXPECT_EQ(error, 5) << "output line " << line;
      }
    }
  }
  EXPECT_GT(rejected, 0u);
}

}  // namespace
}  // namespace tolvane
