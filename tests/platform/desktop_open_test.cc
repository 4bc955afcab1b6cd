#include "platform/desktop_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(OpenCommandTest, PathIsOneArgumentThatCannotBeAnOption) {
  using V = std::vector<std::string>;
  EXPECT_EQ(OpenCommand("/jobs/$(reboot).TXT"), (V{"xdg-open", "/jobs/$(reboot).TXT"}));
  EXPECT_EQ(OpenCommand("my sign; rm x.TXT"), (V{"xdg-open", "my sign; rm x.TXT"}));
  EXPECT_EQ(OpenCommand("--help.TXT"), (V{"xdg-open", "./--help.TXT"}));
}

}  // namespace
}  // namespace tolvane
