// Wildcards in file arguments, expanded the way Windows programs do it
// themselves (a Windows shell hands "*.tap" over as it was typed).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::cli {

// The names (no folder) in `folder` that match `pattern`, as the system lists them.
using FolderLister =
    std::function<std::vector<std::string>(const std::string& folder, const std::string& pattern)>;

// `arguments` with each one that is not an option and whose last path element
// holds '*' or '?' replaced by the matching files in that folder, in
// name order, folder part kept as given. A pattern that matches nothing stays
// as it was, so that the batch reports it.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments,
                                         const FolderLister& list);

#ifdef _WIN32
// The program's arguments (after its own path) from the UTF-16 command line,
// in UTF-8, with wildcards expanded.
std::vector<std::string> WindowsArguments();
#endif

}  // namespace tolvane::cli
