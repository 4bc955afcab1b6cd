#include "engine/check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace tolvane {
namespace {

// A long record's kind and the sizes of its two texts.
constexpr std::size_t kLongHeader = 1 + 2 * sizeof(uint32_t);
// The smallest chunk: room for a few lines of a toolpath.
constexpr std::size_t kMinChunkBytes = 64;

// Blocks every signal on the calling thread while it lives, so that a thread
// started meanwhile takes none.
class SignalsBlocked {
 public:
#ifndef _WIN32
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
#else
  SignalsBlocked() {}
#endif
};

}  // namespace

OutputCheck::OutputCheck(const ConversionSettings& settings, std::size_t chunk_bytes)
    : check_(settings), chunk_bytes_(std::max(chunk_bytes, kMinChunkBytes)) {}

OutputCheck::~OutputCheck() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    discard_ = true;
  }
  StopWorker();
}

// NOTE: nearly every line of a job comes here, so its record is written with
// no call but the copy; the padding ReadPaddedPlainBlock reads lies within
// the kPlainPadding bytes each chunk has past end_.
void OutputCheck::OnUnchangedLine(std::string_view input) {
  const std::size_t size = input.size();
  if (size - 1 < kLongRecord - 1 && static_cast<std::size_t>(end_ - at_) >= size + 2) {
    char* const p = at_;
    p[0] = static_cast<char>(size);
    std::memcpy(p + 1, input.data(), size);
    std::memset(p + 1 + size, 0, kPlainPadding);
    at_ = p + size + 2;
    return;
  }
  Append(kLongUnchanged, input, {});
}

void OutputCheck::OnLine(std::string_view input, std::string_view written) {
  Append(kLine, input, written);
}

std::vector<std::string> OutputCheck::Report() {
  HandOver(/*start_worker=*/false);
  Drain();
  StopWorker();
  return check_.Report();
}

void OutputCheck::Append(RecordKind kind, std::string_view input, std::string_view written) {
  const bool unchanged = kind == kLongUnchanged;
  const bool short_line = unchanged && input.size() < kLongRecord;
  const std::size_t need =
      short_line ? input.size() + 2 : kLongHeader + input.size() + written.size() + unchanged;
  if (static_cast<std::size_t>(end_ - at_) < need) {
    HandOver(/*start_worker=*/true);
    if (need > chunk_bytes_) {
      // NOTE: only a line of many kilobytes comes here; holding it would
      // hold memory of its size for every chunk.
      Drain();
      if (unchanged) {
        check_.OnUnchangedLine(input);
      } else {
        check_.OnLine(input, written);
      }
      return;
    }
    NextChunk();
  }
  char* p = at_;
  if (short_line) {
    *p++ = static_cast<char>(input.size());
  } else {
    *p++ = static_cast<char>(kind);
    const uint32_t sizes[2] = {static_cast<uint32_t>(input.size()),
                               static_cast<uint32_t>(written.size())};
    std::memcpy(p, sizes, sizeof sizes);
    p += sizeof sizes;
  }
  if (!input.empty()) std::memcpy(p, input.data(), input.size());
  p += input.size();
  if (unchanged) {
    std::memset(p, 0, kPlainPadding);
    ++p;
  } else {
    if (!written.empty()) std::memcpy(p, written.data(), written.size());
    p += written.size();
  }
  at_ = p;
}

void OutputCheck::HandOver(bool start_worker) {
  if (fill_ == nullptr) return;
  const Chunk chunk{fill_, static_cast<std::size_t>(at_ - fill_)};
  fill_ = at_ = end_ = nullptr;
  if (mode_ == Mode::kUndecided && start_worker && chunk.size > 0) {
    mode_ = StartWorker() ? Mode::kThreaded : Mode::kInline;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ != Mode::kThreaded || chunk.size == 0) {
      free_[free_count_++] = chunk.bytes;
    } else {
      full_[(full_head_ + queued_) % kChunks] = chunk;
      ++queued_;
      ++pending_;
    }
  }
  if (mode_ == Mode::kThreaded) {
    work_ready_.notify_one();
  } else {
    CheckChunk(chunk);
  }
}

void OutputCheck::NextChunk() {
  char* bytes = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    work_done_.wait(lock, [&] { return free_count_ > 0 || pool_.size() < kChunks || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    if (free_count_ > 0) bytes = free_[--free_count_];
  }
  if (bytes == nullptr) {
    pool_.push_back(std::make_unique<char[]>(chunk_bytes_ + kPlainPadding));
    bytes = pool_.back().get();
  }
  fill_ = at_ = bytes;
  end_ = bytes + chunk_bytes_;
}

void OutputCheck::Drain() {
  if (mode_ != Mode::kThreaded) return;
  std::unique_lock<std::mutex> lock(mutex_);
  work_done_.wait(lock, [&] { return pending_ == 0; });
  if (failure_) std::rethrow_exception(failure_);
}

void OutputCheck::CheckChunk(const Chunk& chunk) {
  const char* p = chunk.bytes;
  const char* const end = p + chunk.size;
  while (p < end) {
    const auto kind = static_cast<unsigned char>(*p);
    if (kind < kLongRecord) {
      check_.OnPaddedUnchangedLine(std::string_view(p + 1, kind));
      p += kind + 2;
      continue;
    }
    uint32_t sizes[2];
    std::memcpy(sizes, p + 1, sizeof sizes);
    const char* const text = p + kLongHeader;
    if (kind == kLongUnchanged) {
      check_.OnPaddedUnchangedLine(std::string_view(text, sizes[0]));
      p = text + sizes[0] + 1;
    } else {
      check_.OnLine(std::string_view(text, sizes[0]), std::string_view(text + sizes[0], sizes[1]));
      p = text + sizes[0] + sizes[1];
    }
  }
}

bool OutputCheck::StartWorker() {
  if (std::thread::hardware_concurrency() < 2) return false;
  try {
    // NOTE: signals stay with the conversion's thread, whose handlers clean
    // up after it, as they did before the check had a thread.
    const SignalsBlocked blocked;
    worker_ = std::thread(&OutputCheck::Work, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void OutputCheck::StopWorker() {
  if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_one();
    worker_.join();
  }
  stopping_ = false;
  mode_ = Mode::kUndecided;
}

void OutputCheck::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || queued_ > 0; });
    if (queued_ == 0) return;
    const Chunk chunk = full_[full_head_];
    full_head_ = (full_head_ + 1) % kChunks;
    --queued_;
    const bool skip = discard_ || failure_;
    lock.unlock();
    std::exception_ptr failure;
    if (!skip) {
      try {
        CheckChunk(chunk);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    free_[free_count_++] = chunk.bytes;
    --pending_;
    work_done_.notify_one();
  }
}

}  // namespace tolvane
