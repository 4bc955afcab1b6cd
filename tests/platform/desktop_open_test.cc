#include "platform/desktop_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "tests/support/files.h"
#endif

namespace tolvane {
namespace {

TEST(OpenCommandTest, PathIsOneArgumentThatCannotBeAnOption) {
  using V = std::vector<std::string>;
  EXPECT_EQ(OpenCommand("/jobs/$(reboot).TXT"), (V{"xdg-open", "/jobs/$(reboot).TXT"}));
  EXPECT_EQ(OpenCommand("my sign; rm x.TXT"), (V{"xdg-open", "my sign; rm x.TXT"}));
  EXPECT_EQ(OpenCommand("--help.TXT"), (V{"xdg-open", "./--help.TXT"}));
}

#ifndef _WIN32
// tolvane-cli ignores SIGPIPE; the viewer it starts must not inherit that.
TEST(DesktopOpenerTest, TheOpenerGetsTheUsualSignalHandling) {
  testing::TempDir dir;
  const std::string report = dir / "ignored";
  testing::WriteFile(dir / "xdg-open",
                     "#!/bin/sh\nsed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > \"" + report +
                         ".part\"\nmv \"" + report + ".part\" \"" + report + "\"\n");
  ASSERT_EQ(::chmod((dir / "xdg-open").c_str(), 0755), 0);
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  ::setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  {
    DesktopOpener opener;
    EXPECT_EQ(opener.Open(dir / "job.TXT"), "");
  }
  std::signal(SIGPIPE, old_handler);
  ::setenv("PATH", saved_path.c_str(), 1);
  std::string ignored;
  for (int i = 0; i < 2000 && ignored.empty(); ++i) {
    ignored = testing::ReadFile(report);
    if (ignored.empty()) ::usleep(10000);
  }
  ASSERT_FALSE(ignored.empty()) << "the opener did not run";
  const unsigned long long mask = std::strtoull(ignored.c_str(), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << ignored;
}
#endif

}  // namespace
}  // namespace tolvane
