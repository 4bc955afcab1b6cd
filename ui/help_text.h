// The help text the big box shows until the first batch, and the conversion
// between the window's CR LF texts and what a Qt text box holds.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace tolvane::ui {

// The help text, with the CR LF line ends of the window's texts.
extern const std::string_view kHelpText;

// The text a Qt text box shows for `text` (bytes in the local 8-bit encoding,
// CR LF line ends).
// NOTE: a Qt text box would show CR LF as two line breaks, so each CR LF
// becomes one "\n" on the way in; FromDisplay puts it back.
QString ToDisplay(std::string_view text);

// The inverse of ToDisplay: the box's text with CR LF line ends, as bytes in
// the local 8-bit encoding.
std::string FromDisplay(const QString& text);

}  // namespace tolvane::ui
