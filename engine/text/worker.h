// Threads the engine starts for work beside a conversion.
#pragma once

#include <functional>
#include <thread>

namespace tolvane {

// Starts a thread running `work` that takes no signal: a stop signal (see
// platform/interrupt.h) is left to the threads the program started, whose
// handlers clean up. Throws std::system_error when no thread can be started.
std::thread StartWorker(std::function<void()> work);

}  // namespace tolvane
