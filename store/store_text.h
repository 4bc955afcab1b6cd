// Constants of the file store's text form, shared by the store and its tests.
#pragma once

#include <string_view>

namespace tolvane {

// The first line of a registry export that regedit imports.
inline constexpr std::string_view kStoreHeader = "Windows Registry Editor Version 5.00";
// The key the options live under, as the registry names it.
inline constexpr std::string_view kStoreKeyName = "HKEY_CURRENT_USER\\SOFTWARE\\kestrino";

}  // namespace tolvane
