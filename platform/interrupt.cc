#include "platform/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tolvane {
namespace {

constexpr int kSlots = 4;
constexpr std::size_t kPathBytes = 4096;

// NOTE: the one state shared with the signal handler; it cannot be passed in.
struct Temporaries {
  std::atomic<bool> claimed[kSlots] = {};  // taken by an owner
  std::atomic<bool> used[kSlots] = {};     // holds a path for the handler
  char paths[kSlots][kPathBytes] = {};
  int log_fd = -1;
};
Temporaries g_temporaries;

#ifndef _WIN32
void WriteAll(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

extern "C" void OnStopSignal(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_temporaries.used[i].load()) ::unlink(g_temporaries.paths[i]);
  }
  if (g_temporaries.log_fd >= 0) {
    WriteAll(g_temporaries.log_fd, sig == SIGINT    ? "ERROR: Interrupted by SIGINT.\n\n"
                                   : sig == SIGTERM ? "ERROR: Interrupted by SIGTERM.\n\n"
                                                    : "ERROR: Interrupted by SIGHUP.\n\n");
  }
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}
#endif

}  // namespace

void InstallInterruptCleanup(int log_fd) {
#ifndef _WIN32
  g_temporaries.log_fd = log_fd;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // NOTE: a signal ignored by whoever started us (nohup) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
#else
  (void)log_fd;
#endif
}

int RegisterTemporary(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!g_temporaries.claimed[i].compare_exchange_strong(free, true)) continue;
    std::memcpy(g_temporaries.paths[i], path.c_str(), path.size() + 1);
    g_temporaries.used[i].store(true);
    return i;
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_temporaries.used[slot].store(false);
  g_temporaries.claimed[slot].store(false);
}

}  // namespace tolvane
