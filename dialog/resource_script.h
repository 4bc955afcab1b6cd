// The Win32 window's resource script, written from the dialog templates, so
// that the native dialogs cannot drift from the layout the Qt window draws.
#pragma once

#include <string>

namespace tolvane::dialog {

// The whole resource script: the icon, the manifest, both dialogs and the
// string table, with every number by its #define from dialog/resource.h.
std::string ResourceScript();

}  // namespace tolvane::dialog
