// The check of every output, run behind the conversion: the lines the
// conversion hands over are gathered in chunks, checked ahead of their turn
// on as many threads as the cores allow, and taken in order by another while
// the conversion reads on.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/base/line_observer.h"
#include "engine/base/move_sink.h"
#include "engine/base/settings.h"
#include "engine/base/wording.h"
#include "engine/check/line_check.h"
#include "engine/gcode/plain_block.h"

namespace tolvane {

// Watches one conversion as LineCheck does and reports the same, line for
// line. Once the job fills a chunk, worker threads take the chunks, each a
// chunk at a time, and check it with a LineCheck of their own
// started from a predicted state: the newest state the job's own LineCheck
// was in between two chunks, carried over the last lines of the chunk before
// (the chunk's `warm` records), whose findings are dropped. A checker thread
// takes the chunks in order: when the state a chunk really starts from is
// the predicted one, the job's LineCheck adds what the worker found
// (LineCheck::Absorb); otherwise it checks the chunk itself, from the lines'
// words a worker read for it (LineReading) when it could predict nothing.
// On a machine with a single core, or when no thread can be started, chunks
// are checked on the conversion's thread.
// Holds at most kChunks chunks, so its memory does not grow with the file.
class OutputCheck : public LineObserver {
 public:
  static constexpr std::size_t kListedRejections = LineCheck::kListedRejections;
  // NOTE: small, as a chunk checked ahead holds its moves for the physics
  // until its turn, and as each is started from the last lines before it.
  static constexpr std::size_t kChunkBytes = 32 * 1024;
  static constexpr std::size_t kChunks = 8;
  // Worker threads at most: chunks are checked ahead in any order, and taken
  // in theirs; one being filled, one being taken and one waiting for its
  // turn leave the rest to them.
  static constexpr std::size_t kWorkers = kChunks - 3;
  // Bytes of the records before a chunk a worker warms its state up with.
  static constexpr std::size_t kWarmBytes = 4 * 1024;

  // `chunk_bytes` sizes the chunks (tests make them small, so that a short
  // job is handed over many times); the report does not depend on it, nor on
  // `workers`, the worker threads (0: as many as the cores leave room for).
  // With `moves`, LineCheck's moves go there, on the thread that checks.
  explicit OutputCheck(const ConversionSettings& settings, std::size_t chunk_bytes = kChunkBytes,
                       MoveSink* moves = nullptr, std::size_t workers = 0);
  ~OutputCheck() override;
  OutputCheck(const OutputCheck&) = delete;
  OutputCheck& operator=(const OutputCheck&) = delete;

  void OnLine(std::string_view input, std::string_view written) override;
  void OnUnchangedLine(std::string_view input) override;
  // Copies the run into chunks in as few pieces as they hold.
  void OnUnchangedLines(std::string_view text) override;
  // Before the first line only.
  void OnStockTop(const StockTop& top) override { check_.OnStockTop(top); }
  bool TakesParts() const override { return true; }
  void OnPartialOutput(std::string_view written) override;

  // Waits until every line handed over is checked, then gives LineCheck's
  // "Check: " lines. Lines may follow; they are checked on the next Report.
  // Throws what checking a line threw (std::bad_alloc).
  std::vector<std::string> Report(Wording wording = Wording::kCommandLine);
  // LineCheck's "Job: " line, as of the last Report.
  std::string JobLine() const { return check_.JobLine(); }

  // How the chunks were checked, as of the last Report: for tests and
  // measurements.
  struct Speculation {
    std::size_t chunks = 0;    // taken in turn on the checker thread
    std::size_t ahead = 0;     // of them, checked ahead of their turn by a worker
    std::size_t accepted = 0;  // of those, started from the state they really start from
  };
  Speculation speculation() const { return speculation_; }

 private:
  // What a record in a chunk holds: an unchanged line of up to kLongRecord - 1
  // bytes is one byte of its length, the line and a 0 (with kPlainPadding
  // bytes readable from there); the rest start with one of these, and two
  // sizes: kLines unchanged lines each followed by CR LF (and the padding),
  // kLongUnchanged a line and a 0 (and the padding), kLine an input line and
  // what was written for it.
  // kPart, part of the output of the next kLine (OnPartialOutput), has only
  // its written bytes.
  enum RecordKind : unsigned char {
    kPart = 0xfc,
    kLines,
    kLongUnchanged,
    kLine,
    kLongRecord = kPart
  };
  // A long record's kind and the sizes of its two texts.
  static constexpr std::size_t kLongHeader = 1 + 2 * sizeof(uint32_t);
  // A short unchanged line as a reader thread read it.
  struct ReadLine {
    PlainBlock block;
    bool plain = false;
    uint8_t size = 0;  // of a line in a run of lines (shorter than kLongRecord)
  };
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::unique_ptr<ReadLine[]> read;  // the first short records, as read
    std::size_t size = 0;              // bytes of records
    std::size_t lines_read = 0;        // how many of `read` a reader filled
    // What a reader read of the lines LineCheck takes through OnLine (the
    // records of kLine, the lines of `read` that are not plain), packed in
    // their order (see LineReading): the first `readings_made` of them.
    std::unique_ptr<char[]> readings;
    std::size_t readings_made = 0;
    bool plain_read = false;           // the plain lines of `read` have readings too
    bool ready = false;                // read, and to be checked in its turn
    // The last records of the chunk before (kWarmBytes or so), whole lines.
    std::unique_ptr<char[]> warm;
    std::size_t warm_size = 0;
    // A worker's check of the chunk, from `predicted`; null when it made none.
    std::unique_ptr<LineCheck> ahead;
    PhysicsPipe::Kept kept;         // its moves
    MovePipe::Kept kept_for_sink;  // and those for the sink, with one
    LineState predicted;
    std::size_t seq = 0;  // chunks handed over before it
    // The last line (record) of the chunk holding each letter, in their order,
    // for the warm-up of the chunks after it (see Summarize); once
    // `summarized`, it is not changed until the chunk is checked.
    std::vector<char> summary;
    bool summarized = false;
  };
  // Records, and what a reader read of them (see Chunk).
  struct Records {
    const char* bytes = nullptr;
    std::size_t size = 0;
    const ReadLine* read = nullptr;
    std::size_t lines_read = 0;
    const char* readings = nullptr;
    std::size_t readings_made = 0;
    bool plain_read = false;
  };
  // Chunks in order of their numbers, at most kChunks.
  class Queue {
   public:
    bool empty() const { return count_ == 0; }
    void Push(uint8_t chunk) { items_[(head_ + count_++) % kChunks] = chunk; }
    uint8_t Front() const { return items_[head_]; }
    uint8_t Pop() {
      const uint8_t chunk = items_[head_];
      head_ = (head_ + 1) % kChunks;
      --count_;
      return chunk;
    }

   private:
    std::array<uint8_t, kChunks> items_{};
    std::size_t head_ = 0, count_ = 0;
  };

  // Copies the records in stage_ to the chunk being filled, and makes room
  // for more: up to kStageBytes, as far as the chunk has room.
  void Unstage();
  // Where a record of `need` bytes goes in the chunk being filled, after what
  // stage_ held, handing the chunk over first when it has no room for it;
  // null, with every chunk handed over, for a record larger than a chunk.
  char* Room(std::size_t need);
  // Adds what ends at `end` in the chunk being filled.
  void Filled(char* end);
  // Adds a record of `kind` (kLongUnchanged for any unchanged line) to the
  // chunk being filled, handing it over first when it is full; a record no
  // chunk holds is checked here, after all before it.
  // NOTE: kept out of OnUnchangedLine, whose common case it would slow.
  [[gnu::noinline]] void Append(RecordKind kind, std::string_view input, std::string_view written);
  // Gives the chunk being filled, if any, to the workers, or checks it here
  // when there are none; with `start_workers`, the first such chunk starts them.
  void HandOver(bool start_workers);
  // Makes a free chunk the one being filled, waiting for the checker to free
  // one when all kChunks are in use.
  void NextChunk();
  // Waits until every chunk handed over is checked; throws what checking threw.
  void Drain();
  // Reads the short records of `chunk` that ReadLine has room for, and the
  // words of the lines among them that LineCheck takes through OnLine: the
  // kLine records and the lines that are not plain, and with `plain_too`
  // the plain lines as well.
  static void ReadAhead(Chunk& chunk, std::size_t capacity, std::size_t readings_bytes,
                        bool plain_too);
  // Has `check` take `records`, in order; with `read_plain`, sets it for
  // the chunks to come.
  static void CheckRecords(LineCheck& check, LineReadingScratch& scratch, const Records& records,
                           std::atomic<bool>* read_plain);
  // Has check_ take the records of `chunk`, in order.
  void CheckChunk(const Chunk& chunk);
  // Notes that a record starts at `at` in the chunk being filled.
  void Mark(std::size_t at) {
    if (marked_ > 0 && at < marks_[(marked_ - 1) % kMarks] + kWarmBytes / (kMarks - 1)) return;
    marks_[marked_++ % kMarks] = at;
  }
  // Copies the last records of `chunk` (about kWarmBytes, as whole lines)
  // to warm_.
  void KeepWarm(const Chunk& chunk);
  // Fills the `summary` of `chunk`.
  static void Summarize(Chunk& chunk);
  // Checks `chunk` ahead of its turn from `start` warmed up over the
  // summaries of the chunks between (`summaries`) and its `warm` records;
  // false, with no check kept, when no state could be predicted.
  // The warm-up's moves go to `warm` (`warm_for_sink`), and are dropped.
  bool CheckAhead(Chunk& chunk, const LineState& start, const std::vector<char>& summaries,
                  PhysicsPipe::Kept& warm, MovePipe::Kept& warm_for_sink,
                  LineReadingScratch& scratch) const;
  // False when no threads can be had; the chunks are then checked here.
  bool StartWorkers();
  void StopWorkers();
  void Read();   // a worker thread
  void Check();  // the checker thread

  const ConversionSettings settings_;
  const bool moves_on_;  // a sink takes the moves
  const std::size_t workers_wanted_;
  LineCheck check_;
  LineReadingScratch scratch_;  // the checker's, for the readings it unpacks
  const std::size_t chunk_bytes_;
  const std::size_t read_capacity_;  // ReadLines per chunk
  // Bytes of packed readings per chunk: a reading takes a little more than
  // its record.
  const std::size_t readings_bytes_;
  std::array<Chunk, kChunks> chunks_;
  std::size_t made_ = 0;  // chunks with their memory
  // The chunk being filled (kNone until the first line and after Report).
  static constexpr uint8_t kNone = 0xff;
  uint8_t filling_ = kNone;
  std::size_t filled_ = 0;  // bytes of records in it
  // NOTE: the common lines are written to stage_, which stays in this core's
  // cache, and copied to the chunk a few kilobytes at a time: writing each
  // line into memory another thread read last costs more than the copy.
  static constexpr std::size_t kStageBytes = 4096;
  char stage_[kStageBytes + kPlainPadding] = {};
  char* at_ = nullptr;   // where the next record goes in stage_
  char* end_ = nullptr;  // where a record in stage_ must end
  // Where some of the records of the chunk being filled start, the last
  // kMarks of them, each at least kWarmBytes / (kMarks - 1) after the one before.
  static constexpr std::size_t kMarks = 8;
  std::array<std::size_t, kMarks> marks_{};
  std::size_t marked_ = 0;
  // The last records of the chunk handed over last: the next one's `warm`.
  std::unique_ptr<char[]> warm_;
  std::size_t warm_size_ = 0;
  bool threaded_ = false;
  // NOTE: LineCheck's shortcut leaves plain lines to OnLine in some states
  // (a feed move above the surface while the laser burns, say), for many
  // lines on end; while it leaves more than one in kPlainLeft of them, the
  // readers read the plain lines too. Set by the checker after each chunk.
  static constexpr std::size_t kPlainLeft = 16;
  std::atomic<bool> read_plain_{false};

  // Shared with the threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable to_read_ready_, to_check_ready_, checked_;
  Queue to_read_;   // handed over, not yet taken by a reader
  Queue to_check_;  // handed over, in order, not yet checked
  Queue free_;
  std::size_t pending_ = 0;  // handed over and not yet checked
  bool stop_readers_ = false, stop_checker_ = false;
  bool discard_ = false;  // the conversion is dropped: chunks are not checked
  std::exception_ptr failure_;
  // check_'s state between two chunks, the newest it was Resumable in: the
  // state the chunk numbered `verified_seq_` starts from.
  LineState verified_;
  bool has_verified_ = false;
  std::size_t verified_seq_ = 0;
  std::size_t handed_ = 0;  // chunks handed over to the workers
  Speculation speculation_;
  std::vector<std::thread> readers_;
  std::thread checker_;
};

}  // namespace tolvane
