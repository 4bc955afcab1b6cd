// The file backend of the store, and where the current user's file lives.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/store.h"

namespace tolvane {

// The current user's store file: $XDG_CONFIG_HOME/kestrino/settings.reg, or
// $HOME/.config/kestrino/settings.reg when XDG_CONFIG_HOME is unset, empty or
// not absolute. Either argument may be null (unset). nullopt when neither
// gives an absolute folder: there is then no store.
std::optional<std::string> UserStorePath(const char* xdgConfigHome, const char* home);

// A store that holds nothing: Load keeps the defaults, Save returns false.
std::unique_ptr<SettingsStore> OpenNoStore();

}  // namespace tolvane
