#include "engine/safe/parsed_lines.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/text/worker.h"

namespace tolvane {
namespace {

// A line's read: its count of words in the low bits, then these.
enum : uint8_t { kDollar = 64, kPercent = 128, kCount = 63, kUnread = kCount };
static_assert(ParsedLines::kMaxWords < kCount);
constexpr uint8_t kHasValue = 128;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// How many bytes at the start of `ahead` are whole lines, each with all of
// its line end (a run of CR and LF followed by a byte of the next line),
// looking no further than `most` bytes: 0 when there is no such line.
std::size_t WholeLines(std::string_view ahead, std::size_t most) {
  for (std::size_t i = std::min(most, ahead.size() - 1); i-- > 0;) {
    if (IsLineEnd(ahead[i]) && !IsLineEnd(ahead[i + 1])) return i + 1;
  }
  return 0;
}

// Asks for the memory of `items[at]`, or of their end when `at` is past it.
template <typename T>
void PrefetchAt(const std::vector<T>& items, std::size_t at) {
  __builtin_prefetch(items.data() + std::min(at, items.size()));
}

}  // namespace

ParsedLines::ParsedLines(LineReader& reader, unsigned readers, std::size_t chunkBytes)
    : reader_(reader), chunk_bytes_(std::max<std::size_t>(chunkBytes, 1)) {
  threads_.reserve(readers);
  try {
    for (unsigned i = 0; i < readers; ++i) threads_.push_back(StartWorker([this] { Work(); }));
  } catch (const std::system_error&) {
    // No more threads to be had: the words are read by those started, or
    // here.
  }
  // NOTE: two chunks more than readers, so that one is being run and one
  // filled while every reader has one. The readers look at the chunks only
  // once one is queued, under the lock.
  chunks_.resize(threads_.empty() ? 1 : threads_.size() + 2);
}

ParsedLines::~ParsedLines() { Stop(); }

unsigned ParsedLines::ReadersForCores(unsigned cores) {
  // NOTE: reading the words is about a third of the conversion's work per
  // line: one reader keeps up, a second covers a loaded machine.
  if (cores <= 1) return 0;
  return cores <= 3 ? 1 : 2;
}

void ParsedLines::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

// Reads lines into `chunk` until it holds chunk_bytes_ of text or the
// input ends: every read of the input is made here, on the caller's thread.
// NOTE: whole lines are taken from the reader's block in runs, split into
// lines by the reader threads; the rest (a line that crosses a block, the
// last line) line by line, as LineReader::ReadLine gives them.
void ParsedLines::Fill(Chunk& chunk) {
  chunk.text.clear();
  chunk.pieces.clear();
  chunk.last = LineReader::Status::kLine;
  while (chunk.text.size() < chunk_bytes_) {
    const std::string_view ahead = reader_.Ahead();
    const std::size_t room = std::min(chunk_bytes_ - chunk.text.size(), LineReader::kMaxLineLength);
    if (const std::size_t run = ahead.empty() ? 0 : WholeLines(ahead, room); run > 0) {
      chunk.pieces.push_back(
          {static_cast<uint32_t>(chunk.text.size()), static_cast<uint32_t>(run), true});
      chunk.text.append(ahead.substr(0, run));
      // NOTE: the lines are counted where they are handed out, not here.
      reader_.Skip(run, 0);
      continue;
    }
    std::string_view line;
    const LineReader::Status status = reader_.ReadLine(line);
    Piece piece;
    piece.begin = static_cast<uint32_t>(chunk.text.size());
    if (status == LineReader::Status::kLine || status == LineReader::Status::kLastLine) {
      piece.size = static_cast<uint32_t>(line.size());
      chunk.text.append(line);
    }
    chunk.pieces.push_back(piece);
    if (status != LineReader::Status::kLine) {
      chunk.last = status;
      input_done_ = true;
      return;
    }
  }
}

// The lines of `chunk`'s pieces.
void ParsedLines::Split(Chunk& chunk) {
  chunk.lines.clear();
  const char* const text = chunk.text.data();
  for (const Piece& piece : chunk.pieces) {
    if (!piece.lines) {
      chunk.lines.push_back({piece.begin, piece.size});
      continue;
    }
    const char* p = text + piece.begin;
    const char* const end = p + piece.size;
    while (p < end) {
      const char* eol = p;
      while (!IsLineEnd(*eol)) ++eol;
      chunk.lines.push_back({static_cast<uint32_t>(p - text), static_cast<uint32_t>(eol - p)});
      p = eol;
      while (p < end && IsLineEnd(*p)) ++p;
    }
  }
}

// ParseBlock of each line of `chunk`, its words kept beside it.
void ParsedLines::Read(Chunk& chunk, Block& scratch) {
  Split(chunk);
  chunk.reads.resize(chunk.lines.size());
  chunk.letters.clear();
  chunk.values.clear();
  uint8_t* read = chunk.reads.data();
  for (const LineSpan& span : chunk.lines) {
    ParseBlock(std::string_view(chunk.text.data() + span.begin, span.size), scratch);
    // NOTE: an O word's keyword, a word that cannot be read and parameters
    // or expressions to evaluate are rare and of any length: such lines are
    // read again where they are run.
    if (!scratch.o_keyword.empty() || !scratch.bad.empty() || scratch.evaluate ||
        scratch.words.size() > kMaxWords) {
      *read++ = kUnread;
      continue;
    }
    *read++ = static_cast<uint8_t>(scratch.words.size() | (scratch.dollar ? kDollar : 0) |
                                   (scratch.percent ? kPercent : 0));
    for (const Word& word : scratch.words) {
      chunk.letters.push_back(static_cast<uint8_t>(word.letter | (word.has_value ? kHasValue : 0)));
      chunk.values.push_back(word.value);
    }
  }
}

void ParsedLines::Work() {
  Block scratch;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_changed_.wait(lock, [&] { return queued_ > 0 || stopping_; });
    if (stopping_) return;
    Chunk& chunk = chunks_[next_to_read_];
    next_to_read_ = (next_to_read_ + 1) % chunks_.size();
    --queued_;
    lock.unlock();
    try {
      Read(chunk, scratch);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      chunk.state = State::kReady;
      ready_changed_.notify_all();
      return;
    }
    lock.lock();
    chunk.state = State::kReady;
    ready_changed_.notify_all();
  }
}

// Fills every free chunk, then makes the oldest the current one once its
// words are read.
bool ParsedLines::TakeNextChunk() {
  const std::size_t count = chunks_.size();
  while (!input_done_ && in_flight_ < count) {
    Chunk& chunk = chunks_[(oldest_ + in_flight_) % count];
    Fill(chunk);
    ++in_flight_;
    if (threads_.empty()) {
      Read(chunk, block_);
      chunk.state = State::kReady;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunk.state = State::kQueued;
      ++queued_;
    }
    queued_changed_.notify_one();
  }
  if (in_flight_ == 0) return false;
  Chunk& chunk = chunks_[oldest_];
  if (!threads_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_changed_.wait(lock, [&] { return chunk.state == State::kReady || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  current_ = &chunk;
  line_ = 0;
  word_ = 0;
  return true;
}

LineReader::Status ParsedLines::Next(std::string_view& line, const Block*& block) {
  if (current_ == nullptr || line_ == current_->lines.size()) {
    if (current_ != nullptr) {
      current_->state = State::kFree;
      current_ = nullptr;
      oldest_ = (oldest_ + 1) % chunks_.size();
      --in_flight_;
    }
    if (!TakeNextChunk()) {
      line = {};
      block = nullptr;
      return LineReader::Status::kLastLine;
    }
  }
  const Chunk& chunk = *current_;
  const LineSpan& span = chunk.lines[line_];
  const uint8_t read = chunk.reads[line_++];
  line = std::string_view(chunk.text.data() + span.begin, span.size);
  block = nullptr;
  // NOTE: what a reader wrote comes from another core's cache, slowly unless
  // asked for ahead; the streams are read in order, so some lines on.
  PrefetchAt(chunk.values, word_ + 48);
  PrefetchAt(chunk.letters, word_ + 128);
  PrefetchAt(chunk.reads, line_ + 128);
  PrefetchAt(chunk.lines, line_ + 32);
  if (read != kUnread) {
    const std::size_t count = read & kCount;
    if (block_.words.size() != count) block_.words.resize(count);
    const uint8_t* letter = chunk.letters.data() + word_;
    const double* value = chunk.values.data() + word_;
    for (Word& word : block_.words) {
      word.letter = static_cast<char>(*letter & ~kHasValue);
      word.has_value = (*letter++ & kHasValue) != 0;
      word.value = *value++;
    }
    word_ += count;
    block_.o_keyword.clear();
    block_.bad.clear();
    block_.evaluate = false;
    block_.dollar = (read & kDollar) != 0;
    block_.percent = (read & kPercent) != 0;
    block = &block_;
  }
  return line_ == chunk.lines.size() ? chunk.last : LineReader::Status::kLine;
}

}  // namespace tolvane
