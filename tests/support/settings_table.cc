#include "tests/support/settings_table.h"

#include <utility>

namespace tolvane::testing {

std::vector<NamedSettings> SettingsTable() {
  std::vector<NamedSettings> table;
  auto add = [&](std::string name, auto change) {
    ConversionSettings s;
    change(s);
    table.push_back({std::move(name), s});
  };
  add("defaults", [](ConversionSettings&) {});
  add("heavier", [](ConversionSettings& s) {
    s.Wrap = 1;
    s.ReplaceF = 1;
    s.InsertG4 = 1;
    s.LineCount = 5000;
    s.Divide10 = 1;
  });
  add("m4 mm remove-m keep-z", [](ConversionSettings& s) {
    s.LaserMd = 1;
    s.Metric = 1;
    s.RemoveM8 = 1;
    s.RemoveZ = 0;
  });
  add("wrap, forced dwell every 3", [](ConversionSettings& s) {
    s.Wrap = 1;
    s.InsertG4 = 1;
    s.ForceG4 = 1;
    s.LineCount = 3;
    s.LaserOn = 2;
  });
  add("custom power, tenths, replace feed", [](ConversionSettings& s) {
    s.LaserOn = 3;
    s.LaserFO = 42;
    s.FeedRate = 305;
    s.Divide10 = 1;
    s.ReplaceF = 1;
    s.Wrap = 1;
    s.LaserMd = 1;
    s.RemoveM8 = 1;
  });
  add("no buttons, RemoveZ 2, dwell before every line", [](ConversionSettings& s) {
    s.RemoveZ = 2;
    s.LaserOn = -1;
    s.LaserMd = -1;
    s.Metric = -1;
    s.Wrap = 1;
    s.InsertG4 = 1;
    s.ForceG4 = 1;
    s.LineCount = 0;
  });
  return table;
}

}  // namespace tolvane::testing
