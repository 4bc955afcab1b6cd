// The real disk behind FileSystem: binary reads and writes in large blocks
// (the CR LF text mode is done by LineReader and TextWriter), and outputs that
// only replace the file at their path once they are complete.
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include "platform/disk_fs.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane {
namespace {

#ifdef _WIN32
constexpr int kReadFlags = _O_RDONLY | _O_BINARY;
constexpr int kTempFlags = _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL;
constexpr int kTempMode = _S_IREAD | _S_IWRITE;
int OpenFile(const std::string& path, int flags, int mode = 0) {
  return _open(path.c_str(), flags, mode);
}
int CloseFile(int fd) { return _close(fd); }
long ReadBytes(int fd, char* buffer, std::size_t size) {
  return _read(fd, buffer, static_cast<unsigned>(size));
}
long WriteBytes(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsDirectoryFd(int fd) {
  struct _stat64 info;
  return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFDIR);
}
bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool Writable(const std::string& path) { return _access(path.c_str(), 2) == 0; }
// NOTE: while another program is replacing the same file, Windows refuses a
// second replacement for a moment (access denied or a sharing violation)
// instead of queueing it as POSIX rename does; a short retry lets the later
// one win as it would there.
bool MoveOver(const std::string& from, const std::string& to) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    Sleep(5);
  }
  return false;
}
void RemoveTemp(const std::string& path) { _unlink(path.c_str()); }
void CopyMode(const std::string&, int) {}
std::size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/:"); }
#else
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;
constexpr int kTempFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
// NOTE: the mode a plain fopen gives a new file; the umask still applies.
constexpr int kTempMode = 0666;
int OpenFile(const std::string& path, int flags, int mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
int CloseFile(int fd) { return ::close(fd); }
long ReadBytes(int fd, char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}
long WriteBytes(int fd, const char* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}
bool IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
bool IsDirectoryFd(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}
bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}
bool Writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }
bool MoveOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}
void RemoveTemp(const std::string& path) { ::unlink(path.c_str()); }
// Gives the new file the permissions of the file it replaces, as overwriting
// that file in place would have kept them.
void CopyMode(const std::string& path, int fd) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) ::fchmod(fd, info.st_mode & 07777);
}
std::size_t LastSeparator(const std::string& path) { return path.rfind('/'); }
#endif

constexpr std::size_t kBlock = 256 * 1024;

class DiskSource : public ByteSource {
 public:
  explicit DiskSource(int fd) : fd_(fd) {}
  ~DiskSource() override { CloseFile(fd_); }
  DiskSource(const DiskSource&) = delete;
  DiskSource& operator=(const DiskSource&) = delete;

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    long n = ReadBytes(fd_, buffer, size < kBlock ? size : kBlock);
    return n < 0 ? -1 : static_cast<std::ptrdiff_t>(n);
  }

 private:
  int fd_;
};

class DiskOutput : public OutputFile {
 public:
  DiskOutput(int fd, std::string temp, std::string path)
      : fd_(fd), temp_(std::move(temp)), path_(std::move(path)) {}
  ~DiskOutput() override {
    if (fd_ >= 0) CloseFile(fd_);
    if (!committed_) RemoveTemp(temp_);
  }
  DiskOutput(const DiskOutput&) = delete;
  DiskOutput& operator=(const DiskOutput&) = delete;

  bool Write(const char* data, std::size_t size) override {
    if (fd_ < 0 || failed_) return false;
    while (size > 0) {
      long n = WriteBytes(fd_, data, size < kBlock ? size : kBlock);
      if (n <= 0) {
        failed_ = true;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Commit() override {
    if (fd_ < 0 || failed_) return false;
    int closed = CloseFile(fd_);
    fd_ = -1;
    if (closed != 0) return false;
    if (!MoveOver(temp_, path_)) return false;
    committed_ = true;
    return true;
  }

 private:
  int fd_;
  std::string temp_;
  std::string path_;
  bool failed_ = false;
  bool committed_ = false;
};

// "<folder>/.<name>.<random>.tmp" beside `path`, with <name> cut short when
// the whole would not fit in the longest file name the system takes.
// NOTE: an output whose own name is near that limit (255 bytes) must still
// get a temporary file; the 14 bytes added would otherwise make it unusable.
std::string TempPathFor(const std::string& path, uint32_t salt) {
  constexpr std::size_t kMaxName = 255;
  constexpr std::size_t kAdded = 1 + 1 + 8 + 4;  // ".", ".", eight hex digits, ".tmp"
  std::size_t sep = LastSeparator(path);
  std::size_t name_start = sep == std::string::npos ? 0 : sep + 1;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string temp = path.substr(0, name_start);
  temp += '.';
  temp.append(path, name_start, kMaxName - kAdded);
  temp += '.';
  for (int shift = 28; shift >= 0; shift -= 4) temp += kHex[(salt >> shift) & 0xF];
  temp += ".tmp";
  return temp;
}

}  // namespace

std::unique_ptr<ByteSource> DiskFileSystem::OpenForReading(const std::string& path) {
  int fd = OpenFile(path, kReadFlags);
  if (fd < 0) return nullptr;
  if (IsDirectoryFd(fd)) {
    CloseFile(fd);
    return nullptr;
  }
  return std::make_unique<DiskSource>(fd);
}

std::unique_ptr<OutputFile> DiskFileSystem::CreateOutput(const std::string& path) {
  if (path.empty() || IsDirectory(path)) return nullptr;
  const bool exists = Exists(path);
  if (exists && !Writable(path)) return nullptr;
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = TempPathFor(path, static_cast<uint32_t>(random()));
    int fd = OpenFile(temp, kTempFlags, kTempMode);
    if (fd >= 0) {
      if (exists) CopyMode(path, fd);
      return std::make_unique<DiskOutput>(fd, std::move(temp), path);
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace tolvane
