// Building a window from its layout data: the dialog font, the base units
// measured from it, and one Qt widget per control.
#pragma once

#include <QFont>
#include <QIcon>

#include "dialog/dialog_template.h"
#include "dialog/dialog_units.h"

class QWidget;

namespace tolvane::ui {

using dialog::BaseUnits;
using dialog::ControlKind;
using dialog::ControlTemplate;
using dialog::DialogTemplate;
using dialog::Rect;

// The layout's font when the system has it, else the platform's default sans
// serif at the layout's point size.
QFont DialogFont(const DialogTemplate& dialog);

// The base units of `font` as Windows measures them for a dialog.
BaseUnits MeasureBaseUnits(const QFont& font);

// Creates the widget for `control` as a child of `parent`, placed and sized in
// pixels, with its text, style and focus policy. Numbered controls are named
// by their number (objectName "1012"). Option buttons are not made exclusive
// here: their groups do that.
QWidget* CreateControl(const ControlTemplate& control, const BaseUnits& base, QWidget* parent);

// The program's icon (icon 128) in its sizes.
QIcon ProgramIcon();

}  // namespace tolvane::ui
