// The moves LineCheck hands a MoveSink, gathered in batches and handed on by
// a thread of their own, so that drawing a job adds next to nothing to the
// thread that checks it. The sink sees the same calls in the same order.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/base/move_sink.h"
#include "engine/check/batch_pipe.h"

namespace tolvane {

class MovePipe {
  struct Record;

 public:
  // Records in a batch.
  static constexpr std::size_t kBatch = kPipeBatch;

  // Without `sink`, takes nothing and starts no thread.
  explicit MovePipe(MoveSink* sink)
      : sink_(sink), pipe_([this](const Record* records, std::size_t count) {
          Follow(records, count);
        }) {}
  // Where a pipe of a part of a job followed ahead of its turn keeps what it
  // is given, in order, for HandOverTo; kept from one such pipe to the next.
  class Kept {
    friend MovePipe;
    std::vector<Record> records_;
  };
  explicit MovePipe(Kept& kept) : MovePipe(nullptr) {
    kept_ = &kept;
    kept.records_.clear();
  }
  // Hands on what is left; what the sink throws then is dropped.
  ~MovePipe();
  MovePipe(const MovePipe&) = delete;
  MovePipe& operator=(const MovePipe&) = delete;

  // As MoveSink's.
  void OnMove(const CheckMove& move) { Push({move, false, Mismatch::kFalseBurn, 0.0}); }
  void OnMismatch(std::size_t input_line, Mismatch kind, double mm) {
    CheckMove line;
    line.input_line = input_line;
    Push({line, true, kind, mm});
  }
  // Pushes what a pipe made with Kept holds to `to`, its input lines
  // `line_base` later, and empties it.
  void HandOverTo(MovePipe& to, std::size_t line_base);

  // Waits until the sink has every record handed over. Throws what the sink
  // threw (std::bad_alloc); after that it is given nothing more.
  // NOTE: const, as the reports that ask are: what it changes is only how
  // far the records have been handed on, not what they say.
  void Settle() const {
    if (sink_) pipe_.Settle();
  }

 private:
  struct Record {
    CheckMove move;  // a mismatch: its line in input_line
    bool mismatch;
    Mismatch kind;
    double mm;
  };
  void Push(const Record& record) {
    if (kept_) {
      kept_->records_.push_back(record);
    } else {
      pipe_.Push(record);
    }
  }
  void Follow(const Record* records, std::size_t count) const;

  MoveSink* sink_;
  BatchPipe<Record> pipe_;
  Kept* kept_ = nullptr;
};

}  // namespace tolvane
