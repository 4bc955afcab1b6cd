// The words a conversion writes, and the lengths it works with, that come
// from the settings alone.
#pragma once

#include <string>

#include "engine/base/settings.h"

namespace tolvane {

// The feed rate as written: "%u" of FeedRate, or FeedRate / 10.0 with "%.1f"
// when Divide10 is set (305 gives "30.5").
std::string FeedText(const ConversionSettings& settings);

// The laser power after "S", for the LaserOn choice (255, 500, 1000, or the
// custom LaserFO), as each conversion writes it. They differ in two ways:
// - the default conversion prints the custom power signed, so that a stored
//   value past 2147483647 is written negative, and writes nothing for a
//   choice outside 0..3: stored settings always give the job they gave;
// - GRBL-safe prints it unsigned, and writes 255 for a choice outside 0..3:
//   its job must light.
std::string RulesPowerText(const ConversionSettings& settings);
std::string SafePowerText(const ConversionSettings& settings);

// The stock surface the settings give, in the file's units (stored in
// thousandths).
constexpr double SurfaceInFileUnits(const ConversionSettings& settings) {
  return settings.Surface / 1000.0;
}

// Whether a file that names no units is read as millimetres: the units a
// conversion inserts then.
constexpr bool AssumesMetric(const ConversionSettings& settings) { return settings.Metric != 0; }

}  // namespace tolvane
