#include "platform/desktop_open.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include "platform/wide_text.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>

extern char** environ;
#endif

namespace tolvane {

std::vector<std::string> OpenCommand(const std::string& path) {
  return {"xdg-open", path.starts_with('-') ? "./" + path : path};
}

DesktopOpener::~DesktopOpener() { Reap(); }

#ifdef _WIN32

// NOTE: the "open" verb with no parameters treats the path as a document,
// never as a command line.
std::string DesktopOpener::Open(const std::string& path, void* owner) {
  const std::wstring file = WideFromUtf8(path);
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      static_cast<HWND>(owner), L"open", file.c_str(), nullptr, nullptr, SW_SHOWNOACTIVATE));
  if (result > 32) return {};
  return "the desktop could not open it (error " + std::to_string(result) + ")";
}

void DesktopOpener::Reap() {}

#else

std::string DesktopOpener::Open(const std::string& path, void*) {
  Reap();
  std::vector<std::string> command = OpenCommand(path);
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // NOTE: the opener's chatter must not mix into the log on standard output,
  // and it must not read what is piped into us.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // NOTE: a signal we ignore (SIGPIPE in tolvane-cli) would stay ignored in
  // the opener and every program it starts; they get the usual handling back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::string(argv[0]) + ": " + std::strerror(error);
  children_.push_back(pid);
  return {};
}

void DesktopOpener::Reap() {
  std::erase_if(children_, [](long pid) {
    int status = 0;
    return waitpid(static_cast<pid_t>(pid), &status, WNOHANG) != 0;
  });
}

#endif

}  // namespace tolvane
