// The text form of the file store: a registry export of the one key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/ascii.h"
#include "store/store.h"
#include "store/store_text.h"

namespace tolvane {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Removes blanks and tabs from both ends of `text`.
std::string_view Trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// True when `a` and `b` are equal ignoring ASCII case (registry key names are).
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// Reads 1 to 8 hex digits (either case) as a DWORD; nullopt for anything else.
std::optional<uint32_t> ParseDwordDigits(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = (value << 4) | digit;
  }
  return value;
}

// Takes one `"Name"=dword:XXXXXXXX` line into `settings` when the name is an
// option and the data is a readable DWORD; any other line changes nothing.
void TakeValueLine(std::string_view line, ConversionSettings& settings) {
  if (line.size() < 2 || line.front() != '"') return;
  std::size_t close = line.find('"', 1);
  if (close == std::string_view::npos) return;
  std::optional<std::size_t> index = FindSetting(line.substr(1, close - 1));
  if (!index) return;
  std::string_view rest = line.substr(close + 1);
  constexpr std::string_view kDwordPrefix = "=dword:";
  if (rest.substr(0, kDwordPrefix.size()) != kDwordPrefix) return;
  std::optional<uint32_t> value = ParseDwordDigits(rest.substr(kDwordPrefix.size()));
  if (value) SetSetting(settings, *index, *value);
}

}  // namespace

std::string FormatStoreText(const ConversionSettings& settings) {
  std::string text;
  text.append(kStoreHeader).append("\r\n\r\n");
  text.append("[").append(kStoreKeyName).append("]\r\n");
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(GetSetting(settings, i)));
    text.append("\"").append(kSettingNames[i]).append("\"=dword:").append(digits).append("\r\n");
  }
  return text;
}

bool ParseStoreText(std::string_view text, ConversionSettings& settings) {
  // NOTE: regedit's own export is UTF-16LE with a byte-order mark; its content
  // is the same as ours, so it is narrowed and read like ours. A character
  // that is not ASCII cannot be part of anything we read.
  std::string narrowed;
  if (text.size() >= 2 && text[0] == '\xff' && text[1] == '\xfe') {
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
      const bool ascii = text[i + 1] == '\0' && static_cast<unsigned char>(text[i]) < 0x80;
      narrowed += ascii ? text[i] : '?';
    }
    text = narrowed;
  }
  if (text.find('\0') != std::string_view::npos) return false;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());

  bool first = true;
  bool inOurKey = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (first) {
      if (line != kStoreHeader) return false;
      first = false;
      continue;
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // NOTE: a registry export may hold other keys; only values of our own
      // key count, as regedit would import them there.
      inOurKey =
          line.back() == ']' && EqualsIgnoringCase(line.substr(1, line.size() - 2), kStoreKeyName);
      continue;
    }
    if (inOurKey) TakeValueLine(line, settings);
  }
  return !first;
}

}  // namespace tolvane
