#include "engine/text/worker.h"

#include <utility>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace tolvane {

std::thread StartWorker(std::function<void()> work) {
#ifndef _WIN32
  // NOTE: a new thread starts with the signal mask of the one starting it.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  struct Restore {
    sigset_t& old;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  } restore{old};
#endif
  return std::thread(std::move(work));
}

}  // namespace tolvane
