// The options as REG_DWORD values, one each, of one per-user registry key.
#include "store/registry_store.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/wide_text.h"

namespace tolvane {
namespace {

// Writes every option to the open key in store order. Returns false
// when any value could not be written (the others are still written).
bool WriteValues(HKEY key, const ConversionSettings& settings) {
  bool ok = true;
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    DWORD value = GetSetting(settings, i);
    const std::wstring name = WideFromUtf8(kSettingNames[i]);
    ok = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS &&
         ok;
  }
  return ok;
}

class RegistryStore : public SettingsStore {
 public:
  RegistryStore(const std::string& parentPath, const std::string& keyName)
      : parent_(WideFromUtf8(parentPath)), name_(WideFromUtf8(keyName)) {}

  // NOTE: the parent is opened for querying only and the key is created below
  // that handle; the registry checks the creation against the parent key's
  // security, so the narrow handle suffices (the Wine tests go through it).
  void Load(ConversionSettings& settings) override {
    HKEY parent = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, parent_.c_str(), 0, KEY_QUERY_VALUE, &parent) !=
        ERROR_SUCCESS) {
      return;
    }
    HKEY key = nullptr;
    LONG opened = RegOpenKeyExW(parent, name_.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (opened == ERROR_FILE_NOT_FOUND) {
      if (RegCreateKeyExW(parent, name_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        WriteValues(key, ConversionSettings{});
        RegCloseKey(key);
      }
    } else {
      // NOTE: read by full path from HKEY_CURRENT_USER, so that a key that
      // exists but refused all access still yields what it lets be read.
      const std::wstring path = parent_ + L"\\" + name_;
      for (std::size_t i = 0; i < kSettingCount; ++i) {
        const std::wstring name = WideFromUtf8(kSettingNames[i]);
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr,
                         &value, &size) == ERROR_SUCCESS &&
            size == sizeof value) {
          SetSetting(settings, i, value);
        }
      }
      if (opened == ERROR_SUCCESS) RegCloseKey(key);
    }
    RegCloseKey(parent);
  }

  bool Save(const ConversionSettings& settings) override {
    HKEY parent = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, parent_.c_str(), 0, KEY_QUERY_VALUE, &parent) !=
        ERROR_SUCCESS) {
      return false;
    }
    HKEY key = nullptr;
    LONG opened = RegOpenKeyExW(parent, name_.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (opened == ERROR_FILE_NOT_FOUND) {
      opened = RegCreateKeyExW(parent, name_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    bool ok = false;
    if (opened == ERROR_SUCCESS) {
      ok = WriteValues(key, settings);
      RegCloseKey(key);
    }
    RegCloseKey(parent);
    return ok;
  }

  std::string Location() const override {
    return "HKEY_CURRENT_USER\\" + Utf8FromWide(parent_) + "\\" + Utf8FromWide(name_);
  }

 private:
  std::wstring parent_;
  std::wstring name_;
};

}  // namespace

std::unique_ptr<SettingsStore> OpenRegistryStore(const std::string& parentPath,
                                                 const std::string& keyName) {
  return std::make_unique<RegistryStore>(parentPath, keyName);
}

}  // namespace tolvane
