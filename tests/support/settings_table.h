// The table of settings that the tests which run whole files under many
// choices share, so that they all cover the same combinations.
#pragma once

#include <string>
#include <vector>

#include "engine/base/settings.h"

namespace tolvane::testing {

struct NamedSettings {
  std::string name;  // short and stable: tests print it and the golden file keys on it
  ConversionSettings settings;
};

// The defaults first, then rows that turn the conversion's options on in
// several combinations, one of them with no button of a group selected (-1).
std::vector<NamedSettings> SettingsTable();

}  // namespace tolvane::testing
