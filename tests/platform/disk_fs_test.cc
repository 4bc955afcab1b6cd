#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/text_io.h"
#include "platform/disk_fs.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class NoHost : public ConversionHost {
 public:
  void OpenWithDesktop(const std::string&) override { ++calls; }
  void StartRaiseTimer() override { ++calls; }
  int calls = 0;
};

class DiskFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      fs::path candidate = fs::temp_directory_path() / ("tolvane-disk-" + std::to_string(random()));
      if (fs::create_directory(candidate)) dir_ = candidate;
    }
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  DiskFileSystem disk_;
};

TEST_F(DiskFileSystemTest, OutputReplacesTheFileOnlyOnCommit) {
  Put("job.TXT", "earlier");
  std::unique_ptr<OutputFile> out = disk_.CreateOutput(Path("job.TXT"));
  ASSERT_NE(out, nullptr);
  std::string big(600 * 1024, 'g');
  ASSERT_TRUE(out->Write(big.data(), big.size()));
  EXPECT_EQ(Get("job.TXT"), "earlier");
  ASSERT_TRUE(out->Commit());
  out.reset();
  EXPECT_EQ(Get("job.TXT"), big);
  EXPECT_EQ(Names(), std::vector<std::string>{"job.TXT"});
}

TEST_F(DiskFileSystemTest, AbandonedOutputLeavesNothingBehind) {
  Put("job.TXT", "earlier");
  {
    std::unique_ptr<OutputFile> out = disk_.CreateOutput(Path("job.TXT"));
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->Write("new", 3));
  }
  EXPECT_EQ(Get("job.TXT"), "earlier");
  {
    std::unique_ptr<OutputFile> out = disk_.CreateOutput(Path("fresh.TXT"));
    ASSERT_NE(out, nullptr);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"job.TXT"});
}

TEST_F(DiskFileSystemTest, FoldersAndMissingPathsAreRefused) {
  fs::create_directory(Path("sub.TXT"));
  EXPECT_EQ(disk_.CreateOutput(Path("sub.TXT")), nullptr);
  EXPECT_EQ(disk_.CreateOutput(Path("missing/job.TXT")), nullptr);
  EXPECT_EQ(disk_.OpenForReading(Path("sub.TXT")), nullptr);
  EXPECT_EQ(disk_.OpenForReading(Path("missing.tap")), nullptr);
}

TEST_F(DiskFileSystemTest, ConvertsWithCrLfOnDiskAndReplacesTheOutput) {
  Put("job.tap", "G90\nG21\nM30\n");
  Put("job.TXT", "earlier");
  fs::permissions(Path("job.TXT"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ConversionSettings settings;
  settings.OpenOut = 0;
  LogText log;
  NoHost host;
  ASSERT_TRUE(ConvertFile(Path("job.tap"), Path("job.TXT"), settings, log, host, disk_));
  EXPECT_EQ(Get("job.TXT"), "G90\r\nG21\r\nM5\r\nM9\r\nM30\r\n");
#ifndef _WIN32
  // The replacement keeps the permissions of the file it replaces.
  EXPECT_EQ(fs::status(Path("job.TXT")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  EXPECT_EQ(Names(), (std::vector<std::string>{"job.TXT", "job.tap"}));
}

TEST_F(DiskFileSystemTest, FolderAsInputCannotBeOpened) {
  fs::create_directory(Path("jobs.tap"));
  ConversionSettings settings;
  LogText log;
  NoHost host;
  EXPECT_FALSE(ConvertFile(Path("jobs.tap"), Path("jobs.TXT"), settings, log, host, disk_));
  EXPECT_EQ(log.text(), "ERROR: Cannot open " + Path("jobs.tap") + " file.");
  EXPECT_EQ(Names(), std::vector<std::string>{"jobs.tap"});
  EXPECT_EQ(host.calls, 0);
}

}  // namespace
}  // namespace tolvane
