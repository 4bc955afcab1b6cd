#include "engine/job/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/byte_streams.h"
#include "tests/support/faults.h"
#include "tests/support/memory_fs.h"
#include "tests/support/router_example.h"

namespace tolvane {
namespace {

using testing::Crlf;
using testing::MemoryFileSystem;


const std::string kRouterJob = Crlf(testing::kRouterFile);

class ConvertFileTest : public ::testing::Test {
 protected:
  bool Convert(const std::string& input) {
    files.files["job.tap"] = input;
    return ConvertFile("job.tap", "job.TXT", settings, log, files);
  }
  std::string Output() {
    auto it = files.files.find("job.TXT");
    return it == files.files.end() ? "<none>" : it->second;
  }

  ConversionSettings settings{.Check = 0};  // the check of the output has its own tests
  LogText log;
  MemoryFileSystem files;
};

TEST_F(ConvertFileTest, DefaultSettingsWriteTheLaserJob) {
  ASSERT_TRUE(Convert(kRouterJob));
  EXPECT_EQ(Output(), Crlf("%\nG90\nG21\nS0 M3\nG0X0.000Y0.000\nG0X10.000Y10.000\nG0 F30 S255\n"
                           "G1X20.000Y10.000F1500.0\nG1X20.000Y20.000\nG0X0.000Y0.000\nM5\n"
                           "%\nM5\n"));
  EXPECT_EQ(log.text(),
            "Min X = 20.000000, Y = 10.000000, Max X = 20.000000, Y = 20.000000, Done.");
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
  EXPECT_EQ(Output(), Crlf("G90\n" + long_comment + "\nG21\nS0 M3\nG0 F30 S255\nG1X5\n%\nM5\n"));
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

// Small jobs in the styles of other CAM programs and of hand-written files.
// Each output was accepted line for line by GRBL 1.1h's own parser; before
// the mends each lost a move, took the units as missing, left numbers without
// their letters behind, never lit the laser or wrote "S0 S0".
TEST(ConvertStreamTest, OtherPostsConvertToJobsGrblAccepts) {
  struct Case {
    std::string name;
    int32_t wrap;
    std::string input;
    std::string output;  // with "\n" line ends
  };
  const std::vector<Case> cases = {
      {"CamBam: feed word first", 0,
       "( CamBam-style post, mm )\n"
       "G21 G90 G91.1 G40 G49 G17\n"
       "( T1 : 3.175 )\n"
       "T1\n"
       "M3 S1000\n"
       "G0 Z3.0\n"
       "G0 X12.5 Y3.0\n"
       "G1 F300.0 Z-0.5\n"
       "G1 F2000.0 X22.5 Y3.0\n"
       "G2 F2000.0 X25.5 Y6.0 I0.0 J3.0\n"
       "G1 F2000.0 X25.5 Y13.0\n"
       "G0 Z3.0\n"
       "M5\n"
       "M30\n",
       "( CamBam-style post, mm )\n"
       "G21 G90 G91.1 G40 G49 G17\n"
       "( T1 : 3.175 )\n"
       "S0 M3\n"
       "G0 X12.5 Y3.0\n"
       "G0 F30 S255\n"
       "G1 F2000.0 X22.5 Y3.0\n"
       "G2 F2000.0 X25.5 Y6.0 I0.0 J3.0\n"
       "G1 F2000.0 X25.5 Y13.0\n"
       "M5\n"
       "M5\n"
       "M9\n"
       "M30\n"},
      {"Inkscape plug-in: gaps after letters, units before a comment", 0,
       "(Header)\n"
       "(Generated by an Inkscape plug-in)\n"
       "M3\n"
       "(Header end.)\n"
       "G21 (All units in mm)\n"
       "(Start cutting path id: path4)\n"
       "G00 Z 5.000000\n"
       "G00 X 10.000000 Y 20.000000\n"
       "G01 Z -0.125000 F 100.0\n"
       "G01 X 30.000000 Y 20.000000 Z -0.125000 F 400.000000\n"
       "G02 X 35.000000 Y 25.000000 Z -0.125000 I 0.000000 J 5.000000 F 400.000000\n"
       "G1 X 35.000000 Y 40.000000 Z -0.125000\n"
       "G00 Z 5.000000\n"
       "(End cutting path id: path4)\n"
       "M5\n"
       "G00 X 0.0000 Y 0.0000\n"
       "M2\n"
       "(end)\n",
       "(Header)\n"
       "(Generated by an Inkscape plug-in)\n"
       "(Header end.)\n"
       "G21 (All units in mm)\n"
       "(Start cutting path id: path4)\n"
       "S0 M3\n"
       "G00\n"
       "G00 X 10.000000 Y 20.000000\n"
       "G01   F 100.0\n"
       "G01 X 30.000000 Y 20.000000   F 400.000000\n"
       "G02 X 35.000000 Y 25.000000   I 0.000000 J 5.000000 F 400.000000\n"
       "G0 F30 S255\n"
       "G1 X 35.000000 Y 40.000000\n"
       "G00\n"
       "(End cutting path id: path4)\n"
       "M5\n"
       "G00 X 0.0000 Y 0.0000\n"
       "M2\n"
       "(end)\n"
       "M5\n"},
      {"hand-written: plus signs and gaps", 0,
       "(engrave a square, by hand)\n"
       "G20 G90 (inch, absolute)\n"
       "S 1000 M3\n"
       "G0 Z+0.1\n"
       "G0 X1 Y1\n"
       "G1 Z-0.01 F 10\n"
       "G1 X 2 Y 1 F 20\n"
       "G1 X2 Y+2\n"
       "G1 X1 Y2\n"
       "G1 X1 Y1\n"
       "G0 Z+0.1\n"
       "M5\n"
       "M2\n",
       "(engrave a square, by hand)\n"
       "G20 G90 (inch, absolute)\n"
       "S0 M3\n"
       "G0 X1 Y1\n"
       "G0 F30 S255\n"
       "G1   F 10\n"
       "G1 X 2 Y 1 F 20\n"
       "G1 X2 Y+2\n"
       "G1 X1 Y2\n"
       "G1 X1 Y1\n"
       "M5\n"
       "M2\n"
       "M5\n"},
      {"first cut before the first rapid move", 0,
       "(PyCAM-style: cuts before its first rapid move)\n"
       "G21\n"
       "G90\n"
       "G1 Z1.0 F200\n"
       "G1 X5.0 Y5.0 F600\n"
       "G1 Z-0.5\n"
       "G1 X15.0 Y5.0\n"
       "G1 X15.0 Y15.0\n"
       "G1 Z1.0\n"
       "G0 X0 Y0\n"
       "M5\n"
       "M2\n",
       "(PyCAM-style: cuts before its first rapid move)\n"
       "G21\n"
       "G90\n"
       "S0 M3\n"
       "G0 F30 S255\n"
       "G1   F200\n"
       "G1 X5.0 Y5.0 F600\n"
       "G1 X15.0 Y5.0\n"
       "G1 X15.0 Y15.0\n"
       "G0 X0 Y0\n"
       "M5\n"
       "M2\n"
       "M5\n"},
      {"Wrap with a lift before the first rapid move", 1,
       "(hand-written, run with Wrap: a lift before the first rapid move)\n"
       "G21 G90\n"
       "Z 2\n"
       "Z 0\n"
       "G0 X1 Y1 Z2\n"
       "G1 Z-0.3 F100\n"
       "G1 X9 Y1 F400\n"
       "G1 X9 Y9\n"
       "G0 Z2\n"
       "M5\n"
       "M2\n",
       "(hand-written, run with Wrap: a lift before the first rapid move)\n"
       "G21 G90\n"
       "S0 M3\n"
       "S255\n"
       "S0 \n"
       "S0\n"
       "G0 X1 Y1\n"
       "G0 F30 S255\n"
       "S255\n"
       "G1   F100\n"
       "G1 X9 Y1 F400\n"
       "G1 X9 Y9\n"
       "S0\n"
       "M5\n"
       "M2\n"
       "M5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings;
    settings.Wrap = c.wrap;
    testing::StringSource source(c.input);
    testing::StringSink sink;
    ASSERT_EQ(ConvertStream(source, sink, settings).status, ConvertStatus::kDone);
    EXPECT_EQ(sink.bytes, Crlf(c.output));
  }
}

TEST_F(ConvertFileTest, OpenOutClearAsksNothingOfTheWindow) {
  settings.OpenOut = 0;
  ASSERT_TRUE(Convert(kRouterJob));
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
    EXPECT_FALSE(ConvertFile("job.tap", "job.TXT", settings, failed_log, fs));
    EXPECT_EQ(failed_log.text(), c.message);
    EXPECT_EQ(fs.files["job.TXT"], "earlier");
  }
  for (const testing::Fault& fault : testing::Faults()) {
    SCOPED_TRACE(fault.name);
    MemoryFileSystem fs;
    fs.files["job.tap"] = kRouterJob;
    fs.files["job.TXT"] = "earlier";
    fault.stage(fs, "job.tap", "job.TXT");
    LogText failed_log;
    EXPECT_FALSE(ConvertFile("job.tap", "job.TXT", settings, failed_log, fs));
    EXPECT_EQ(failed_log.text(), fault.error("job.tap", "job.TXT"));
    EXPECT_EQ(fs.files["job.TXT"], "earlier");
  }
}

TEST_F(ConvertFileTest, PathsOverTheLimitAreRefused) {
  const std::string at_limit = std::string(256, 'd') + ".tap";
  const std::string over = std::string(257, 'd') + ".tap";
  files.files[at_limit] = "G90\n";
  files.files[over] = "G90\n";

  EXPECT_FALSE(ConvertFile(at_limit, at_limit + "2", settings, log, files));
  EXPECT_EQ(log.text(), "ERROR: Path longer than 260 characters: " + at_limit + "2");

  log.Clear();
  EXPECT_FALSE(ConvertFile(over, "out.TXT", settings, log, files));
  EXPECT_EQ(log.text(), "ERROR: Path longer than 260 characters: " + over);
  EXPECT_EQ(files.files.count("out.TXT"), 0u);

  log.Clear();
  EXPECT_TRUE(ConvertFile(at_limit, "out.TXT", settings, log, files));
}

}  // namespace
}  // namespace tolvane
