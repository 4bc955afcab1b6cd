// The check of every output, run behind the conversion: the lines the
// conversion hands over are gathered in large chunks and checked by LineCheck
// on a thread of its own while the conversion reads on.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/line_check.h"
#include "engine/line_observer.h"
#include "engine/settings.h"

namespace tolvane {

// Watches one conversion as LineCheck does and reports the same, line for
// line: the lines are checked in the order they came, by one LineCheck, on a
// second thread once the job fills a chunk (on this one when the machine has
// a single core or no thread can be started). Holds at most kChunks chunks of
// the output's lines, so its memory does not grow with the file.
class OutputCheck : public LineObserver {
 public:
  static constexpr std::size_t kListedRejections = LineCheck::kListedRejections;
  static constexpr std::size_t kChunkBytes = 256 * 1024;
  static constexpr std::size_t kChunks = 4;

  // `chunk_bytes` sizes the chunks (tests make them small, so that a short
  // job is handed over many times); the report does not depend on it.
  explicit OutputCheck(const ConversionSettings& settings, std::size_t chunk_bytes = kChunkBytes);
  ~OutputCheck() override;
  OutputCheck(const OutputCheck&) = delete;
  OutputCheck& operator=(const OutputCheck&) = delete;

  void OnLine(std::string_view input, std::string_view written) override;
  void OnUnchangedLine(std::string_view input) override;

  // Waits until every line handed over is checked, then gives LineCheck's
  // "Check: " lines. Lines may follow; they are checked on the next Report.
  // Throws what checking a line threw (std::bad_alloc).
  std::vector<std::string> Report();

 private:
  // What a record in a chunk holds: an unchanged line of up to kLongRecord - 1
  // bytes is one byte of its length, the line and a 0 (with kPlainPadding
  // bytes readable from there); the rest start with one of these.
  enum RecordKind : unsigned char { kLongUnchanged = 0xfe, kLongRecord = kLongUnchanged, kLine };
  struct Chunk {
    char* bytes = nullptr;
    std::size_t size = 0;
  };

  // Adds a record of `kind` (kLongUnchanged for any unchanged line) to the
  // chunk being filled, handing it over first when it is full; a record no
  // chunk holds is checked here, after all before it.
  void Append(RecordKind kind, std::string_view input, std::string_view written);
  // Gives the chunk being filled, if any, to the worker, or checks it here
  // when there is none; with `start_worker`, the first such chunk starts one.
  void HandOver(bool start_worker);
  // Makes a free chunk the one being filled, waiting for the worker to free
  // one when all kChunks are in use.
  void NextChunk();
  // Waits until the worker has checked every chunk handed over; throws what
  // it threw.
  void Drain();
  // Checks the records of `chunk`, in order.
  void CheckChunk(const Chunk& chunk);
  // False when no second thread can be had; the chunks are then checked here.
  bool StartWorker();
  void StopWorker();
  // The worker: checks chunks as they are handed over until stopping_.
  void Work();

  LineCheck check_;
  const std::size_t chunk_bytes_;
  std::vector<std::unique_ptr<char[]>> pool_;  // every chunk made, at most kChunks
  // The chunk being filled: null until the first line and after Report.
  char* fill_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;  // where a record must end, kPlainPadding before the chunk's end
  enum class Mode { kUndecided, kInline, kThreaded } mode_ = Mode::kUndecided;

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable work_ready_;  // a chunk to check, or stopping_
  std::condition_variable work_done_;   // a chunk checked
  std::array<Chunk, kChunks> full_{};   // handed over, in order from full_head_
  std::size_t full_head_ = 0;
  std::size_t pending_ = 0;            // handed over and not yet checked: full_'s and the worker's
  std::size_t queued_ = 0;             // in full_
  std::array<char*, kChunks> free_{};  // made and not in use
  std::size_t free_count_ = 0;
  bool stopping_ = false;
  bool discard_ = false;  // the conversion is dropped: chunks are not checked
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace tolvane
