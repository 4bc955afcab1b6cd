// Windows path rules the real disk applies before it asks the system.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// True when the last element of `path` names a DOS device ("aux.tap",
// "COM1.txt", "nul", "con .tap"): Windows opens the device, not a file,
// whatever the folder and extension, and reading one can block forever.
bool IsWindowsDeviceName(std::string_view path);

#ifdef _WIN32
// The UTF-16 form of the UTF-8 `path` that every file call takes: made
// absolute and given the "\\?\" prefix, so that a path near or past 260
// characters (the output's temporary name beside it, say) still works.
// Empty when the system cannot make the path absolute.
std::wstring SystemPath(const std::string& path);
#endif

}  // namespace tolvane
