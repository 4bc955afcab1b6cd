// Dropped Windows paths converted on the real disk, with the drive and path
// forms a Windows user hands the tool.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "engine/text/text_io.h"
#include "platform/disk_fs.h"
#include "platform/wide_text.h"
#include "tests/support/files.h"
#include "tests/support/recording_host.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJob =
    "G0 Z0.2\n"
    "G0 X0 Y0\n"
    "G1 Z-0.1 F20\n"
    "G1 X2 Y0\n"
    "G1 X2 Y1\n"
    "G0 Z0.2\n"
    "M30\n";

using testing::ReadFile;

struct PathCase {
  const char* name;
  std::string input;   // relative to the test folder, or "C:" + relative to it
  std::string output;  // the file expected beside it
  bool relative_to_drive;
  bool forward_slashes;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// Each test runs in a fresh folder on drive C: and is the current folder
// there, so that "C:name" paths land in it.
class WindowsPathTest : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    folder_ = fs::path(temp_.path()).make_preferred().string();
    ASSERT_TRUE(folder_.size() > 2 && folder_[1] == ':') << folder_;
    wchar_t cwd[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, cwd), 0u);
    old_cwd_ = cwd;
    ASSERT_TRUE(SetCurrentDirectoryW(WideFromUtf8(folder_).c_str()));
  }
  void TearDown() override { SetCurrentDirectoryW(old_cwd_.c_str()); }

  testing::TempDir temp_;
  std::string folder_;
  std::wstring old_cwd_;
};

TEST_P(WindowsPathTest, TheOutputLandsBesideTheInputWithCrLfLineEnds) {
  const PathCase& c = GetParam();
  std::ofstream(folder_ + "\\" + c.input, std::ios::binary) << kJob;

  std::string path;
  if (c.relative_to_drive) {
    path = folder_.substr(0, 2) + c.input;
  } else {
    path = folder_ + "\\" + c.input;
    if (c.forward_slashes) {
      for (char& ch : path) {
        if (ch == '\\') ch = '/';
      }
    }
  }
  ConversionSettings settings;
  settings.OpenOut = 0;
  LogText log;
  testing::RecordingHost host;
  DiskFileSystem disk;
  EXPECT_EQ(ProcessFileList({path}, PathOrigin::kDropped, settings, log, host, disk), 0u);

  EXPECT_EQ(log.text().rfind("Working... " + path + "\r\nMin X = ", 0), 0u) << log.text();
  std::string output = ReadFile(folder_ + "\\" + c.output);
  ASSERT_FALSE(output.empty()) << c.output << " missing";
  EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\n') {
      EXPECT_TRUE(i > 0 && output[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {c.input, c.output};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WindowsPathTest,
    ::testing::Values(PathCase{"Plain", "sign.tap", "sign.TXT", false, false},
                      PathCase{"SeveralPoints", "plate.rev2.tap", "plate.rev2.TXT", false, false},
                      PathCase{"UpperCase", "PART.TAP", "PART.TXT", false, false},
                      PathCase{"MixedCase", "Part.TaP", "Part.TXT", false, false},
                      PathCase{"DriveRelative", "sign.tap", "sign.TXT", true, false},
                      PathCase{"ForwardSlashes", "sign.tap", "sign.TXT", false, true}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane
