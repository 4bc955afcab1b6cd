#include "engine/settings.h"

#include <type_traits>

namespace tolvane {
namespace {

// Visits the field at `index` with a callable taking a reference to it.
template <typename Settings, typename Fn>
void VisitField(Settings& s, std::size_t index, Fn&& fn) {
  switch (index) {
    case 0:
      fn(s.RemoveZ);
      break;
    case 1:
      fn(s.OpenOut);
      break;
    case 2:
      fn(s.LaserOn);
      break;
    case 3:
      fn(s.LaserMd);
      break;
    case 4:
      fn(s.Metric);
      break;
    case 5:
      fn(s.LaserFO);
      break;
    case 6:
      fn(s.FeedRate);
      break;
    case 7:
      fn(s.ReplaceF);
      break;
    case 8:
      fn(s.InsertG4);
      break;
    case 9:
      fn(s.LineCount);
      break;
    case 10:
      fn(s.Seconds);
      break;
    case 11:
      fn(s.ForceG4);
      break;
    case 12:
      fn(s.RemoveM8);
      break;
    case 13:
      fn(s.TXT);
      break;
    case 14:
      fn(s.Wrap);
      break;
    case 15:
      fn(s.Divide10);
      break;
    case 16:
      fn(s.Check);
      break;
    case 17:
      fn(s.GrblSafe);
      break;
    case 18:
      fn(s.Surface);
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t GetSetting(const ConversionSettings& settings, std::size_t index) {
  uint32_t value = 0;
  VisitField(settings, index, [&](const auto& field) { value = static_cast<uint32_t>(field); });
  return value;
}

void SetSetting(ConversionSettings& settings, std::size_t index, uint32_t value) {
  VisitField(settings, index, [&](auto& field) {
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
  });
}

std::optional<std::size_t> FindSetting(std::string_view name) {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    if (kSettingNames[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace tolvane
