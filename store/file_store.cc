// The store as a registry-export text file, written by replace-on-rename so
// that a reader never meets a half-written file.
#include "store/file_store.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace tolvane {
namespace {

// NOTE: the real file is well under a kilobyte; anything far larger is not a
// store, and reading it whole would only waste memory.
constexpr std::size_t kMaxStoreFileSize = 1 << 20;

enum class ReadOutcome { kRead, kMissing, kFailed };

// Reads the whole file at `path` into `text`. kMissing when there is no file
// at all, kFailed when it exists but cannot be read or is too large.
ReadOutcome ReadWholeFile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
  text.clear();
  char buffer[4096];
  bool ok = true;
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    text.append(buffer, n);
    if (text.size() > kMaxStoreFileSize) {
      ok = false;
      break;
    }
    if (n < sizeof buffer) {
      ok = !std::ferror(file);
      break;
    }
  }
  std::fclose(file);
  return ok ? ReadOutcome::kRead : ReadOutcome::kFailed;
}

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

// Writes all of `text` to the open descriptor `fd`; false on any failure.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
#ifdef _WIN32
    int n = _write(fd, text.data(), static_cast<unsigned>(text.size()));
#else
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates a new, uniquely named file beside `path` and opens it for writing.
// Returns the descriptor (or -1) and sets `tempPath` to its name.
int CreateTempBeside(const std::string& path, std::string& tempPath) {
#ifdef _WIN32
  // NOTE: two programs saving at once pick different names by process id; a
  // clash within one process is caught by the exclusive create and retried.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount64()) + "-" + std::to_string(attempt);
    int fd =
        _open(tempPath.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
#else
  std::string pattern = path + ".XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd >= 0) tempPath = pattern;
  return fd;
#endif
}

// Puts `tempPath` in place of `path`, replacing any file there in one step.
bool PutInPlace(const std::string& tempPath, const std::string& path) {
#ifdef _WIN32
  // NOTE: while another save is replacing the same file, Windows refuses a
  // second replacement for a moment (access denied or a sharing violation)
  // instead of queueing it as POSIX rename does; a short retry lets the later
  // save win as it would there.
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (MoveFileExA(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    Sleep(5);
  }
  return false;
#else
  return std::rename(tempPath.c_str(), path.c_str()) == 0;
#endif
}

// Writes `text` as the whole of the file at `path`, or leaves any earlier file
// there untouched and no temporary behind. Returns false on failure.
bool WriteFileReplacing(const std::string& path, std::string_view text) {
  MakeParentFolders(path);
  std::string tempPath;
  int fd = CreateTempBeside(path, tempPath);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
#ifdef _WIN32
  ok = (_close(fd) == 0) && ok;
#else
  ok = (close(fd) == 0) && ok;
#endif
  ok = ok && PutInPlace(tempPath, path);
  if (!ok) std::remove(tempPath.c_str());
  return ok;
}

class FileStore : public SettingsStore {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}

  void Load(ConversionSettings& settings) override {
    std::string text;
    switch (ReadWholeFile(path_, text)) {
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
