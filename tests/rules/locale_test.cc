#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/convert.h"
#include "engine/rules/rewrite.h"
#include "tests/support/byte_streams.h"
#include "tests/support/files.h"

extern char** environ;

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Runs `argv` (no shell) and returns its exit status, or -1.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Numbers must read and print with a point whatever the user's locale says.
// The test builds a German locale (comma as decimal point) of its own, so that
// it does not depend on the locales the machine happens to have.
class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // localedef exits 1 for mere warnings; whether the locale loads decides.
    RunProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", (dir_ / "de_DE.UTF-8").string()});
    setenv("LOCPATH", dir_.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "cannot build the de_DE.UTF-8 locale (is the locales package installed?)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  testing::TempDir temp_;
  fs::path dir_ = temp_.path();
};

TEST_F(CommaLocaleTest, NumbersUseThePoint) {
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.1f", 30.5);
  ASSERT_STREQ(printed, "30,5");  // the locale is really in force

  float value = 0.0f;
  ASSERT_TRUE(ReadNumber("1.5", &value));
  EXPECT_EQ(value, 1.5f);

  ConversionSettings settings;
  settings.Divide10 = 1;
  settings.FeedRate = 305;
  EXPECT_EQ(FeedText(settings), "30.5");

  testing::StringSource source("G21\nG1X1.5Y-2.25\nG1X3.75Y4\n%\n");
  testing::StringSink sink;
  StreamResult result = ConvertStream(source, sink, settings);
  ASSERT_EQ(result.status, ConvertStatus::kDone);
  EXPECT_EQ(sink.bytes.substr(0, 27), "G21\r\nS0 M3\r\nG0 F30.5 S255\r\n");
  EXPECT_EQ(FormatSummary(settings, result.state),
            "Min X = 1.500000, Y = -2.250000, Max X = 3.750000, Y = 4.000000, Done.");
}

}  // namespace
}  // namespace tolvane
