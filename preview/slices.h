// Work the preview splits into slices, each on a thread of its own where
// one can be had.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/text/worker.h"

namespace tolvane::preview {

// Starts a copy of `work` as `work(slice)` on a thread of its own (the
// threads may outlive the caller's `work`), added to `threads`, for each
// slice from `first` up to `end`, until a thread cannot be had; the slice
// that was not started then (`end` when all were), for the caller to do
// that one and the rest itself.
template <typename Work>
int StartSlices(int first, int end, const Work& work, std::vector<std::thread>& threads) {
  const std::size_t before = threads.size();
  try {
    threads.reserve(threads.size() + static_cast<std::size_t>(end - first));
    for (int slice = first; slice < end; ++slice) {
      threads.push_back(StartWorker([work, slice] { work(slice); }));
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return first + static_cast<int>(threads.size() - before);
}

}  // namespace tolvane::preview
