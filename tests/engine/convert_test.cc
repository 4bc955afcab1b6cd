#include "engine/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/streams.h"
#include "tests/support/memory_fs.h"

namespace tolvane {
namespace {

using testing::Crlf;
using testing::MemoryFileSystem;

// Records the requests a conversion makes of its window.
class RecordingHost : public ConversionHost {
 public:
  void OpenWithDesktop(const std::string& path) override { calls.push_back("open " + path); }
  void StartRaiseTimer() override { calls.push_back("timer"); }
  std::vector<std::string> calls;
};

const char kRouterJob[] =
    "%\r\nG90\r\nG21\r\nG0Z5.000\r\nT1\r\nS12000M3\r\nG0X0.000Y0.000Z5.000\r\n"
    "G0X10.000Y10.000Z5.000\r\nG1Z-1.000F500.0\r\nG1X20.000Y10.000F1500.0\r\n"
    "G1X20.000Y20.000\r\nG0Z5.000\r\nG0X0.000Y0.000\r\nM5\r\nM30\r\n%\r\n";

class ConvertFileTest : public ::testing::Test {
 protected:
  bool Convert(const std::string& input) {
    files.files["job.tap"] = input;
    return ConvertFile("job.tap", "job.TXT", settings, log, host, files);
  }
  std::string Output() {
    auto it = files.files.find("job.TXT");
    return it == files.files.end() ? "<none>" : it->second;
  }

  ConversionSettings settings;
  LogText log;
  RecordingHost host;
  MemoryFileSystem files;
};

TEST_F(ConvertFileTest, DefaultSettingsWriteTheLaserJob) {
  ASSERT_TRUE(Convert(kRouterJob));
  EXPECT_EQ(Output(), Crlf("%\nG90\nG21\nS0 M3\nG0X0.000Y0.000\nG0X10.000Y10.000\nG0 F30 S255\n"
                           "G1X20.000Y10.000F1500.0\nG1X20.000Y20.000\nG0X0.000Y0.000\nM5\n"
                           "%\nM5\n"));
  EXPECT_EQ(log.text(),
            "Min X = 20.000000, Y = 10.000000, Max X = 20.000000, Y = 20.000000, Done.");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"open job.TXT", "timer"}));
}

TEST_F(ConvertFileTest, DwellSummaryCountsPauses) {
  settings.Wrap = 1;
  settings.InsertG4 = 1;
  settings.LineCount = 3;
  settings.ReplaceF = 1;
  settings.Divide10 = 1;
  settings.FeedRate = 305;
  settings.OpenOut = 0;
  ASSERT_TRUE(Convert(kRouterJob));
  EXPECT_EQ(log.text(),
            "Min X = 20.000000, Y = 10.000000, Max X = 20.000000, Y = 20.000000, "
            "G4 pauses = 2. Done.");
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(ConvertFileTest, TrailerAroundTheLastLine) {
  struct Case {
    std::string input;
    int32_t remove_m8;
    std::string output;
  };
  for (const Case& c : std::vector<Case>{
           {"G90\nM30", 0, "G90\nM5\nM9\nM30\n"},
           {"G90\nM30\n", 0, "G90\nM5\nM9\nM30\n"},
           {"G90\r\nM30\r\n", 1, "G90\nM5\nM30\n"},
           {"G90\n M30 \n", 0, "G90\nM5\nM9\n M30 \n"},  // the last line is not even trimmed
           {"G90\nM30\n%\n", 0, "G90\n%\nM5\n"},
           {"G90\nM30\n%", 1, "G90\n%\nM5\n"},
           {"", 0, "\nM5\n"},
           {"\r\n", 0, "\nM5\n"},
       }) {
    SCOPED_TRACE("input: " + c.input);
    settings.RemoveM8 = c.remove_m8;
    ASSERT_TRUE(Convert(c.input));
    EXPECT_EQ(Output(), Crlf(c.output));
  }
}

TEST_F(ConvertFileTest, EmptyInputKeepsTheStartingBounds) {
  ASSERT_TRUE(Convert(""));
  EXPECT_EQ(log.text(),
            "Min X = 10000000000.000000, Y = 10000000000.000000, "
            "Max X = -10000000000.000000, Y = -10000000000.000000, Done.");
}

// A line end at the start, and a line end right after 255 characters, are
// only line ends: the rest of the file is still converted.
TEST_F(ConvertFileTest, BlankStartAndLongLinesDoNotEndTheConversion) {
  std::string long_comment = "(" + std::string(253, 'c') + ")";
  std::string longer = "G1X5" + std::string(296, ' ') + "S1";
  ASSERT_EQ(long_comment.size(), 255u);
  ASSERT_EQ(longer.size(), 302u);
  ASSERT_TRUE(Convert("\r\nG90\r\n" + long_comment + "\r\nG21\r\n" + longer + "\r\n%\r\n"));
  EXPECT_EQ(Output(), Crlf("G90\n" + long_comment + "\nG21\nG0 F30 S255\nG1X5\n%\nM5\n"));
}

TEST(ConvertStreamTest, OutputDoesNotDependOnTheBlockSize) {
  ConversionSettings settings;
  settings.Wrap = 1;
  settings.InsertG4 = 1;
  settings.LineCount = 2;
  std::string whole;
  for (std::size_t block :
       {std::size_t{256 * 1024}, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
    SCOPED_TRACE("block " + std::to_string(block));
    testing::StringSource source(kRouterJob);
    testing::StringSink sink;
    StreamResult result = ConvertStream(source, sink, settings, block);
    ASSERT_EQ(result.status, ConvertStatus::kDone);
    if (whole.empty()) whole = sink.bytes;
    EXPECT_EQ(sink.bytes, whole);
    EXPECT_EQ(result.state.PauseCount, 2);
  }
}

TEST_F(ConvertFileTest, OpenOutClearAsksNothingOfTheWindow) {
  settings.OpenOut = 0;
  ASSERT_TRUE(Convert(kRouterJob));
  EXPECT_TRUE(host.calls.empty());
}

// Every failure logs one message, asks nothing of the window and leaves the
// earlier output as it was.
TEST_F(ConvertFileTest, FailuresLeaveTheEarlierOutput) {
  struct Case {
    std::string name;
    void (*arrange)(MemoryFileSystem&);
    std::string input;
    std::string message;
  };
  const std::string too_long(LineReader::kMaxLineLength + 1, 'x');
  const std::vector<Case> cases = {
      {"missing input", [](MemoryFileSystem& fs) { fs.files.erase("job.tap"); }, "G90\n",
       "ERROR: Cannot open job.tap file."},
      {"unreadable input", [](MemoryFileSystem& fs) { fs.unreadable.insert("job.tap"); }, "G90\n",
       "ERROR: Cannot open job.tap file."},
      {"output not created", [](MemoryFileSystem& fs) { fs.uncreatable.insert("job.TXT"); },
       "G90\n", "ERROR: Cannot create job.TXT file."},
      {"read fails", [](MemoryFileSystem& fs) { fs.read_fails_after["job.tap"] = 5; },
       "G90\nG21\nM30\n", "ERROR: Cannot read job.tap file."},
      {"write fails", [](MemoryFileSystem& fs) { fs.write_fails_after["job.TXT"] = 3; },
       "G90\nG21\nM30\n", "ERROR: Cannot write job.TXT file."},
      {"commit fails", [](MemoryFileSystem& fs) { fs.commit_fails.insert("job.TXT"); }, "G90\n",
       "ERROR: Cannot write job.TXT file."},
      {"line too long", [](MemoryFileSystem&) {}, "G90\n\nG21\n" + too_long + "\nM30\n",
       "ERROR: Line 3 of job.tap is longer than 1048576 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.files["job.tap"] = c.input;
    fs.files["job.TXT"] = "earlier";
    c.arrange(fs);
    LogText failed_log;
    RecordingHost failed_host;
    EXPECT_FALSE(ConvertFile("job.tap", "job.TXT", settings, failed_log, failed_host, fs));
    EXPECT_EQ(failed_log.text(), c.message);
    EXPECT_TRUE(failed_host.calls.empty());
    EXPECT_EQ(fs.files["job.TXT"], "earlier");
  }
}

TEST_F(ConvertFileTest, PathsOverTheLimitAreRefused) {
  const std::string at_limit = std::string(256, 'd') + ".tap";
  const std::string over = std::string(257, 'd') + ".tap";
  files.files[at_limit] = "G90\n";
  files.files[over] = "G90\n";

  EXPECT_FALSE(ConvertFile(at_limit, at_limit + "2", settings, log, host, files));
  EXPECT_EQ(log.text(), "ERROR: Path longer than 260 characters: " + at_limit + "2");

  log.Clear();
  EXPECT_FALSE(ConvertFile(over, "out.TXT", settings, log, host, files));
  EXPECT_EQ(log.text(), "ERROR: Path longer than 260 characters: " + over);
  EXPECT_EQ(files.files.count("out.TXT"), 0u);

  log.Clear();
  EXPECT_TRUE(ConvertFile(at_limit, "out.TXT", settings, log, host, files));
}

}  // namespace
}  // namespace tolvane
