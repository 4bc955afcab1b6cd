#include "engine/base/conversion_words.h"

#include "engine/base/number_text.h"

#include <charconv>
#include <cstdint>

namespace tolvane {
namespace {

template <typename Int>
std::string IntText(Int value) {
  char buf[16];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace

std::string FeedText(const ConversionSettings& settings) {
  if (!settings.Divide10) return IntText(settings.FeedRate);
  char buf[32];
  const double tenths = static_cast<double>(settings.FeedRate) / 10.0;
  return std::string(buf,
                     std::to_chars(buf, buf + sizeof buf, tenths, std::chars_format::fixed, 1).ptr);
}

std::string DwellText(const ConversionSettings& settings) {
  return "G4 P" + IntText(static_cast<int32_t>(settings.Seconds)) + ".";
}

std::string RulesPowerText(const ConversionSettings& settings) {
  switch (settings.LaserOn) {
    case 0:
      return "255";
    case 1:
      return "500";
    case 2:
      return "1000";
    case 3:
      return IntText(static_cast<int32_t>(settings.LaserFO));
    default:
      return {};
  }
}

std::string SafePowerText(const ConversionSettings& settings) {
  switch (settings.LaserOn) {
    case 1:
      return "500";
    case 2:
      return "1000";
    case 3:
      return IntText(settings.LaserFO);
    default:
      return "255";
  }
}

}  // namespace tolvane
