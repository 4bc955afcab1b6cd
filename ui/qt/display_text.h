// The conversion between the window's texts (UTF-8, CR LF line ends) and what
// a Qt text box holds.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace tolvane::ui {

// The text a Qt text box shows for `text`.
// NOTE: a Qt text box would show CR LF as two line breaks, so each CR LF
// becomes one "\n" on the way in; FromDisplay puts it back.
QString ToDisplay(std::string_view text);

// The inverse of ToDisplay: the box's text with CR LF line ends, in UTF-8.
std::string FromDisplay(const QString& text);

}  // namespace tolvane::ui
