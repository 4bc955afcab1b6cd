// Parses arbitrary text as the settings file, then checks that whatever
// settings came out, and settings made of raw DWORDs, survive being written
// and read back unchanged.
//
// Input: the first bytes are a DWORD per option for the round trip; all of it is
// also parsed as a settings file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/settings.h"
#include "fuzz/fuzz_support.h"
#include "store/store.h"

namespace {

using tolvane::fuzz::Require;

void CheckRoundTrip(const tolvane::ConversionSettings& settings) {
  const std::string text = tolvane::FormatStoreText(settings);
  tolvane::ConversionSettings back;
  if (back == settings) back.FeedRate += 1;  // so that a parse that takes nothing shows
  Require(tolvane::ParseStoreText(text, back), "written settings not taken as a store");
  Require(back == settings, "settings changed on the way through the file");
  Require(tolvane::FormatStoreText(back) == text, "writing the read settings gave another text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tolvane::ConversionSettings parsed;
  const tolvane::ConversionSettings defaults;
  if (!tolvane::ParseStoreText(text, parsed)) {
    Require(parsed == defaults, "a text that is not a store changed the settings");
  }
  CheckRoundTrip(parsed);
  if (size >= tolvane::fuzz::kSettingBytes) CheckRoundTrip(tolvane::fuzz::SettingsFromBytes(data));
  return 0;
}
