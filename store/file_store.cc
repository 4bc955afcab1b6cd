// The store as a registry-export text file, written by replace-on-rename so
// that a reader never meets a half-written file.
#include "store/file_store.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/disk_fs.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace tolvane {
namespace {

// NOTE: the real file is well under a kilobyte; anything far larger is not a
// store, and reading it whole would only waste memory.
constexpr std::size_t kMaxStoreFileSize = 1 << 20;

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Creates every missing folder above `path`, private to the user. Failures are
// left for the creation of the file itself to report.
void MakeParentFolders(const std::string& path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (!IsSeparator(path[i]) || IsSeparator(path[i - 1])) continue;
    std::string folder = path.substr(0, i);
#ifdef _WIN32
    if (folder.size() == 2 && folder[1] == ':') continue;  // a bare drive
    _mkdir(folder.c_str());
#else
    mkdir(folder.c_str(), 0700);
#endif
  }
}

// Writes `text` as the whole of the file at `path`, or leaves any earlier file
// there untouched and no temporary behind. Returns false on failure.
// NOTE: the output files of a conversion are replaced the same way, so the
// store uses the same disk layer rather than a second copy of it.
bool WriteFileReplacing(const std::string& path, std::string_view text) {
  MakeParentFolders(path);
  DiskFileSystem disk;
  std::unique_ptr<OutputFile> output = disk.CreateOutput(path);
  return output && output->Write(text.data(), text.size()) && output->Commit();
}

class FileStore : public SettingsStore {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}

  void Load(ConversionSettings& settings) override {
    std::string text;
    // NOTE: anything but a regular file (a FIFO, a device) is read as no
    // store at all, without waiting on it.
    switch (ReadSmallFile(path_, kMaxStoreFileSize, text)) {
      case ReadOutcome::kMissing:
        // First run: the defaults go into the store so that it exists from now on.
        WriteFileReplacing(path_, FormatStoreText(ConversionSettings{}));
        return;
      case ReadOutcome::kFailed:
        return;
      case ReadOutcome::kRead: {
        // NOTE: a file that is not a store is left alone (only Save writes), so
        // that whatever the user put there is not lost.
        ConversionSettings parsed = settings;
        if (ParseStoreText(text, parsed)) settings = parsed;
        return;
      }
    }
  }

  bool Save(const ConversionSettings& settings) override {
    return WriteFileReplacing(path_, FormatStoreText(settings));
  }

  std::string Location() const override { return path_; }

 private:
  std::string path_;
};

class NoStore : public SettingsStore {
 public:
  void Load(ConversionSettings&) override {}
  bool Save(const ConversionSettings&) override { return false; }
  std::string Location() const override { return {}; }
};

// Returns `folder` without trailing separators (but keeps a lone "/").
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::optional<std::string> UserStorePath(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome && xdgConfigHome[0] == '/') {
    return WithoutTrailingSlash(xdgConfigHome) + "/kestrino/settings.reg";
  }
  if (home && home[0] == '/') {
    return WithoutTrailingSlash(home) + "/.config/kestrino/settings.reg";
  }
  return std::nullopt;
}

std::unique_ptr<SettingsStore> OpenNoStore() { return std::make_unique<NoStore>(); }

std::unique_ptr<SettingsStore> OpenFileStore(const std::string& path) {
  return std::make_unique<FileStore>(path);
}

}  // namespace tolvane
