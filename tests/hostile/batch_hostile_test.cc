// Hostile inputs through the batch the window runs: dropped paths on the real
// disk, and faults that only an in-memory file system can stage reliably
// (permission bits mean nothing to root, and a disk rarely fails on cue). Each
// case gives the log, the number of failures and what is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch.h"
#include "engine/job/convert.h"
#include "engine/text/text_io.h"
#include "platform/disk_fs.h"
#include "tests/hostile/hostile_support.h"
#include "tests/support/faults.h"
#include "tests/support/memory_fs.h"
#include "tests/support/recording_host.h"

namespace tolvane::hostile {
namespace {

constexpr std::string_view kGoodEntry =
    "\r\nMin X = 2.000000, Y = 3.000000, Max X = 2.000000, Y = 3.000000, Done.\r\n\r\n";
constexpr std::string_view kEarlier = "earlier output, to be kept\r\n";

using testing::RecordingHost;

// ---- On the real disk, paths as they are dropped on the window. ----

struct DiskExpected {
  std::vector<std::string> paths;  // dropped, in order
  std::string log;                 // the whole log
  std::size_t failures = 0;
  std::map<std::string, std::string> after;  // every entry of the folder afterwards
  std::vector<std::string> opened = {};
  std::function<void()> after_first_read = nullptr;  // done to the disk while the input is read
  std::function<void()> before_commit = nullptr;     // done once the output is complete
};

// The real disk, with something done to it at a chosen point of a conversion.
class StagedDisk : public FileSystem {
 public:
  explicit StagedDisk(const DiskExpected& stages) : stages_(stages) {}
  std::unique_ptr<ByteSource> OpenForReading(const std::string& path) override {
    std::unique_ptr<ByteSource> real = disk_.OpenForReading(path);
    if (!real || !stages_.after_first_read) return real;
    return std::make_unique<Source>(std::move(real), stages_.after_first_read);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override {
    std::unique_ptr<OutputFile> real = disk_.CreateOutput(path);
    if (!real || !stages_.before_commit) return real;
    return std::make_unique<Output>(std::move(real), stages_.before_commit);
  }
  std::optional<FileIdentity> IdentityOf(const std::string& path) override {
    return disk_.IdentityOf(path);
  }
  std::string LongName(const std::string& path) override { return disk_.LongName(path); }

 private:
  class Source : public ByteSource {
   public:
    Source(std::unique_ptr<ByteSource> real, std::function<void()> stage)
        : real_(std::move(real)), stage_(std::move(stage)) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
      const std::ptrdiff_t n = real_->Read(buffer, size);
      if (stage_) std::exchange(stage_, nullptr)();
      return n;
    }
    bool ChangedWhileRead() override { return real_->ChangedWhileRead(); }
    std::optional<FileIdentity> Identity() const override { return real_->Identity(); }

   private:
    std::unique_ptr<ByteSource> real_;
    std::function<void()> stage_;
  };
  class Output : public OutputFile {
   public:
    Output(std::unique_ptr<OutputFile> real, std::function<void()> stage)
        : real_(std::move(real)), stage_(std::move(stage)) {}
    bool Write(const char* data, std::size_t size) override { return real_->Write(data, size); }
    bool Commit() override {
      stage_();
      return real_->Commit();
    }

   private:
    std::unique_ptr<OutputFile> real_;
    std::function<void()> stage_;
  };
  const DiskExpected& stages_;
  DiskFileSystem disk_;
};

struct DiskCase {
  const char* name;
  std::function<DiskExpected(const TempDir&)> setup;
};
void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

std::string Working(const std::string& path) { return "Working... " + path + "\r\n"; }

const DiskCase kDiskCases[] = {
    {"BinaryFile",
     [](const TempDir& dir) {
       std::string bytes;
       for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7919) % 251 + 1);
       WriteFile(dir / "x.tap", bytes + "\nG1 X2 Y3\nM30\n");
       const std::string in = dir / "x.tap";
       return DiskExpected{{in}, "", 0, {{"x.tap", kSame}, {"x.TXT", kGcode}}, {dir / "x.TXT"}};
     }},
    {"TenMegabyteLine",
     [](const TempDir& dir) {
       WriteRepeated(dir / "long.tap", "X", 10u << 20);
       const std::string in = dir / "long.tap";
       return DiskExpected{
           {in},
           Working(in) + "ERROR: Line 1 of " + in + " is longer than 1048576 characters.\r\n\r\n",
           1,
           {{"long.tap", kSame}}};
     }},
    {"FolderNamedLikeAJob",
     [](const TempDir& dir) {
       ::mkdir((dir / "x.tap").c_str(), 0755);
       const std::string in = dir / "x.tap";
       return DiskExpected{
           {in}, Working(in) + "ERROR: Cannot open " + in + " file.\r\n\r\n", 1, {{"x.tap", kDir}}};
     }},
    {"InputUnderAFile",
     [](const TempDir& dir) {
       WriteFile(dir / "f", "plain file");
       const std::string in = dir / "f/x.tap";
       return DiskExpected{
           {in}, Working(in) + "ERROR: Cannot open " + in + " file.\r\n\r\n", 1, {{"f", kSame}}};
     }},
    {"OutputPathIsAFolder",
     [](const TempDir& dir) {
       WriteFile(dir / "a.tap", std::string(kJob));
       ::mkdir((dir / "a.TXT").c_str(), 0755);
       const std::string in = dir / "a.tap";
       return DiskExpected{{in},
                           Working(in) + "ERROR: Cannot create " + dir / "a.TXT" + " file.\r\n\r\n",
                           1,
                           {{"a.tap", kSame}, {"a.TXT", kDir}}};
     }},
    {"WrongExtensionThenGoodFile",
     [](const TempDir& dir) {
       WriteFile(dir / "notes.txt", std::string(kJob));
       WriteFile(dir / "b.TaP", std::string(kJob));
       const std::string txt = dir / "notes.txt", tap = dir / "b.TaP";
       return DiskExpected{{txt, tap},
                           Working(txt) + "ERROR: File not a *.TAP file.\r\n\r\n" + Working(tap) +
                               std::string(kGoodEntry).substr(2),
                           1,
                           {{"notes.txt", kSame}, {"b.TaP", kSame}, {"b.TXT", kGcode}},
                           {dir / "b.TXT"}};
     }},
    {"PathOf261",
     [](const TempDir& dir) {
       const std::string name = std::string(261 - dir.path().size() - 1 - 4, 'p') + ".tap";
       WriteFile(dir / name, std::string(kJob));
       const std::string in = dir / name;
       return DiskExpected{
           {in},
           Working(in) + "ERROR: Path longer than 260 characters: " + in + "\r\n\r\n",
           1,
           {{name, kSame}}};
     }},
    {"InputCutShortWhileRead",
     [](const TempDir& dir) {
       WriteRepeated(dir / "a.tap", "G1 X1.5 Y2.5\n", 1 << 20);
       WriteFile(dir / "a.TXT", std::string(kEarlier));
       const std::string in = dir / "a.tap";
       DiskExpected e{{in},
                      Working(in) + "ERROR: " + in + " changed while it was read.\r\n\r\n",
                      1,
                      {{"a.tap", kAny}, {"a.TXT", kSame}}};
       e.after_first_read = [in] { ASSERT_EQ(::truncate(in.c_str(), 1000), 0); };
       return e;
     }},
    {"InputStillBeingWritten",
     [](const TempDir& dir) {
       WriteRepeated(dir / "a.tap", "G1 X1.5 Y2.5\n", 1 << 20);
       const std::string in = dir / "a.tap";
       DiskExpected e{{in},
                      Working(in) + "ERROR: " + in + " changed while it was read.\r\n\r\n",
                      1,
                      {{"a.tap", kAny}}};
       e.after_first_read = [in] {
         std::FILE* file = std::fopen(in.c_str(), "ab");
         ASSERT_NE(file, nullptr);
         std::fputs("G1 X9 Y9\n", file);
         std::fclose(file);
       };
       return e;
     }},
    {"InputRenamedOverWhileRead",
     [](const TempDir& dir) {
       WriteRepeated(dir / "a.tap", "G1 X1.5 Y2.5\n", 1 << 20);
       WriteFile(dir / "a.TXT", std::string(kEarlier));
       const std::string in = dir / "a.tap", other = dir / "saved.tap";
       DiskExpected e{{in},
                      Working(in) + "ERROR: " + in + " changed while it was read.\r\n\r\n",
                      1,
                      {{"a.tap", "G1 X7 Y7\n"}, {"a.TXT", kSame}}};
       // A CAM program saves by writing a new file and renaming it over the old.
       e.after_first_read = [in, other] {
         WriteFile(other, "G1 X7 Y7\n");
         ASSERT_EQ(::rename(other.c_str(), in.c_str()), 0);
       };
       return e;
     }},
    {"InputRemovedWhileRead",
     [](const TempDir& dir) {
       WriteRepeated(dir / "a.tap", "G1 X1.5 Y2.5\n", 1 << 20);
       const std::string in = dir / "a.tap";
       DiskExpected e{{in},
                      Working(in) + "ERROR: " + in + " changed while it was read.\r\n\r\n",
                      1,
                      {}};
       e.after_first_read = [in] { ASSERT_EQ(::unlink(in.c_str()), 0); };
       return e;
     }},
    {"DroppedOutputLinkToAnotherDroppedInput",
     [](const TempDir& dir) {
       WriteFile(dir / "a.tap", std::string(kJob));
       WriteFile(dir / "b.tap", std::string(kJob));
       EXPECT_EQ(::symlink("b.tap", (dir / "a.TXT").c_str()), 0);
       const std::string a = dir / "a.tap", b = dir / "b.tap";
       return DiskExpected{{a, b},
                           Working(a) + "ERROR: Output " + dir / "a.TXT" +
                               " would replace the input " + b + ".\r\n\r\n" + Working(b) +
                               std::string(kGoodEntry).substr(2),
                           1,
                           {{"a.tap", kSame}, {"a.TXT", "<link>b.tap"}, {"b.tap", kSame},
                            {"b.TXT", kGcode}},
                           {dir / "b.TXT"}};
     }},
    {"FinalRenameFails",
     [](const TempDir& dir) {
       WriteFile(dir / "a.tap", std::string(kJob));
       const std::string in = dir / "a.tap", out = dir / "a.TXT";
       DiskExpected e{{in},
                      Working(in) + "ERROR: Cannot write " + out + " file.\r\n\r\n",
                      1,
                      {{"a.tap", kSame}, {"a.TXT", kDir}, {"a.TXT/x", "x"}}};
       // A folder that is not empty cannot be replaced by a file.
       e.before_commit = [out] {
         ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
         WriteFile(out + "/x", "x");
       };
       return e;
     }},
    {"FolderRenamedBeforeTheFinalRename",
     [](const TempDir& dir) {
       ::mkdir((dir / "jobs").c_str(), 0755);
       WriteFile(dir / "jobs/a.tap", std::string(kJob));
       const std::string in = dir / "jobs/a.tap";
       DiskExpected e{{in},
                      Working(in) + std::string(kGoodEntry).substr(2),
                      0,
                      {{"moved", kDir}, {"moved/a.tap", std::string(kJob)}, {"moved/a.TXT", kGcode}},
                      {dir / "jobs/a.TXT"}};
       const std::string from = dir / "jobs", to = dir / "moved";
       e.before_commit = [from, to] { ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0); };
       return e;
     }},
    {"ControlCharactersInADroppedName",
     [](const TempDir& dir) {
       const std::string name = "a\r\nDone.\x1b.tap";
       WriteFile(dir / name, std::string(kJob));
       const std::string in = dir / name;
       const std::string shown = dir / "a\\r\\nDone.\\x1b.tap";
       return DiskExpected{{in},
                           "Working... " + shown + "\r\n" + std::string(kGoodEntry).substr(2),
                           0,
                           {{name, kSame}, {"a\r\nDone.\x1b.TXT", kGcode}},
                           {dir / "a\r\nDone.\x1b.TXT"}};
     }},
    {"PathOf260",
     [](const TempDir& dir) {
       const std::string stem = std::string(260 - dir.path().size() - 1 - 4, 'p');
       WriteFile(dir / stem + ".tap", std::string(kJob));
       const std::string in = dir / stem + ".tap";
       return DiskExpected{{in},
                           Working(in) + std::string(kGoodEntry).substr(2),
                           0,
                           {{stem + ".tap", kSame}, {stem + ".TXT", kGcode}},
                           {dir / stem + ".TXT"}};
     }},
};

class BatchOnDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(BatchOnDisk, LogFailuresAndFilesLeft) {
  TempDir dir;
  DiskExpected expected = GetParam().setup(dir);
  const std::map<std::string, std::string> before = ListFolder(dir.path());
  ConversionSettings settings{.Check = 0};  // OpenOut is set by default; the check is tested apart
  LogText log;
  log.Append("an earlier batch");
  RecordingHost host;
  StagedDisk disk(expected);

  const std::size_t failures = ProcessFileList(expected.paths, PathOrigin::kDropped, settings, log,
                                               host, disk, PathStyle::kPosix);

  EXPECT_EQ(failures, expected.failures);
  if (expected.log.empty()) {  // one good file whose bounds are not known in advance
    EXPECT_TRUE(log.text().starts_with(Working(expected.paths[0]) + "Min X = ")) << log.text();
    EXPECT_TRUE(log.text().ends_with(", Done.\r\n\r\n")) << log.text();
  } else {
    EXPECT_EQ(log.text(), expected.log);
  }
  EXPECT_EQ(log.text().find("an earlier batch"), std::string::npos);
  EXPECT_EQ(host.shown.size(), 2 * expected.paths.size());  // before and after each
  EXPECT_EQ(host.opened, expected.opened);
  EXPECT_EQ(host.timers, static_cast<int>(expected.opened.size()));
  ExpectFolder(before, ListFolder(dir.path()), expected.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchOnDisk, ::testing::ValuesIn(kDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- In memory, with faults the disk cannot stage for root. ----

class BatchFault : public ::testing::TestWithParam<testing::Fault> {};

// A failed file is reported, keeps the earlier output whole, opens nothing, and
// does not stop the next file of the batch.
TEST_P(BatchFault, ReportedEarlierOutputKeptBatchGoesOn) {
  testing::MemoryFileSystem fs;
  fs.files["/jobs/a.tap"] = std::string(kJob);
  fs.files["/jobs/a.TXT"] = std::string(kEarlier);
  fs.files["/jobs/b.tap"] = std::string(kJob);
  GetParam().stage(fs, "/jobs/a.tap", "/jobs/a.TXT");
  ConversionSettings settings{.Check = 0};  // the check of the output has its own tests
  LogText log;
  RecordingHost host;

  const std::size_t failures = ProcessFileList({"/jobs/a.tap", "/jobs/b.tap"}, PathOrigin::kDropped,
                                               settings, log, host, fs, PathStyle::kPosix);

  EXPECT_EQ(failures, 1u);
  EXPECT_EQ(log.text(), "Working... /jobs/a.tap\r\n" + GetParam().error("/jobs/a.tap", "/jobs/a.TXT") +
                            "\r\n\r\nWorking... /jobs/b.tap" + std::string(kGoodEntry));
  EXPECT_EQ(fs.files["/jobs/a.TXT"], kEarlier);
  EXPECT_EQ(fs.files["/jobs/a.tap"], kJob);
  EXPECT_TRUE(IsCompleteOutput(fs.files["/jobs/b.TXT"]));
  EXPECT_EQ(host.opened, std::vector<std::string>{"/jobs/b.TXT"});
  EXPECT_EQ(host.timers, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchFault, ::testing::ValuesIn(testing::Faults()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::hostile
