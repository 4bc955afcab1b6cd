#include "engine/safe/parsed_lines.h"

#include <algorithm>
#include <cstring>

#include "engine/text/worker.h"

namespace tolvane {
namespace {

enum : uint8_t { kDollar = 1, kPercent = 2 };
// A line with more words than this is read by the conversion itself.
constexpr std::size_t kMaxWords = 32;
constexpr std::size_t kWordBytes = 2 + sizeof(double);

}  // namespace

ParsedLines::ParsedLines(LineReader& reader, unsigned readers, std::size_t chunkBytes)
    : reader_(reader), chunk_bytes_(std::max<std::size_t>(chunkBytes, 1)) {
  // NOTE: two chunks more than readers, so that one is being run and one
  // filled while every reader has one.
  chunks_.resize(readers == 0 ? 1 : readers + 2);
  try {
    for (unsigned i = 0; i < readers; ++i) threads_.push_back(StartWorker([this] { Work(); }));
  } catch (...) {
    Stop();
    throw;
  }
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
void ParsedLines::Fill(Chunk& chunk) {
  chunk.text.clear();
  chunk.lines.clear();
  chunk.last = LineReader::Status::kLine;
  while (chunk.text.size() < chunk_bytes_) {
    std::string_view line;
    const LineReader::Status status = reader_.ReadLine(line);
    LineRecord record;
    record.begin = static_cast<uint32_t>(chunk.text.size());
    if (status == LineReader::Status::kLine || status == LineReader::Status::kLastLine) {
      record.size = static_cast<uint32_t>(line.size());
      chunk.text.append(line);
    }
    chunk.lines.push_back(record);
    if (status != LineReader::Status::kLine) {
      chunk.last = status;
      input_done_ = true;
      return;
    }
  }
}

// ParseBlock of each line of `chunk`, packed beside it.
void ParsedLines::Read(Chunk& chunk, Block& scratch) {
  std::size_t used = 0;
  for (LineRecord& record : chunk.lines) {
    ParseBlock(std::string_view(chunk.text.data() + record.begin, record.size), scratch);
    // NOTE: an O word's keyword and a word that cannot be read are rare and
    // of any length: such lines are read again where they are run.
    if (!scratch.o_keyword.empty() || !scratch.bad.empty() || scratch.words.size() > kMaxWords) {
      record.packed = kUnread;
      continue;
    }
    const std::size_t need = used + 2 + scratch.words.size() * kWordBytes;
    if (chunk.packed.size() < need) chunk.packed.resize(std::max(need, 2 * chunk.packed.size()));
    char* to = chunk.packed.data() + used;
    record.packed = static_cast<uint32_t>(used);
    *to++ = static_cast<char>((scratch.dollar ? kDollar : 0) | (scratch.percent ? kPercent : 0));
    *to++ = static_cast<char>(scratch.words.size());
    for (const Word& word : scratch.words) {
      *to++ = word.letter;
      *to++ = static_cast<char>(word.has_value);
      std::memcpy(to, &word.value, sizeof word.value);
      to += sizeof word.value;
    }
    used = need;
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
// words are read (reading them here when no reader has taken it yet).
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
    if (chunk.state == State::kQueued && queued_ > 0 && next_to_read_ == oldest_) {
      next_to_read_ = (next_to_read_ + 1) % count;
      --queued_;
      lock.unlock();
      Read(chunk, block_);
      lock.lock();
      chunk.state = State::kReady;
    }
    ready_changed_.wait(lock, [&] { return chunk.state == State::kReady || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  current_ = &chunk;
  line_ = 0;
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
  const LineRecord& record = chunk.lines[line_++];
  line = std::string_view(chunk.text.data() + record.begin, record.size);
  block = nullptr;
  if (record.packed != kUnread) {
    const char* from = chunk.packed.data() + record.packed;
    const auto flags = static_cast<uint8_t>(*from++);
    const auto words = static_cast<unsigned char>(*from++);
    if (block_.words.size() != words) block_.words.resize(words);
    for (Word& word : block_.words) {
      word.letter = from[0];
      word.has_value = from[1] != 0;
      std::memcpy(&word.value, from + 2, sizeof word.value);
      from += kWordBytes;
    }
    block_.o_keyword.clear();
    block_.bad.clear();
    block_.dollar = (flags & kDollar) != 0;
    block_.percent = (flags & kPercent) != 0;
    block = &block_;
  }
  return line_ == chunk.lines.size() ? chunk.last : LineReader::Status::kLine;
}

}  // namespace tolvane
