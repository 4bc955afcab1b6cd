// Prints the Win32 resource script written from the dialog templates.
#include <cstdio>

#include "dialog/resource_script.h"

int main() {
  const std::string script = tolvane::dialog::ResourceScript();
  return std::fwrite(script.data(), 1, script.size(), stdout) == script.size() ? 0 : 1;
}
