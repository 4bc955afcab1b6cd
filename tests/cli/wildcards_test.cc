// Wildcard file arguments, expanded as Windows programs do it themselves.
#include "cli/wildcards.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tolvane::cli {
namespace {

using V = std::vector<std::string>;

struct WildCase {
  const char* name;
  V arguments;
  V expanded;
};
void PrintTo(const WildCase& c, std::ostream* os) { *os << c.name; }

class WildcardsTest : public ::testing::TestWithParam<WildCase> {};

TEST_P(WildcardsTest, ExpandsFileArgumentsOnly) {
  // What a folder lister reports, unsorted as a file system may list it.
  const std::map<std::string, V> folders = {{"", {"b.tap", "a.tap", "A b.TAP"}},
                                            {"C:\\jobs\\", {"sign.tap", "\xe6\xa0\x87.tap"}}};
  const V expanded = ExpandWildcards(
      GetParam().arguments, [&](const std::string& folder, const std::string& pattern) {
        const auto it = folders.find(folder);
        return pattern.starts_with("none") || it == folders.end() ? V{} : it->second;
      });
  EXPECT_EQ(expanded, GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardsTest,
    ::testing::Values(
        WildCase{"star_in_the_current_folder", {"*.tap"}, {"A b.TAP", "a.tap", "b.tap"}},
        WildCase{"folder_kept_as_given",
                 {"--defaults", "C:\\jobs\\*.tap"},
                 {"--defaults", "C:\\jobs\\sign.tap", "C:\\jobs\\\xe6\xa0\x87.tap"}},
        WildCase{"no_match_stays_for_the_batch_to_report", {"none*.tap"}, {"none*.tap"}},
        WildCase{"plain_names_and_options_untouched",
                 {"--set", "FeedRate=10", "x.tap", "-"},
                 {"--set", "FeedRate=10", "x.tap", "-"}},
        WildCase{"a_wildcard_in_a_folder_name_is_not_expanded", {"j*bs\\x.tap"}, {"j*bs\\x.tap"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::cli
