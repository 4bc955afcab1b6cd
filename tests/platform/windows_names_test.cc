// The Windows name rules of the real disk: UTF-8 to UTF-16 and back, and the
// device names that must never be opened.
#include <gtest/gtest.h>

#include <string>

#include "platform/wide_text.h"
#include "platform/windows_path.h"

namespace tolvane {
namespace {

struct WideCase {
  const char* name;
  std::string utf8;
  std::wstring wide;
};
void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideTextTest : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideTextTest, RoundTrips) {
  EXPECT_EQ(WideFromUtf8(GetParam().utf8), GetParam().wide);
  EXPECT_EQ(Utf8FromWide(GetParam().wide), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideTextTest,
    ::testing::Values(WideCase{"ascii", "C:\\jobs\\sign.tap", L"C:\\jobs\\sign.tap"},
                      WideCase{"chinese", "\xe6\xa0\x87\xe5\xbf\x97.tap", L"\u6807\u5FD7.tap"},
                      WideCase{"full_width_s", "\xef\xbd\x93ign.tap", L"\uFF53ign.tap"},
                      WideCase{"division_slash", "..\xe2\x88\x95x.tap", L"..\u2215x.tap"},
                      WideCase{"latin_1", "gr\xc3\xbc\xc3\x9f.tap", L"gr\u00FC\u00DF.tap"},
                      WideCase{"outside_the_basic_plane", "\xf0\x9f\x94\xa5.tap",
                               std::wstring(sizeof(wchar_t) == 2 ? L"\xD83D\xDD25.tap"
                                                                 : L"\U0001F525.tap")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideTextTest, BrokenUtf8NeverBecomesAnotherName) {
  // A stray continuation byte, an overlong '/', a cut-off sequence.
  EXPECT_EQ(WideFromUtf8("a\x80"
                         "b"),
            L"a\uFFFDb");
  EXPECT_EQ(WideFromUtf8("a\xc0\xaf"
                         "b"),
            L"a\uFFFD\uFFFDb");
  EXPECT_EQ(WideFromUtf8("a\xe6\xa0"), L"a\uFFFD\uFFFD");
}

struct DeviceCase {
  const char* path;
  bool device;
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << '[' << c.path << ']'; }

class DeviceNameTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNameTest, IsRecognised) {
  EXPECT_EQ(IsWindowsDeviceName(GetParam().path), GetParam().device) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceNameTest,
    ::testing::Values(DeviceCase{"aux.tap", true}, DeviceCase{"C:\\jobs\\com1.tap", true},
                      DeviceCase{"NUL.TAP", true}, DeviceCase{"nul", true},
                      DeviceCase{"jobs/lpt9.TXT", true}, DeviceCase{"con .tap", true},
                      DeviceCase{"prn.tar.gz", true}, DeviceCase{"COM\xc2\xb9.tap", true},
                      DeviceCase{"conin$.tap", true}, DeviceCase{"auxiliary.tap", false},
                      DeviceCase{"com0.tap", false}, DeviceCase{"com10.tap", false},
                      DeviceCase{"aux\\job.tap", false}, DeviceCase{"my aux.tap", false},
                      DeviceCase{"sign.tap", false}));

}  // namespace
}  // namespace tolvane
