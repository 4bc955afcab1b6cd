// The registry backend of the store (Windows only).
#pragma once

#include <memory>
#include <string>

#include "store/store.h"

namespace tolvane {

// Where the current user's options live: HKEY_CURRENT_USER\SOFTWARE\kestrino.
inline constexpr const char* kUserKeyParent = "SOFTWARE";
inline constexpr const char* kUserKeyName = "kestrino";

// A store in the key `keyName` below `parentPath` under HKEY_CURRENT_USER, the
// options as REG_DWORD values, one each. The parent must exist; the key is
// created on first use.
std::unique_ptr<SettingsStore> OpenRegistryStore(const std::string& parentPath,
                                                 const std::string& keyName);

}  // namespace tolvane
