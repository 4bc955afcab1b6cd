// Whole files and private temporary folders for the tests, the same on every
// platform.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::testing {

// A fresh folder in the system's temporary folder, removed with everything in
// it when the object goes; permissions taken away by a test are given back
// first.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `content` as the whole file at `path`; fails the test when it cannot.
void WriteFile(const std::filesystem::path& path, const std::string& content);
// The whole file at `path`, or an empty string when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace tolvane::testing
