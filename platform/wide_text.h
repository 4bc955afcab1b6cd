// The one place where Windows' UTF-16 names meet the UTF-8 the program keeps
// inside. Every Windows call that takes or gives a name goes through these.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// UTF-8 to UTF-16. NOTE: bytes that are not UTF-8 become U+FFFD, so a broken
// name can never turn into a different valid name on the way out.
std::wstring WideFromUtf8(std::string_view text);

// UTF-16 to UTF-8. A lone surrogate (possible in NTFS names) becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace tolvane
