// The real disk behind FileSystem: binary reads and writes in large blocks
// (the CR LF text mode is done by LineReader and TextWriter), and outputs that
// only replace the file at their path once they are complete.
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "platform/disk_fs.h"
#include "platform/interrupt.h"
#include "platform/windows_path.h"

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

// What tells a file that changed from one that did not.
struct Identity {
  long long size = -1;
  long long mtime_ns = -1;
  bool regular = false;
};

#ifdef _WIN32
constexpr int kReadFlags = _O_RDONLY | _O_BINARY;
constexpr int kTempFlags = _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL;
constexpr int kTempMode = 0;
// NOTE: every name reaches Windows as UTF-16 through SystemPath; the ANSI
// calls would turn a name outside the code page into '?' and map look-alike
// characters onto plain ones (a full-width "ｓ" onto "s", "∕" onto "/"),
// opening or overwriting a different file.
int OpenFile(const std::string& path, int flags, int = 0) {
  const std::wstring name = SystemPath(path);
  if (name.empty() || IsWindowsDeviceName(path) || name.starts_with(L"\\\\.\\")) {
    errno = ENOENT;
    return -1;
  }
  const bool write = (flags & (_O_WRONLY | _O_RDWR)) != 0;
  const DWORD disposition = !(flags & _O_CREAT) ? OPEN_EXISTING
                            : (flags & _O_EXCL) ? CREATE_NEW
                                                : OPEN_ALWAYS;
  HANDLE file = CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : ENOENT;
    return -1;
  }
  // Anything but a file on a disk (a pipe, a console) could block a read.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    errno = ENOENT;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags & (_O_RDONLY | _O_WRONLY));
  if (fd < 0) CloseHandle(file);
  return fd;
}
int CloseFile(int fd) { return _close(fd); }
long ReadBytes(int fd, char* buffer, std::size_t size) {
  return _read(fd, buffer, static_cast<unsigned>(size));
}
long WriteBytes(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
DWORD Attributes(const std::string& path) {
  const std::wstring name = SystemPath(path);
  return name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str());
}
bool IsDirectory(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
Identity IdentityOf(int fd) {
  struct _stat64 info;
  Identity id;
  if (_fstat64(fd, &info) != 0) return id;
  id.size = info.st_size;
  id.mtime_ns = static_cast<long long>(info.st_mtime) * 1000000000;
  id.regular = (info.st_mode & _S_IFMT) == _S_IFREG;
  return id;
}
int OpenForReadingFd(const std::string& path) { return OpenFile(path, kReadFlags); }
std::string ResolveLinks(const std::string& path) { return path; }
bool IsNonRegular(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return IsWindowsDeviceName(path) ||
         (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE));
}
void EmptyFile(int fd) { _chsize_s(fd, 0); }
bool Exists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }
bool Writable(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}
// NOTE: while another program is replacing the same file, Windows refuses a
// second replacement for a moment (access denied or a sharing violation)
// instead of queueing it as POSIX rename does; a short retry lets the later
// one win as it would there.
bool MoveOver(const std::string& from, const std::string& to) {
  const std::wstring source = SystemPath(from);
  const std::wstring target = SystemPath(to);
  if (source.empty() || target.empty()) return false;
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    Sleep(5);
  }
  return false;
}
// Windows has no handle on a folder to rename in; paths are used as they are.
int OpenFolder(const std::string&) { return -1; }
void CloseFolder(int) {}
bool MoveOverIn(int, const std::string& from, const std::string& to) { return MoveOver(from, to); }
bool RemoveIn(int, const std::string& path) {
  const std::wstring name = SystemPath(path);
  return !name.empty() && DeleteFileW(name.c_str());
}
int ReopenIn(int, const std::string& path) { return OpenFile(path, _O_WRONLY | _O_BINARY); }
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
Identity IdentityOf(int fd) {
  struct stat info;
  Identity id;
  if (::fstat(fd, &info) != 0) return id;
  id.size = static_cast<long long>(info.st_size);
  id.mtime_ns = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  id.regular = S_ISREG(info.st_mode);
  return id;
}
// NOTE: opened without blocking, so that a FIFO or a device never stalls the
// open; the caller refuses anything but a regular file, for which the flag
// makes no difference to the reads.
int OpenForReadingFd(const std::string& path) {
  return OpenFile(path, kReadFlags | O_NONBLOCK | O_NOCTTY);
}
// The path a chain of symbolic links at `path` ends at (the last link's
// target, even when that does not exist yet), so that writing "through" a
// link replaces its target and keeps the link. Stops after 40 links, as the
// system does.
std::string ResolveLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    if (target[0] != '/') {
      const std::size_t sep = path.rfind('/');
      if (sep != std::string::npos) target = path.substr(0, sep + 1) + target;
    }
    path = target;
  }
  return path;
}
// True when something other than a regular file or a folder is at `path`:
// a FIFO, a device or a socket, which an output must never replace.
bool IsNonRegular(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}
void EmptyFile(int fd) { (void)::ftruncate(fd, 0); }
bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}
bool Writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }
bool MoveOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}
std::string BaseName(const std::string& path) {
  const std::size_t sep = path.rfind('/');
  return sep == std::string::npos ? path : path.substr(sep + 1);
}
// A handle on the folder of `path`, so that the temporary file is renamed or
// removed in that folder even when the folder was renamed meanwhile.
int OpenFolder(const std::string& path) {
  const std::size_t sep = path.rfind('/');
  const std::string folder = sep == std::string::npos ? "." : sep == 0 ? "/" : path.substr(0, sep);
  return OpenFile(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
void CloseFolder(int dir) {
  if (dir >= 0) ::close(dir);
}
bool MoveOverIn(int dir, const std::string& from, const std::string& to) {
  if (dir < 0) return MoveOver(from, to);
  return ::renameat(dir, BaseName(from).c_str(), dir, BaseName(to).c_str()) == 0;
}
bool RemoveIn(int dir, const std::string& path) {
  if (dir < 0) return ::unlink(path.c_str()) == 0;
  return ::unlinkat(dir, BaseName(path).c_str(), 0) == 0;
}
int ReopenIn(int dir, const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  return dir < 0 ? OpenFile(path, kFlags) : ::openat(dir, BaseName(path).c_str(), kFlags);
}
// Gives the new file the permissions of the file it replaces, as overwriting
// that file in place would have kept them.
// NOTE: only the read, write and execute bits: a set-user-ID, set-group-ID or
// sticky bit on the old file must never reach a file we wrote.
void CopyMode(const std::string& path, int fd) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::fchmod(fd, info.st_mode & 0777);
}
std::size_t LastSeparator(const std::string& path) { return path.rfind('/'); }
#endif

constexpr std::size_t kBlock = 256 * 1024;

class DiskSource : public ByteSource {
 public:
  DiskSource(int fd, Identity opened) : fd_(fd), opened_(opened) {}
  ~DiskSource() override { CloseFile(fd_); }
  DiskSource(const DiskSource&) = delete;
  DiskSource& operator=(const DiskSource&) = delete;

  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    long n = ReadBytes(fd_, buffer, size < kBlock ? size : kBlock);
    if (n < 0) return -1;
    if (n == 0) at_end_ = true;
    read_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

  // NOTE: a CAM program or a copy still writing the file, or a truncation
  // meanwhile, shows as a new size or modification time, or as an end of
  // input met before the size the file had when it was opened.
  bool ChangedWhileRead() override {
    const Identity now = IdentityOf(fd_);
    return now.size != opened_.size || now.mtime_ns != opened_.mtime_ns ||
           (at_end_ && read_ != opened_.size);
  }
  // Inputs are regular files (see OpenForReading).
  bool NeverWaits() const override { return true; }

 private:
  int fd_;
  Identity opened_;
  long long read_ = 0;
  bool at_end_ = false;
};

class DiskOutput : public OutputFile {
 public:
  DiskOutput(int fd, std::string temp, std::string path)
      : fd_(fd),
        temp_(std::move(temp)),
        path_(std::move(path)),
        dir_(OpenFolder(path_)),
        slot_(RegisterTemporary(temp_)) {}
  ~DiskOutput() override {
    if (!committed_) Abandon();
    ForgetTemporary(slot_);
    CloseFolder(dir_);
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
  // The temporary output is a regular file of our own.
  bool NeverWaits() const override { return true; }

  bool Commit() override {
    if (fd_ < 0 || failed_) return false;
    int closed = CloseFile(fd_);
    fd_ = -1;
    if (closed != 0) return false;
    if (!MoveOverIn(dir_, temp_, path_)) return false;
    committed_ = true;
    return true;
  }

 private:
  // Removes the temporary file. NOTE: a folder made append-only meanwhile
  // refuses the removal as it refused the rename; the file is then at least
  // emptied, so that no second copy of the job is left there.
  void Abandon() {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = -1;
    if (RemoveIn(dir_, temp_)) return;
    const int fd = ReopenIn(dir_, temp_);
    if (fd < 0) return;
    EmptyFile(fd);
    CloseFile(fd);
  }

  int fd_;
  std::string temp_;
  std::string path_;
  int dir_;
  int slot_;
  bool failed_ = false;
  bool committed_ = false;
};

// "<folder>/.<name>.tolvane-<random>.tmp" beside `path`, with <name> cut short
// when the whole would not fit in the longest file name the system takes. The
// name says whose it is: only a killed run (SIGKILL, power loss) leaves one.
// NOTE: an output whose own name is near that limit (255 bytes) must still
// get a temporary file; the 22 bytes added would otherwise make it unusable.
std::string TempPathFor(const std::string& path, uint32_t salt) {
  constexpr std::size_t kMaxName = 255;
  constexpr std::string_view kMark = ".tolvane-";
  constexpr std::size_t kAdded = 1 + kMark.size() + 8 + 4;  // ".", mark, eight hex digits, ".tmp"
  std::size_t sep = LastSeparator(path);
  std::size_t name_start = sep == std::string::npos ? 0 : sep + 1;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string temp = path.substr(0, name_start);
  temp += '.';
  temp.append(path, name_start, kMaxName - kAdded);
  temp += kMark;
  for (int shift = 28; shift >= 0; shift -= 4) temp += kHex[(salt >> shift) & 0xF];
  temp += ".tmp";
  return temp;
}

}  // namespace

// Only a regular file is an input: a folder, a FIFO or a device is refused
// without ever waiting on it.
std::unique_ptr<ByteSource> DiskFileSystem::OpenForReading(const std::string& path) {
  int fd = OpenForReadingFd(path);
  if (fd < 0) return nullptr;
  const Identity opened = IdentityOf(fd);
  if (!opened.regular) {
    CloseFile(fd);
    return nullptr;
  }
  return std::make_unique<DiskSource>(fd, opened);
}

ReadOutcome ReadSmallFile(const std::string& path, std::size_t limit, std::string& text) {
  errno = 0;
  std::unique_ptr<ByteSource> source = DiskFileSystem().OpenForReading(path);
  if (!source) return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
  text.clear();
  char buffer[4096];
  for (;;) {
    const std::ptrdiff_t n = source->Read(buffer, sizeof buffer);
    if (n < 0) return ReadOutcome::kFailed;
    if (n == 0) return ReadOutcome::kRead;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limit) return ReadOutcome::kFailed;
  }
}

std::unique_ptr<OutputFile> DiskFileSystem::CreateOutput(const std::string& linked_path) {
  // NOTE: an output that is a symbolic link (into an SD-card folder, a dotfiles
  // repository) is written where the link points, and the link stays.
  const std::string path = ResolveLinks(linked_path);
  if (path.empty() || IsDirectory(path) || IsNonRegular(path)) return nullptr;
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
