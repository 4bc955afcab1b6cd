// The command-line text the Windows window runs through the batch: the
// program's arguments as one text in which paths with blanks are between
// double quotes.
#pragma once

#include <string_view>

namespace tolvane::dialog {

// The text after the program's path in a Windows command line, as the
// Windows C runtime hands it to a GUI program: the path is skipped (up to its
// closing double quote when it starts with one, else up to the first blank or
// control character), then the blanks after it.
std::string_view SkipProgramPath(std::string_view commandLine);

}  // namespace tolvane::dialog
