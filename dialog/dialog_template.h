// The layouts of the two windows as data: every control with its number,
// kind, text, place and style, in tab order.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "dialog/dialog_units.h"

namespace tolvane::dialog {

enum class ControlKind {
  kLabel,         // static text, left-aligned
  kCentredLabel,  // static text, centred
  kGroupBox,      // a frame with a title
  kOptionButton,  // radio button
  kCheckBox,
  kEdit,           // one-line edit box
  kMultiLineEdit,  // big read-only box with a vertical scroll bar
  kIcon,           // the program's icon
  kDefaultButton,  // push button that Enter presses
};

// Style bits of a control.
enum ControlStyle : unsigned {
  kGroup = 1u << 0,       // starts a new group (ends the option group before it)
  kTabStop = 1u << 1,     // reached with Tab
  kDigitsOnly = 1u << 2,  // edit box that takes only digits
  kDisabled = 1u << 3,    // disabled when the window is created
  kMultiLine = 1u << 4,   // label that wraps onto several lines
};

struct ControlTemplate {
  int id;  // kIdcStatic for controls that are never addressed
  ControlKind kind;
  std::string_view text;
  Rect units;      // place and size in dialog units
  unsigned style;  // ControlStyle bits
};

struct DialogTemplate {
  int id;  // resource number
  std::string_view caption;
  int width;  // client area, in dialog units
  int height;
  std::string_view fontFamily;
  int fontPointSize;
  std::span<const ControlTemplate> controls;  // in tab order
};

// The program's title: the main window's caption and the About box's first line.
inline constexpr const char kProgramTitle[] = "Tolvane";

// The dialog font. NOTE: "MS Shell Dlg" is the name Windows maps to the
// system's dialog font (MS Sans Serif or Tahoma); elsewhere it is not
// installed and the window falls back to the desktop's sans serif.
inline constexpr const char kDialogFont[] = "MS Shell Dlg";

// The main window's layout.
const DialogTemplate& MainDialogTemplate();

// The About box's layout: the icon, the title and three credit lines, and "OK".
const DialogTemplate& AboutDialogTemplate();

// The option buttons of the group that starts with the option button `firstId`,
// in tab order: it runs over the option buttons that follow up to the next
// control that starts a group. Empty when `firstId` starts no option group.
std::vector<int> OptionGroup(const DialogTemplate& dialog, int firstId);

}  // namespace tolvane::dialog
