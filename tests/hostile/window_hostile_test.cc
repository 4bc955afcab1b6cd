// Hostile file names on the command line of the Linux window, end to end: the
// real program, off screen, in the folder of the files, with a stand-in for the desktop's opener that
// records what it was asked to open. Each case gives the arguments, the
// outputs opened in order and exactly which files are left afterwards. The
// last argument is always a plain job, whose opening says the batch is over.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/hostile/hostile_support.h"

namespace tolvane::hostile {
namespace {

constexpr std::string_view kJob = "G0 X1 Y1\nG1 Z-1 F100\nG1 X2 Y3\nG0 Z5\nM30\n";
inline const std::string kSame = "<same>";    // the content it had before the run
inline const std::string kGcode = "<gcode>";  // a laser output
inline const std::string kLast = "last";      // the job that ends every batch

struct WindowExpected {
  std::vector<std::string> args;             // relative to the folder, before the last job
  std::vector<std::string> opened;           // outputs opened, before the last job's
  std::map<std::string, std::string> after;  // every entry of the folder, the last job's aside
};

struct WindowCase {
  const char* name;
  std::function<WindowExpected(const TempDir&)> setup;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

const WindowCase kWindowCases[] = {
    // Two jobs with blanks in their names: each argument is one path.
    {"PathsWithBlanks",
     [](const TempDir& dir) {
       WriteFile(dir / "a b.tap", std::string(kJob));
       WriteFile(dir / "c  d.tap", std::string(kJob));
       return WindowExpected{{"a b.tap", "c  d.tap"},
                             {"a b.TXT", "c  d.TXT"},
                             {{"a b.tap", kSame},
                              {"a b.TXT", kGcode},
                              {"c  d.tap", kSame},
                              {"c  d.TXT", kGcode}}};
     }},
    // Read as quoted pieces, this name once converted b.tap instead.
    {"QuotesAroundABlankInAName",
     [](const TempDir& dir) {
       WriteFile(dir / "a\" \"b.tap", std::string(kJob));
       WriteFile(dir / "b.tap", std::string(kJob));
       return WindowExpected{
           {"a\" \"b.tap"},
           {"a\" \"b.TXT"},
           {{"a\" \"b.tap", kSame}, {"a\" \"b.TXT", kGcode}, {"b.tap", kSame}}};
     }},
    // Inch marks; read as quoted pieces, this name once converted ".tap".
    {"InchMarksInAName",
     [](const TempDir& dir) {
       const std::string name = "Sign 12\" x 6\"";
       WriteFile(dir / name + ".tap", std::string(kJob));
       WriteFile(dir / ".tap", std::string(kJob));
       return WindowExpected{{name + ".tap"},
                             {name + ".TXT"},
                             {{name + ".tap", kSame}, {name + ".TXT", kGcode}, {".tap", kSame}}};
     }},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class WindowHostile : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowHostile, EachArgumentIsOnePath) {
  TempDir dir;
  TempDir tools;  // the opener stand-in and the settings, outside the folder
  const std::string opened_log = tools / "opened";
  WriteFile(tools / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$OPENED_LOG\"\n");
  ::chmod((tools / "xdg-open").c_str(), 0755);
  WindowExpected expected = GetParam().setup(dir);
  WriteFile(dir / kLast + ".tap", std::string(kJob));
  const std::map<std::string, std::string> before = ListFolder(dir.path());

  std::vector<std::string> args = expected.args;
  args.push_back(kLast + ".tap");
  const int pid = StartProgram(TOLVANE_WINDOW_PATH, args,
                               {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + tools.path(),
                                "HOME=" + tools.path(), "PATH=" + tools.path() + ":/usr/bin:/bin",
                                "OPENED_LOG=" + opened_log},
                               dir.path());
  ASSERT_GT(pid, 0);
  // The batch is over once the last job is opened (waited for, bounded, in
  // case it never is); the openers run unattended, so an earlier one may
  // record a moment later.
  const std::string last = kLast + ".TXT";
  std::vector<std::string> recorded;
  const auto read = [&] {
    ::usleep(10000);
    recorded = Lines(ReadFile(opened_log));
  };
  for (int i = 0; i < 3000 && std::find(recorded.begin(), recorded.end(), last) == recorded.end();
       ++i) {
    read();
  }
  for (int i = 0; i < 100 && recorded.size() <= expected.opened.size(); ++i) read();
  ::kill(pid, SIGTERM);
  WaitProgram(pid);

  std::vector<std::string> want = expected.opened;
  want.push_back(last);
  std::sort(want.begin(), want.end());
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, want);
  expected.after[kLast + ".tap"] = kSame;
  expected.after[kLast + ".TXT"] = kGcode;
  const std::map<std::string, std::string> after = ListFolder(dir.path());
  std::vector<std::string> names, expected_names;
  for (const auto& entry : after) names.push_back(entry.first);
  for (const auto& entry : expected.after) expected_names.push_back(entry.first);
  EXPECT_EQ(names, expected_names);
  for (const auto& [name, want_content] : expected.after) {
    if (!after.count(name)) continue;
    if (want_content == kSame) {
      EXPECT_TRUE(before.count(name) && before.at(name) == after.at(name)) << name << " changed";
    } else {
      EXPECT_TRUE(after.at(name).ends_with("M5\r\n") || after.at(name).ends_with("M30\r\n"))
          << name << " is not a laser output";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowHostile, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::hostile
