// Compiled, not run, by the tests beside it: an option named in the source as
// a table row and as an argument, the way the window's and the command line's
// tables and calls name them. NAME is the name under test.
#include <array>
#include <cstdint>

#include "engine/base/settings.h"

namespace {

struct Row {
  int control;
  tolvane::SettingName setting;
};

#ifdef NAMED_InTable
constexpr std::array<Row, 2> kRows = {{{1, "FeedRate"}, {2, NAME}}};
#endif

uint32_t Get(const tolvane::ConversionSettings& settings, tolvane::SettingName name) {
  return tolvane::GetSetting(settings, name.index());
}

}  // namespace

uint32_t Read(const tolvane::ConversionSettings& settings) {
#ifdef NAMED_InTable
  return tolvane::GetSetting(settings, kRows[1].setting.index());
#else
  return Get(settings, NAME);
#endif
}
