#include "dialog/dialog_units.h"

#include <cstdint>

namespace tolvane::dialog {

BaseUnits BaseUnitsFromMetrics(int sampleWidth, int height) {
  return BaseUnits{(sampleWidth / 26 + 1) / 2, height};
}

int MulDiv(int value, int numerator, int denominator) {
  const int64_t product = static_cast<int64_t>(value) * numerator;
  const int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const int64_t magnitude = (product < 0 ? -product : product) + half;
  const int64_t quotient = magnitude / (denominator < 0 ? -denominator : denominator);
  return static_cast<int>(negative ? -quotient : quotient);
}

Rect MapDialogRect(const Rect& units, const BaseUnits& base) {
  return Rect{MulDiv(units.x, base.x, 4), MulDiv(units.y, base.y, 8),
              MulDiv(units.width, base.x, 4), MulDiv(units.height, base.y, 8)};
}

}  // namespace tolvane::dialog
