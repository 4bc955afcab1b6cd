// Records gathered in batches and followed on threads of their own, in the
// order they came, so that what follows them (the job's physics, the
// preview's scene) adds next to nothing to the thread that checks the job.
// A pipe may have several stages, each on its own thread: a batch goes to
// each in turn, and a stage may complete its records for the ones after it,
// so that the stages run side by side on consecutive batches.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tolvane {

// Records in a batch.
inline constexpr std::size_t kPipeBatch = 4096;

template <typename Record>
class BatchPipe {
 public:
  static constexpr std::size_t kBatch = kPipeBatch;
  using Follow = std::function<void(const Record* records, std::size_t count)>;
  // One stage of several: given each batch after the stages before it.
  // `slot` (below the number of stages plus one) tells the batches in the
  // pipe apart, for what a stage hands on beside a batch.
  using Stage = std::function<void(Record* records, std::size_t count, std::size_t slot)>;

  struct Options {
    std::size_t batch = kPipeBatch;  // records in a batch
    bool threads = true;             // false: every batch is followed on the caller's thread
  };

  // `follow` is given the records, a batch at a time, in order: on the
  // pipe's thread, or on the caller's when there is a single core or no
  // thread can be started.
  explicit BatchPipe(Follow follow)
      : BatchPipe(std::vector<Stage>{[follow = std::move(follow)](Record* records,
                                                                  std::size_t count, std::size_t) {
                    follow(records, count);
                  }},
                  Options{}) {}
  BatchPipe(std::vector<Stage> stages, Options options)
      : stages_(std::move(stages)),
        batch_(options.batch > 0 ? options.batch : 1),
        slots_(stages_.size() + 1),
        no_thread_(!options.threads),
        batches_(slots_),
        ready_(std::make_unique<std::condition_variable[]>(stages_.size())),
        counts_(slots_),
        done_(stages_.size()) {}
  // Stops the threads; records not settled are not followed.
  ~BatchPipe() { StopThreads(); }
  BatchPipe(const BatchPipe&) = delete;
  BatchPipe& operator=(const BatchPipe&) = delete;

  std::size_t batch() const { return batch_; }

  void Push(const Record& record) const {
    *Room(1) = record;
    if (at_ == end_) HandOver();
  }

  // Room for `count` records in a row (at most a batch), in one batch, to be
  // written before anything else is pushed.
  Record* Room(std::size_t count) const {
    if (static_cast<std::size_t>(end_ - at_) < count) MakeRoom(count);
    Record* room = at_;
    at_ += count;
    return room;
  }

  // Waits until every record pushed is followed. Throws what following threw
  // (std::bad_alloc), once; after that nothing more is followed.
  // NOTE: const, as the reports that ask are: what it changes is only how
  // far the records have been followed, not what they say.
  void Settle() const {
    if (!threaded_) {
      // NOTE: a job of less than a batch is followed here, without a thread.
      const std::size_t count = broken_ ? 0 : Filled();
      Empty();
      if (count > 0) FollowHere(count);
      return;
    }
    HandOver();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      passed_.wait(lock, [this] { return done_.back() == handed_; });
    }
    Rethrow();
  }

 private:
  std::size_t Filled() const {
    return at_ ? static_cast<std::size_t>(at_ - batches_[filling_].get()) : 0;
  }
  // The batch being filled is taken as empty from here on.
  void Empty() const { at_ = end_ = nullptr; }
  // NOTE: apart from Room, which it would slow down inlined.
  [[gnu::noinline]] void MakeRoom(std::size_t count) const {
    if (Filled() + count > batch_) HandOver();
    if (at_) return;
    std::unique_ptr<Record[]>& batch = batches_[filling_];
    if (!batch) batch = std::make_unique<Record[]>(batch_);
    at_ = batch.get();
    end_ = at_ + batch_;
  }

  // Gives the batch being filled to the first stage and waits until the
  // next batch's slot is free; without threads, follows it here.
  void HandOver() const {
    const std::size_t count = Filled();
    if (count == 0) return;
    Empty();
    if (broken_) return;
    if (!threaded_ && !no_thread_) StartThreads();
    if (!threaded_) {
      FollowHere(count);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    counts_[filling_] = count;
    ++handed_;
    ready_[0].notify_one();
    // The batch that had the next slot must have left the last stage.
    passed_.wait(lock, [this] { return done_.back() + slots_ > handed_; });
    filling_ = handed_ % slots_;
    if (thrown_) {
      lock.unlock();
      Rethrow();
    }
  }

  void StartThreads() const {
    if (std::thread::hardware_concurrency() <= 1) {
      no_thread_ = true;
      return;
    }
    try {
      workers_.reserve(stages_.size());
      for (std::size_t stage = 0; stage < stages_.size(); ++stage) {
        workers_.emplace_back([this, stage] { Work(stage); });
      }
      threaded_ = true;
    } catch (const std::system_error&) {
      StopThreads();
      no_thread_ = true;
    }
  }

  void StopThreads() const {
    if (workers_.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    for (std::size_t stage = 0; stage < stages_.size(); ++stage) ready_[stage].notify_one();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    stop_ = false;
  }

  // Follows `count` records of the batch being filled on this thread,
  // through every stage.
  void FollowHere(std::size_t count) const {
    try {
      for (const Stage& stage : stages_) stage(batches_[filling_].get(), count, filling_);
    } catch (...) {
      broken_ = true;
      throw;
    }
  }

  void Work(std::size_t stage) const {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // The batches the stage before has finished, or all handed over.
      const auto ready = [this, stage] { return stage == 0 ? handed_ : done_[stage - 1]; };
      ready_[stage].wait(lock, [&] { return stop_ || done_[stage] < ready(); });
      if (stop_) return;
      const std::size_t slot = done_[stage] % slots_;
      const std::size_t count = counts_[slot];
      Record* records = batches_[slot].get();
      // NOTE: once following threw, the batches still in the pipe only pass.
      const bool skip = failed_;
      lock.unlock();
      std::exception_ptr thrown;
      if (!skip) {
        try {
          stages_[stage](records, count, slot);
        } catch (...) {
          thrown = std::current_exception();
        }
      }
      lock.lock();
      if (thrown && !failed_) {
        failed_ = true;
        thrown_ = thrown;
      }
      ++done_[stage];
      // NOTE: each waits on its own: the next stage for this one, the
      // caller for the last.
      if (stage + 1 < stages_.size()) {
        ready_[stage + 1].notify_one();
      } else {
        passed_.notify_one();
      }
    }
  }

  // Rethrows what a thread caught, once.
  void Rethrow() const {
    std::exception_ptr thrown;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (thrown_) broken_ = true;
      thrown.swap(thrown_);
    }
    if (thrown) std::rethrow_exception(thrown);
  }

  const std::vector<Stage> stages_;
  const std::size_t batch_;
  const std::size_t slots_;        // batches in the pipe: one being filled, one per stage
  mutable bool threaded_ = false;  // the threads run
  mutable bool no_thread_;         // none to be had: batches are followed here
  mutable bool broken_ = false;    // following threw: nothing more is followed
  mutable std::vector<std::unique_ptr<Record[]>> batches_;
  mutable std::size_t filling_ = 0;
  // Where the next record goes in the batch being filled, and its end; both
  // null until it is had.
  mutable Record* at_ = nullptr;
  mutable Record* end_ = nullptr;
  // Shared with the threads, under mutex_.
  mutable std::mutex mutex_;
  mutable std::condition_variable passed_;                  // a batch left the last stage
  const std::unique_ptr<std::condition_variable[]> ready_;  // one a stage: a batch for it
  mutable std::vector<std::size_t> counts_;                 // records of the batch in each slot
  mutable std::size_t handed_ = 0;                          // batches handed over
  mutable std::vector<std::size_t> done_;                   // batches each stage has finished
  mutable bool stop_ = false;
  mutable bool failed_ = false;        // a stage threw
  mutable std::exception_ptr thrown_;  // what, until it is rethrown
  mutable std::vector<std::thread> workers_;
};

}  // namespace tolvane
