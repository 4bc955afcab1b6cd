// The registry backend against a real registry (Wine's, in the throwaway
// prefix that tools/test-windows.sh makes).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/wide_text.h"
#include "store/registry_store.h"
#include "store/store.h"

namespace tolvane {
namespace {

constexpr const char* kTestParent = "SOFTWARE\\tolvane-tests";
constexpr const char* kTestKey = "kestrino";
constexpr const char* kTestKeyPath = "SOFTWARE\\tolvane-tests\\kestrino";

std::wstring W(const std::string& text) { return WideFromUtf8(text); }

// Reads value `name` of the key at `path` under HKEY_CURRENT_USER as a DWORD.
std::optional<DWORD> ReadDword(const char* path, const std::string& name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, W(path).c_str(), W(name).c_str(), RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

// Writes raw value `name` of type `type` into the key at `path`, creating it.
void WriteRaw(const char* path, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, W(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, W(name).c_str(), 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool KeyExists(const char* path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(path).c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Each test starts with an empty parent key of its own and no store key.
class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, W(kTestParent).c_str());
    HKEY parent;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, W(kTestParent).c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &parent, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(parent);
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, W(kTestParent).c_str()); }

  std::unique_ptr<SettingsStore> store_ = OpenRegistryStore(kTestParent, kTestKey);
};

TEST_F(RegistryStoreTest, FirstRunCreatesTheKeyWithEveryDefault) {
  ConversionSettings settings;
  store_->Load(settings);
  EXPECT_EQ(settings, ConversionSettings{});

  ConversionSettings defaults;
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    std::string name(kSettingNames[i]);
    EXPECT_EQ(ReadDword(kTestKeyPath, name), GetSetting(defaults, i)) << name;
  }
}

TEST_F(RegistryStoreTest, AMissingValueKeepsItsDefaultAndTheOthersAreTaken) {
  ConversionSettings stored;
  stored.RemoveZ = 0;
  stored.LaserOn = 3;
  stored.FeedRate = 250;
  stored.Wrap = 1;
  stored.Divide10 = 1;
  ASSERT_TRUE(store_->Save(stored));
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, W(kTestKeyPath).c_str(), 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, L"Divide10"), ERROR_SUCCESS);
  RegCloseKey(key);

  ConversionSettings loaded;
  store_->Load(loaded);
  ConversionSettings expected = stored;
  expected.Divide10 = 0;
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(ReadDword(kTestKeyPath, "Divide10"), std::nullopt) << "Load must not write";
}

struct RawCase {
  const char* name;
  DWORD type;
  std::string data;
};

class RegistryRawValueTest : public RegistryStoreTest,
                             public ::testing::WithParamInterface<RawCase> {};

TEST_P(RegistryRawValueTest, AValueThatIsNotDwordDataIsIgnored) {
  const RawCase& c = GetParam();
  WriteRaw(kTestKeyPath, "FeedRate", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
  ConversionSettings settings;
  store_->Load(settings);
  EXPECT_EQ(settings, ConversionSettings{});
}

INSTANTIATE_TEST_SUITE_P(
    Types, RegistryRawValueTest,
    ::testing::Values(RawCase{"String", REG_SZ, std::string("250", 4)},
                      RawCase{"Binary", REG_BINARY, std::string("\xfa\0\0\0", 4)},
                      RawCase{"Qword", REG_QWORD, std::string("\xfa\0\0\0\0\0\0\0", 8)}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return info.param.name; });

TEST_F(RegistryStoreTest, MinusOneIsStoredAsAllOnesAndComesBack) {
  ConversionSettings saved;
  saved.LaserOn = -1;
  saved.TXT = -1;
  ASSERT_TRUE(store_->Save(saved));
  EXPECT_EQ(ReadDword(kTestKeyPath, "LaserOn"), 0xFFFFFFFFu);

  ConversionSettings loaded;
  store_->Load(loaded);
  EXPECT_EQ(loaded, saved);
}

TEST_F(RegistryStoreTest, SaveCreatesTheKeyAndWritesEveryValue) {
  ConversionSettings saved;
  saved.FeedRate = 250;
  ASSERT_TRUE(store_->Save(saved));
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    std::string name(kSettingNames[i]);
    EXPECT_EQ(ReadDword(kTestKeyPath, name), GetSetting(saved, i)) << name;
  }
}

TEST_F(RegistryStoreTest, AMissingParentFailsQuietly) {
  auto store = OpenRegistryStore("SOFTWARE\\tolvane-tests\\absent", kTestKey);
  ConversionSettings settings;
  store->Load(settings);
  EXPECT_EQ(settings, ConversionSettings{});
  EXPECT_FALSE(store->Save(settings));
  EXPECT_FALSE(KeyExists("SOFTWARE\\tolvane-tests\\absent"));
}

// NOTE: goes through the real per-user key, so it runs only inside the
// throwaway Wine prefix of tools/test-windows.sh, which sets the variable.
TEST(UserRegistryStoreTest, TheUsersStoreIsTheKestrinoKey) {
  if (!std::getenv("TOLVANE_THROWAWAY_REGISTRY")) {
    GTEST_SKIP() << "would change the real user's settings";
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\kestrino");
  EXPECT_EQ(OpenUserStore()->Location(), "HKEY_CURRENT_USER\\SOFTWARE\\kestrino");

  ConversionSettings first;
  LoadSettings(first);
  EXPECT_EQ(first, ConversionSettings{});
  EXPECT_EQ(ReadDword("SOFTWARE\\kestrino", "LineCount"), 5000u);

  ConversionSettings saved;
  saved.FeedRate = 250;
  ASSERT_TRUE(SaveSettings(saved));
  ConversionSettings loaded;
  LoadSettings(loaded);
  EXPECT_EQ(loaded, saved);
}

}  // namespace
}  // namespace tolvane
