// Opening a file with the desktop's default program, never through a shell;
// shared by tolvane-cli and the window.
#pragma once

#include <string>
#include <vector>

namespace tolvane {

// The argument list that opens `path` on a freedesktop system: {"xdg-open", path}.
// NOTE: a relative path starting with '-' gets "./" before it, so that the
// opener can never read a file name as one of its options.
std::vector<std::string> OpenCommand(const std::string& path);

// Starts the default program for files and keeps track of the processes it
// started, so that finished ones are reaped without ever waiting on them.
class DesktopOpener {
 public:
  DesktopOpener() = default;
  DesktopOpener(const DesktopOpener&) = delete;
  DesktopOpener& operator=(const DesktopOpener&) = delete;
  // Reaps what has finished; the rest run on unattended.
  ~DesktopOpener();

  // Opens `path` with its default program (POSIX: xdg-open, spawned with an
  // argument list; Windows: the shell's "open" verb, without activating the new
  // window). `owner` is the native handle of the window that asks (HWND on
  // Windows), or null. Returns an empty string, or why the program could not
  // be started.
  std::string Open(const std::string& path, void* owner = nullptr);

 private:
  void Reap();
  std::vector<long> children_;
};

}  // namespace tolvane
