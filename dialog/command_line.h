// The command-line text the window runs through the batch: the program's
// arguments as one text in which paths with blanks are between double quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::dialog {

// The text after the program's path in a Windows command line, as the
// Windows C runtime hands it to a GUI program: the path is skipped (up to its
// closing double quote when it starts with one, else up to the first blank or
// control character), then the blanks after it.
std::string_view SkipProgramPath(std::string_view commandLine);

// The command-line text for already split arguments (POSIX): each argument
// between double quotes, joined by single blanks, so that a path with blanks
// stays one path. NOTE: an argument holding a double quote cannot be
// represented and is split there, as on Windows.
std::string QuoteArguments(const std::vector<std::string>& arguments);

}  // namespace tolvane::dialog
