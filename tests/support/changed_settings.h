// Settings with options moved off their defaults, for the tests of the window
// and its core that show options and read them back.
#pragma once

#include "engine/base/settings.h"

namespace tolvane::testing {

// Every option set to a value other than its default: check boxes flipped, a
// button of each group other than the first, amounts the window accepts.
inline ConversionSettings EveryOptionChanged() {
  ConversionSettings s;
  s.RemoveZ = 0;
  s.OpenOut = 0;
  s.LaserOn = 3;
  s.LaserMd = 1;
  s.Metric = 1;
  s.LaserFO = 777;
  s.FeedRate = 250;
  s.ReplaceF = 1;
  s.InsertG4 = 1;
  s.LineCount = 12;
  s.Seconds = 7;
  s.ForceG4 = 1;
  s.RemoveM8 = 1;
  s.TXT = 1;
  s.Wrap = 1;
  s.Divide10 = 1;
  s.Check = 0;
  s.GrblSafe = 1;
  s.Surface = -1250;
  return s;
}

// The sixteen options of the default conversion changed as EveryOptionChanged
// changes them, while the check, GRBL-safe and the surface keep their
// defaults: the default conversion, with every rule of it turned.
inline ConversionSettings DefaultConversionOptionsChanged() {
  ConversionSettings s = EveryOptionChanged();
  const ConversionSettings defaults;
  s.Check = defaults.Check;
  s.GrblSafe = defaults.GrblSafe;
  s.Surface = defaults.Surface;
  return s;
}

}  // namespace tolvane::testing
