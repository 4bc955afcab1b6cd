#include "cli/wildcards.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include "platform/wide_text.h"
#endif

namespace tolvane::cli {

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments,
                                         const FolderLister& list) {
  std::vector<std::string> expanded;
  for (const std::string& argument : arguments) {
    const std::size_t separator = argument.find_last_of("\\/:");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const bool wild = argument.find_first_of("*?", nameStart) != std::string::npos;
    if (argument.starts_with('-') || !wild) {
      expanded.push_back(argument);
      continue;
    }
    const std::string folder = argument.substr(0, nameStart);
    std::vector<std::string> names = list(folder, argument.substr(nameStart));
    if (names.empty()) {
      expanded.push_back(argument);
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) expanded.push_back(folder + name);
  }
  return expanded;
}

#ifdef _WIN32
namespace {

std::vector<std::string> ListFolder(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WideFromUtf8(folder + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      names.push_back(Utf8FromWide(found.cFileName));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace

std::vector<std::string> WindowsArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return ExpandWildcards(arguments, ListFolder);
}
#endif

}  // namespace tolvane::cli
