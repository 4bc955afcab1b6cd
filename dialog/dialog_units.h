// Dialog units: the font-relative measure in which the window's layout is
// given, and their conversion to pixels the way Windows converts them.
#pragma once

namespace tolvane::dialog {

// The base units of a dialog font, in pixels.
struct BaseUnits {
  int x = 0;  // average character width
  int y = 0;  // character height
};

// A rectangle, in dialog units or in pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// The letters whose width gives a font's average character width.
inline constexpr const char kAverageWidthSample[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Base units from the width of kAverageWidthSample and the character height
// (ascent plus descent) of the dialog font.
// NOTE: Windows rounds the average of the 52 letters half up in integer steps
// ((width / 26 + 1) / 2); a plain division would make 6.5 px fonts a pixel narrower.
BaseUnits BaseUnitsFromMetrics(int sampleWidth, int height);

// `value` * `numerator` / `denominator`, rounded half away from zero, as the
// Windows MulDiv does. `denominator` must not be 0.
int MulDiv(int value, int numerator, int denominator);

// Pixels of a rectangle given in dialog units: a horizontal unit is a quarter
// of the average character width, a vertical unit an eighth of the height.
Rect MapDialogRect(const Rect& units, const BaseUnits& base);

}  // namespace tolvane::dialog
