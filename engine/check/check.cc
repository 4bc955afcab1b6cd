#include "engine/check/check.h"

#include "engine/text/worker.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace tolvane {
namespace {

// The smallest chunk: room for a few lines of a toolpath.
constexpr std::size_t kMinChunkBytes = 64;
// A chunk has room for a reading per kReadRecordBytes of its bytes, about one
// per toolpath line (a reading takes twice that); lines past the last reading
// are read by the checker.
constexpr std::size_t kReadRecordBytes = 24;

// The longest line OnUnchangedLine copies itself.
constexpr std::size_t kCopiedLine = 64;

// Copies `size` (1..kCopiedLine) bytes from `from` to `to`, reading nothing
// past `from + size`.
// NOTE: a toolpath line is a few dozen bytes; copied in overlapping pieces of
// fixed size, it costs a handful of moves where memcpy costs a call.
inline void CopyLine(char* to, const char* from, std::size_t size) {
  const auto piece = [&](std::size_t at, auto bytes) {
    std::memcpy(&bytes, from + at, sizeof bytes);
    std::memcpy(to + at, &bytes, sizeof bytes);
  };
  struct Sixteen {
    uint64_t half[2];
  };
  if (size >= 16) {
    if (size > 32) {
      piece(16, Sixteen{});
      piece(size - 32, Sixteen{});
    }
    piece(0, Sixteen{});
    piece(size - 16, Sixteen{});
  } else if (size >= 8) {
    piece(0, uint64_t{});
    piece(size - 8, uint64_t{});
  } else if (size >= 4) {
    piece(0, uint32_t{});
    piece(size - 4, uint32_t{});
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

// The line `written` holds when it is one whole line ending in CR LF, without
// its end; empty otherwise.
std::string_view WholeLine(std::string_view written) {
  const std::size_t size = written.size();
  if (size < 3 || written[size - 2] != '\r' || written[size - 1] != '\n') return {};
  const std::string_view line = written.substr(0, size - 2);
  if (std::memchr(line.data(), '\r', line.size()) || std::memchr(line.data(), '\n', line.size()))
    return {};
  return line;
}

}  // namespace

OutputCheck::OutputCheck(const ConversionSettings& settings, std::size_t chunk_bytes,
                         MoveSink* moves, std::size_t workers)
    : settings_(settings),
      moves_on_(moves != nullptr),
      workers_wanted_(std::min(workers, kWorkers)),
      check_(settings, moves),
      chunk_bytes_(std::max(chunk_bytes, kMinChunkBytes)),
      read_capacity_(chunk_bytes_ / kReadRecordBytes),
      readings_bytes_(chunk_bytes_ / 2 * 3) {
  readers_.reserve(kWorkers);
}

OutputCheck::~OutputCheck() {
  if (!threaded_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    discard_ = true;
  }
  StopWorkers();
}

// NOTE: nearly every line of a job comes here, so its record is written with
// no call but the copy; the padding ReadPaddedPlainBlock reads lies within
// the kPlainPadding bytes stage_ and each chunk have past their ends.
void OutputCheck::OnUnchangedLine(std::string_view input) {
  const std::size_t size = input.size();
  if (size - 1 < kCopiedLine && static_cast<std::size_t>(end_ - at_) >= size + 2) {
    char* const p = at_;
    p[0] = static_cast<char>(size);
    CopyLine(p + 1, input.data(), size);
    std::memset(p + 1 + size, 0, kPlainPadding);
    at_ = p + size + 2;
    return;
  }
  Append(kLongUnchanged, input, {});
}

void OutputCheck::OnUnchangedLines(std::string_view text) {
  while (!text.empty()) {
    // As many whole lines as the chunk has room for, if one fits.
    char* p = Room(kLongHeader + text.find('\n') + 1);
    if (p == nullptr) {
      // A line longer than a chunk.
      const std::size_t end = text.find('\r');
      OnUnchangedLine(text.substr(0, end));
      text.remove_prefix(std::min(end, text.size() - 2) + 2);
      continue;
    }
    std::size_t take = std::min(text.size(), chunk_bytes_ - filled_ - kLongHeader);
    if (take < text.size()) take = text.rfind('\n', take - 1) + 1;
    *p++ = static_cast<char>(kLines);
    const uint32_t sizes[2] = {static_cast<uint32_t>(take), 0};
    std::memcpy(p, sizes, sizeof sizes);
    p += sizeof sizes;
    std::memcpy(p, text.data(), take);
    p += take;
    std::memset(p, 0, kPlainPadding);
    Filled(p);
    text.remove_prefix(take);
  }
}

void OutputCheck::OnLine(std::string_view input, std::string_view written) {
  Append(kLine, input, written);
}

void OutputCheck::OnPartialOutput(std::string_view written) { Append(kPart, {}, written); }

std::vector<std::string> OutputCheck::Report(Wording wording) {
  HandOver(/*start_workers=*/false);
  Drain();
  StopWorkers();
  return check_.Report(wording);
}

void OutputCheck::Unstage() {
  if (filling_ == kNone) return;
  const auto staged = static_cast<std::size_t>(at_ - stage_);
  // With the padding after the last record.
  if (staged > 0) {
    Mark(filled_);
    std::memcpy(chunks_[filling_].bytes.get() + filled_, stage_, staged + kPlainPadding);
  }
  filled_ += staged;
  at_ = stage_;
  end_ = stage_ + std::min(kStageBytes, chunk_bytes_ - filled_);
}

char* OutputCheck::Room(std::size_t need) {
  Unstage();
  if (filling_ == kNone || chunk_bytes_ - filled_ < need) {
    HandOver(/*start_workers=*/true);
    if (need > chunk_bytes_) return nullptr;
    NextChunk();
  }
  Mark(filled_);
  return chunks_[filling_].bytes.get() + filled_;
}

void OutputCheck::Filled(char* end) {
  filled_ = static_cast<std::size_t>(end - chunks_[filling_].bytes.get());
  at_ = stage_;
  end_ = stage_ + std::min(kStageBytes, chunk_bytes_ - filled_);
}

void OutputCheck::Append(RecordKind kind, std::string_view input, std::string_view written) {
  const bool unchanged = kind == kLongUnchanged;
  const bool short_line = unchanged && input.size() < kLongRecord;
  const std::size_t need =
      short_line ? input.size() + 2 : kLongHeader + input.size() + written.size() + unchanged;
  char* p = Room(need);
  if (p == nullptr) {
    // NOTE: only a line of many kilobytes comes here; holding it would
    // hold memory of its size for every chunk.
    Drain();
    if (unchanged) {
      check_.OnUnchangedLine(input);
    } else if (kind == kPart) {
      check_.OnPartialOutput(written);
    } else {
      check_.OnLine(input, written);
    }
    return;
  }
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
    std::memset(p, 0, kPlainPadding);
  }
  Filled(p);
}

void OutputCheck::HandOver(bool start_workers) {
  Unstage();
  if (filling_ == kNone) return;
  const uint8_t index = filling_;
  Chunk& chunk = chunks_[index];
  chunk.size = filled_;
  chunk.lines_read = 0;
  filling_ = kNone;
  filled_ = 0;
  at_ = end_ = nullptr;
  if (!threaded_ && start_workers && chunk.size > 0) threaded_ = StartWorkers();
  if (threaded_ && chunk.size > 0) {
    // The chunk is warmed up over the last records before it, and keeps its
    // own for the next.
    chunk.warm.swap(warm_);
    chunk.warm_size = warm_size_;
    KeepWarm(chunk);
  }
  if (!threaded_ || chunk.size == 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_.Push(index);
    }
    CheckChunk(chunk);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chunk.ready = false;
    chunk.summarized = false;
    chunk.seq = handed_++;
    to_read_.Push(index);
    to_check_.Push(index);
    ++pending_;
  }
  to_read_ready_.notify_one();
}

void OutputCheck::NextChunk() {
  uint8_t index = kNone;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    checked_.wait(lock, [&] { return !free_.empty() || made_ < kChunks || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    if (!free_.empty()) index = free_.Pop();
  }
  if (index == kNone) {
    Chunk& chunk = chunks_[made_];
    chunk.bytes = std::make_unique<char[]>(chunk_bytes_ + kPlainPadding);
    chunk.read = std::make_unique<ReadLine[]>(read_capacity_);
    chunk.readings = std::make_unique<char[]>(readings_bytes_);
    chunk.warm = std::make_unique<char[]>(kWarmBytes + kLongHeader + kPlainPadding);
    // NOTE: room for more moves than a chunk of toolpath lines makes, so that
    // the buffer is not moved as it grows.
    chunk.kept.Reserve(chunk_bytes_ / 4);
    index = static_cast<uint8_t>(made_++);
  }
  filling_ = index;
  filled_ = 0;
  marked_ = 0;
  at_ = stage_;
  end_ = stage_ + std::min(kStageBytes, chunk_bytes_);
}

void OutputCheck::Drain() {
  if (!threaded_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  checked_.wait(lock, [&] { return pending_ == 0; });
  if (failure_) std::rethrow_exception(failure_);
}

void OutputCheck::ReadAhead(Chunk& chunk, std::size_t capacity, std::size_t readings_bytes,
                            bool plain_too) {
  const char* p = chunk.bytes.get();
  const char* const end = p + chunk.size;
  std::size_t n = 0;
  // NOTE: the readings are those of the first lines OnLine takes, in order:
  // once one finds no room, none after it is packed either.
  LineReadingScratch scratch;
  char* reading = chunk.readings.get();
  char* const readings_end = reading + readings_bytes;
  std::size_t readings = 0;
  const auto read_for_line = [&](std::string_view input, std::string_view output) {
    if (readings_end - reading < static_cast<std::ptrdiff_t>(kMaxPackedReading)) return;
    reading = PackLineReading(input, output, scratch, reading);
    ++readings;
  };
  while (p < end && n < capacity) {
    const auto kind = static_cast<unsigned char>(*p);
    if (kind < kLongRecord) {
      ReadLine& line = chunk.read[n++];
      const std::string_view text(p + 1, kind);
      line.plain = ReadPaddedPlainBlock(text, line.block);
      if (!line.plain || plain_too) read_for_line(text, text);
      p += kind + 2;
      continue;
    }
    uint32_t sizes[2];
    std::memcpy(sizes, p + 1, sizeof sizes);
    const char* const text = p + kLongHeader;
    p = text + sizes[0] + (kind == kLongUnchanged ? 1 : sizes[1]);
    if (kind == kLine) {
      const std::string_view written(text + sizes[0], sizes[1]);
      read_for_line(std::string_view(text, sizes[0]), WholeLine(written));
      continue;
    }
    if (kind != kLines) continue;
    for (const char* line = text; line < p && n < capacity;) {
      const auto* end = static_cast<const char*>(std::memchr(line, '\r', p - line));
      ReadLine& read = chunk.read[n++];
      const std::string_view view(line, end - line);
      read.plain = ReadPaddedPlainBlock(view, read.block);
      if (!read.plain || plain_too) read_for_line(view, view);
      // NOTE: the lines of a run come from quiet runs, each under 64 bytes;
      // a longer one is found again by the checker.
      read.size = static_cast<uint8_t>(std::min<std::ptrdiff_t>(end - line, kLongRecord));
      line = end + 2;
    }
  }
  chunk.lines_read = n;
  chunk.readings_made = readings;
  chunk.plain_read = plain_too;
}

void OutputCheck::CheckChunk(const Chunk& chunk) {
  CheckRecords(check_, scratch_,
               {chunk.bytes.get(), chunk.size, chunk.read.get(), chunk.lines_read,
                chunk.readings.get(), chunk.readings_made, chunk.plain_read},
               &read_plain_);
}

void OutputCheck::CheckRecords(LineCheck& check, LineReadingScratch& scratch,
                               const Records& records, std::atomic<bool>* read_plain) {
  const char* p = records.bytes;
  const char* const end = p + records.size;
  const ReadLine* read = records.read;
  const ReadLine* const read_end = read + records.lines_read;
  const char* packed = records.readings;
  std::size_t readings = records.readings_made;
  LineReading reading;
  std::size_t plain = 0, plain_left = 0;
  // Checks the line of a ReadLine, with its reading if it has one.
  const auto take = [&](std::string_view line, const ReadLine& read) {
    const LineReading* r = nullptr;
    if (readings > 0 && (!read.plain || records.plain_read)) {
      --readings;
      packed = UnpackLineReading(packed, line, scratch, reading);
      r = &reading;
    }
    if (!read.plain) {
      check.OnReadUnchangedLine(line, nullptr, r);
      return;
    }
    ++plain;
    plain_left += !check.OnReadUnchangedLine(line, &read.block, r);
  };
  while (p < end) {
    const auto kind = static_cast<unsigned char>(*p);
    if (kind < kLongRecord) {
      const std::string_view line(p + 1, kind);
      if (read < read_end) {
        take(line, *read++);
      } else {
        check.OnPaddedUnchangedLine(line);
      }
      p += kind + 2;
      continue;
    }
    uint32_t sizes[2];
    std::memcpy(sizes, p + 1, sizeof sizes);
    const char* const text = p + kLongHeader;
    if (kind == kLines) {
      p = text + sizes[0];
      for (const char* line = text; line < p;) {
        const char* end = read < read_end && read->size < kLongRecord ? line + read->size : nullptr;
        if (end == nullptr) end = static_cast<const char*>(std::memchr(line, '\r', p - line));
        const std::string_view view(line, end - line);
        if (read < read_end) {
          take(view, *read++);
        } else {
          check.OnPaddedUnchangedLine(view);
        }
        line = end + 2;
      }
    } else if (kind == kLongUnchanged) {
      check.OnPaddedUnchangedLine(std::string_view(text, sizes[0]));
      p = text + sizes[0] + 1;
    } else if (kind == kPart) {
      check.OnPartialOutput(std::string_view(text + sizes[0], sizes[1]));
      p = text + sizes[0] + sizes[1];
    } else {
      const std::string_view input(text, sizes[0]), written(text + sizes[0], sizes[1]);
      if (readings > 0) {
        --readings;
        // NOTE: WholeLine's scan is the reader's; here the line without its
        // end is enough.
        const std::string_view line =
            written.substr(0, written.size() - std::min<std::size_t>(written.size(), 2));
        packed = UnpackLineReading(packed, line, scratch, reading);
        check.OnReadLine(input, written, reading);
      } else {
        check.OnLine(input, written);
      }
      p = text + sizes[0] + sizes[1];
    }
  }
  if (read_plain && records.lines_read > 0) {
    read_plain->store(plain_left * kPlainLeft > plain, std::memory_order_relaxed);
  }
}

bool OutputCheck::StartWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return false;
  // NOTE: the conversion's own threads (its own, reading and writing), the
  // checker and the pipes behind it (physics, preview) leave the other cores
  // to the workers.
  const std::size_t workers =
      workers_wanted_ > 0 ? workers_wanted_ : std::clamp<std::size_t>(cores - 3, 1, kWorkers);
  if (!warm_) warm_ = std::make_unique<char[]>(kWarmBytes + kLongHeader + kPlainPadding);
  if (check_.Resumable()) {
    std::lock_guard<std::mutex> lock(mutex_);
    verified_ = check_.State();
    has_verified_ = true;
    verified_seq_ = handed_;
  }
  // NOTE: StartWorker's threads take no signals: the conversion's thread
  // cleans up after a stop signal, as it did before the check had threads.
  // A thread that cannot be had leaves the check to those started, or to this
  // one when no worker started.
  const auto started = [&] {
    if (!readers_.empty()) return true;
    StopWorkers();
    return false;
  };
  try {
    checker_ = StartWorker([this] { Check(); });
    while (readers_.size() < workers) readers_.push_back(StartWorker([this] { Read(); }));
  } catch (const std::system_error&) {
    return started();
  } catch (const std::bad_alloc&) {
    return started();
  }
  return true;
}

void OutputCheck::StopWorkers() {
  // The workers first, so that the checker has every chunk read before it stops.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_readers_ = true;
  }
  to_read_ready_.notify_all();
  for (std::thread& reader : readers_) reader.join();
  readers_.clear();
  if (checker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_checker_ = true;
    }
    to_check_ready_.notify_one();
    checker_.join();
  }
  stop_readers_ = stop_checker_ = false;
  threaded_ = false;
}

void OutputCheck::Read() {
  LineReadingScratch scratch;
  LineState start;
  std::vector<char> summaries;
  // The warm-ups' moves, dropped.
  PhysicsPipe::Kept warm;
  MovePipe::Kept warm_for_sink;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    to_read_ready_.wait(lock, [&] { return stop_readers_ || !to_read_.empty(); });
    if (to_read_.empty()) return;
    const uint8_t index = to_read_.Pop();
    if (!discard_) {
      Chunk& chunk = chunks_[index];
      lock.unlock();
      Summarize(chunk);
      lock.lock();
      chunk.summarized = true;
      const bool predict = has_verified_;
      if (predict) {
        start = verified_;
        // NOTE: the chunks from verified_seq_ on are not yet checked, so
        // none of them is being filled again.
        std::array<std::pair<std::size_t, uint8_t>, kChunks> between;
        std::size_t found = 0;
        // NOTE: all kChunks, as made_ is the conversion's own; a chunk not
        // made yet is never summarized.
        for (std::size_t i = 0; i < kChunks; ++i) {
          const Chunk& c = chunks_[i];
          if (c.summarized && c.seq >= verified_seq_ && c.seq < chunk.seq) {
            between[found++] = {c.seq, static_cast<uint8_t>(i)};
          }
        }
        // In their order (a few, so by insertion).
        for (std::size_t i = 1; i < found; ++i) {
          for (std::size_t j = i; j > 0 && between[j].first < between[j - 1].first; --j) {
            std::swap(between[j], between[j - 1]);
          }
        }
        summaries.clear();
        for (std::size_t i = 0; i < found; ++i) {
          const std::vector<char>& summary = chunks_[between[i].second].summary;
          summaries.insert(summaries.end(), summary.begin(), summary.end());
        }
      }
      lock.unlock();
      // NOTE: a chunk checked ahead is read as it is checked; only one that
      // is not has its words read for the checker.
      chunk.ahead.reset();
      chunk.lines_read = chunk.readings_made = 0;
      if (!predict || !CheckAhead(chunk, start, summaries, warm, warm_for_sink, scratch)) {
        ReadAhead(chunk, read_capacity_, readings_bytes_,
                  read_plain_.load(std::memory_order_relaxed));
      }
      lock.lock();
    }
    chunks_[index].ready = true;
    to_check_ready_.notify_one();
  }
}

void OutputCheck::Check() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // NOTE: the workers may finish chunks out of turn; the next is checked
    // once it is read, and every chunk is read before the workers stop.
    to_check_ready_.wait(lock, [&] {
      return (!to_check_.empty() && chunks_[to_check_.Front()].ready) ||
             (stop_checker_ && to_check_.empty());
    });
    if (to_check_.empty()) return;
    const uint8_t index = to_check_.Pop();
    const bool skip = discard_ || failure_;
    lock.unlock();
    Chunk& chunk = chunks_[index];
    std::exception_ptr failure;
    const bool ahead = chunk.ahead != nullptr;
    bool accepted = false, verified = false;
    LineState state;
    if (!skip) {
      try {
        // NOTE: what the worker found holds only when the chunk really
        // starts from the state it predicted; else the chunk is checked again.
        accepted = ahead && chunk.ahead->Resumable() && check_.Resumable() &&
                   chunk.predicted == check_.State();
        if (accepted) {
          check_.Absorb(*chunk.ahead);
        } else {
          CheckChunk(chunk);
        }
        verified = check_.Resumable();
        if (verified) state = check_.State();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    chunk.ahead.reset();
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    // NOTE: while check_ is in no state a chunk can be checked ahead from,
    // the workers read the chunks for it instead.
    if (verified) verified_ = std::move(state);
    has_verified_ = verified;
    verified_seq_ = chunk.seq + 1;
    ++speculation_.chunks;
    speculation_.ahead += ahead;
    speculation_.accepted += accepted;
    free_.Push(index);
    --pending_;
    checked_.notify_one();
  }
}

}  // namespace tolvane
