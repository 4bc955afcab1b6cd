// The help text the big box shows until the first batch.
#pragma once

#include <string_view>

namespace tolvane::dialog {

// The help text, with the CR LF line ends of the window's texts.
extern const std::string_view kHelpText;

}  // namespace tolvane::dialog
