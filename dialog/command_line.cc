#include "dialog/command_line.h"

namespace tolvane::dialog {

std::string_view SkipProgramPath(std::string_view commandLine) {
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(commandLine[k]); };
  if (n > 0 && commandLine[0] == '"') {
    i = 1;
    while (i < n && commandLine[i] != '"') ++i;
    if (i < n) ++i;
  } else {
    while (i < n && byte(i) > ' ') ++i;
  }
  while (i < n && byte(i) != 0 && byte(i) <= ' ') ++i;
  return commandLine.substr(i);
}

}  // namespace tolvane::dialog
