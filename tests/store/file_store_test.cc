#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/file_store.h"
#include "store/store.h"
#include "tests/support/files.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;

// Names of the entries of `folder`, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh, empty folder of its own for each test, removed afterwards.
class FileStoreTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  fs::path root_ = temp_.path();
};

TEST_F(FileStoreTest, FirstRunKeepsTheDefaultsAndWritesThemIntoNewFolders) {
  fs::path path = root_ / "config" / "kestrino" / "settings.reg";
  ConversionSettings settings;
  OpenFileStore(path.string())->Load(settings);

  EXPECT_EQ(settings, ConversionSettings{});
  EXPECT_EQ(ReadFile(path), FormatStoreText(ConversionSettings{}));
  EXPECT_EQ(Entries(path.parent_path()), std::vector<std::string>{"settings.reg"});
}

TEST_F(FileStoreTest, WhatIsSavedIsLoadedAgain) {
  fs::path path = root_ / "settings.reg";
  ConversionSettings saved;
  saved.FeedRate = 250;
  saved.LaserMd = -1;
  saved.Divide10 = 1;
  ASSERT_TRUE(OpenFileStore(path.string())->Save(saved));

  ConversionSettings loaded;
  OpenFileStore(path.string())->Load(loaded);
  EXPECT_EQ(loaded, saved);
}

TEST_F(FileStoreTest, SavingReplacesTheFileAndLeavesNoTemporary) {
  fs::path path = root_ / "settings.reg";
  WriteFile(path, "old contents that are longer than a whole store file would ever be" +
                      std::string(2000, 'x'));
  ConversionSettings settings;
  settings.Seconds = 7;
  ASSERT_TRUE(OpenFileStore(path.string())->Save(settings));

  EXPECT_EQ(ReadFile(path), FormatStoreText(settings));
  EXPECT_EQ(Entries(root_), std::vector<std::string>{"settings.reg"});
}

TEST_F(FileStoreTest, AFileThatIsNotAStoreGivesDefaultsAndIsNotOverwritten) {
  const std::string cases[] = {"", "not a store\n", std::string("\x7f\x45\x4c\x46\0\0\x01", 7)};
  fs::path path = root_ / "settings.reg";
  for (const std::string& text : cases) {
    WriteFile(path, text);
    ConversionSettings settings;
    OpenFileStore(path.string())->Load(settings);
    EXPECT_EQ(settings, ConversionSettings{});
    EXPECT_EQ(ReadFile(path), text);
  }
}

TEST_F(FileStoreTest, AStoreThatCannotBeWrittenFailsQuietly) {
  // NOTE: a regular file in place of the folder stops even root, unlike
  // permission bits.
  WriteFile(root_ / "blocker", "a file, not a folder");
  const fs::path paths[] = {root_ / "blocker" / "settings.reg",
                            root_ / "blocker" / "kestrino" / "settings.reg"};
  for (const fs::path& path : paths) {
    ConversionSettings settings;
    settings.FeedRate = 250;
    EXPECT_FALSE(OpenFileStore(path.string())->Save(settings));

    ConversionSettings loaded;
    OpenFileStore(path.string())->Load(loaded);
    EXPECT_EQ(loaded, ConversionSettings{});
  }
  EXPECT_EQ(Entries(root_), std::vector<std::string>{"blocker"});
  EXPECT_EQ(ReadFile(root_ / "blocker"), "a file, not a folder");
}

TEST_F(FileStoreTest, AFolderInPlaceOfTheFileIsLeftAlone) {
  fs::path path = root_ / "settings.reg";
  fs::create_directory(path);
  ConversionSettings settings;
  OpenFileStore(path.string())->Load(settings);
  EXPECT_EQ(settings, ConversionSettings{});
  EXPECT_FALSE(OpenFileStore(path.string())->Save(settings));
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(Entries(root_), std::vector<std::string>{"settings.reg"});
}

TEST_F(FileStoreTest, SavesAtTheSameTimeLeaveOneWholeStore) {
  fs::path path = root_ / "settings.reg";
  ConversionSettings first, second;
  first.FeedRate = 111;
  second.FeedRate = 222;
  second.Wrap = 1;
  auto saveMany = [&](const ConversionSettings& settings) {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(OpenFileStore(path.string())->Save(settings));
  };
  std::thread a(saveMany, first), b(saveMany, second);
  a.join();
  b.join();

  std::string text = ReadFile(path);
  EXPECT_TRUE(text == FormatStoreText(first) || text == FormatStoreText(second)) << text;
  EXPECT_EQ(Entries(root_), std::vector<std::string>{"settings.reg"});
}

struct PathCase {
  const char* xdg;
  const char* home;
  std::optional<std::string> expected;
};

TEST(UserStorePathTest, FollowsTheUsersConfigurationFolder) {
  const PathCase cases[] = {
      {"/x/conf", "/home/u", "/x/conf/kestrino/settings.reg"},
      {"/x/conf/", "/home/u", "/x/conf/kestrino/settings.reg"},
      {nullptr, "/home/u", "/home/u/.config/kestrino/settings.reg"},
      {"", "/home/u", "/home/u/.config/kestrino/settings.reg"},
      {"relative/conf", "/home/u", "/home/u/.config/kestrino/settings.reg"},
      {"/x/conf", nullptr, "/x/conf/kestrino/settings.reg"},
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
      {nullptr, "home/u", std::nullopt},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(UserStorePath(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(NoStoreTest, KeepsTheDefaultsAndCannotSave) {
  auto store = OpenNoStore();
  ConversionSettings settings;
  store->Load(settings);
  EXPECT_EQ(settings, ConversionSettings{});
  EXPECT_FALSE(store->Save(settings));
}

#ifndef _WIN32
// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(FileStoreTest, TheUsersStoreLivesUnderXdgConfigHome) {
  ScopedEnv xdg("XDG_CONFIG_HOME", root_.c_str());
  fs::path expected = root_ / "kestrino" / "settings.reg";
  EXPECT_EQ(OpenUserStore()->Location(), expected.string());

  ConversionSettings saved;
  saved.FeedRate = 250;
  ASSERT_TRUE(SaveSettings(saved));
  ConversionSettings loaded;
  LoadSettings(loaded);
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(ReadFile(expected), FormatStoreText(saved));
}

TEST_F(FileStoreTest, WithoutAHomeThereIsNoStore) {
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  EXPECT_EQ(OpenUserStore()->Location(), "");
  ConversionSettings settings;
  settings.FeedRate = 250;
  EXPECT_FALSE(SaveSettings(settings));
  ConversionSettings loaded;
  LoadSettings(loaded);
  EXPECT_EQ(loaded, ConversionSettings{});
}
#endif

}  // namespace
}  // namespace tolvane
