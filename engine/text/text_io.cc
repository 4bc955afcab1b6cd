#include "engine/text/text_io.h"

#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/text/worker.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvane {

// ---------------------------------------------------------------------------
// AlignedBlock

AlignedBlock::AlignedBlock(std::size_t size)
    : data_(static_cast<char*>(::operator new (size + kPadding, std::align_val_t{kAlignment}))),
      size_(size) {
  std::memset(data_.get() + size, 0, kPadding);
}

void AlignedBlock::Free::operator()(char* p) const {
  ::operator delete (p, std::align_val_t{kAlignment});
}

// ---------------------------------------------------------------------------
// TextWriter

// Writes a sink's blocks on a thread of its own while the writer fills the
// next one.
class WriteBehind {
 public:
  // Starts the thread; throws std::system_error when it cannot.
  explicit WriteBehind(ByteSink& sink) : sink_(sink) {
    thread_ = StartWorker([this] { Run(); });
  }
  ~WriteBehind() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Starts writing the first `size` bytes of `block`, once the write before
  // is done, and gives back in `block` a buffer of the same size with the
  // `keep` bytes after those at its start. False when a write failed: then
  // nothing more is written.
  bool Write(AlignedBlock& block, std::size_t size, std::size_t keep) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !writing_; });
    if (failed_) return false;
    if (spare_.size() != block.size()) spare_ = AlignedBlock(block.size());
    std::memcpy(spare_.data(), block.data() + size, keep);
    block.swap(spare_);
    size_ = size;
    writing_ = true;
    lock.unlock();
    changed_.notify_all();
    return true;
  }
  // Waits until the sink has all it was given; false when a write failed.
  bool Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !writing_; });
    return !failed_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return writing_ || stopping_; });
      if (!writing_) return;
      lock.unlock();
      const bool written = sink_.Write(spare_.data(), size_);
      lock.lock();
      if (!written) failed_ = true;
      writing_ = false;
      changed_.notify_all();
    }
  }

  ByteSink& sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  AlignedBlock spare_{0};  // the block being written, then the next to fill
  std::size_t size_ = 0;
  bool writing_ = false;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

TextWriter::TextWriter(ByteSink& sink, std::size_t capacity)
    : sink_(sink), capacity_(capacity == 0 ? 1 : capacity), buffer_(capacity_ + 2) {
  // NOTE: on one processor a thread beside the conversion's only takes turns with it.
  if (!sink.NeverWaits() || std::thread::hardware_concurrency() == 1) return;
  try {
    behind_ = std::make_unique<WriteBehind>(sink);
  } catch (const std::system_error&) {
    // No thread to be had: the writer writes on its own thread.
  }
}

TextWriter::~TextWriter() = default;

// Appends `text` with every "\n" turned into CR LF.
void TextWriter::Write(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (hit == nullptr) {
      Put(p, static_cast<std::size_t>(end - p));
      return;
    }
    const char* nl = static_cast<const char*>(hit);
    Put(p, static_cast<std::size_t>(nl - p));
    if (!failed_ && capacity_ - used_ > 2) {
      Append("\r\n", 2);
    } else {
      Put("\r\n", 2);
    }
    p = nl + 1;
  }
}

void TextWriter::WriteLine(std::string_view text) {
  // NOTE: the common case, a line that fits with room to spare, is one copy;
  // the buffer is handed over at the same points as Write would hand it over.
  if (!failed_ && capacity_ - used_ > text.size() + 2) {
    Append(text.data(), text.size());
    Append("\r\n", 2);
    return;
  }
  Put(text.data(), text.size());
  if (!failed_ && capacity_ - used_ > 2) {
    Append("\r\n", 2);
  } else {
    Put("\r\n", 2);
  }
}

// Buffers `data`, handing the buffer over whenever it reaches the capacity.
// After a failure the text is dropped: the output is lost anyway.
void TextWriter::Put(const char* data, std::size_t size) {
  while (size > 0) {
    if (failed_) return;
    std::size_t room = capacity_ - used_;
    std::size_t n = size < room ? size : room;
    Append(data, n);
    data += n;
    size -= n;
    if (used_ >= capacity_) MakeRoom();
  }
}

void TextWriter::HandOver(std::size_t n) {
  const std::size_t keep = used_ - n;
  const bool written = behind_ ? behind_->Write(buffer_, n, keep) : sink_.Write(buffer_.data(), n);
  mark_ = 0;
  if (!written) {
    failed_ = true;
    used_ = 0;
    return;
  }
  if (!behind_) std::memmove(buffer_.data(), buffer_.data() + n, keep);
  used_ = keep;
}

void TextWriter::MakeRoom() {
  if (!holding_) {
    HandOver(used_);
    return;
  }
  if (mark_ > 0) {
    HandOver(mark_);
    return;
  }
  // NOTE: one line's text fills the whole buffer; it is kept whole, since the
  // observer must see it, and lines are bounded (LineReader::kMaxLineLength).
  AlignedBlock bigger(2 * capacity_ + 2);
  std::memcpy(bigger.data(), buffer_.data(), used_);
  buffer_ = std::move(bigger);
  capacity_ *= 2;
}

bool TextWriter::Flush() {
  if (failed_) return false;
  if (used_ > 0) HandOver(used_);
  if (behind_ && !failed_ && !behind_->Finish()) failed_ = true;
  return !failed_;
}

// ---------------------------------------------------------------------------
// LineReader

namespace {

// NOTE: the DOS end-of-file mark; text-mode reads stop at it, and CAM files
// copied through old tools still carry one.
constexpr char kCtrlZ = 0x1A;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Bit 7 of each byte of the result is set where `word` has a zero byte, exact
// up to and including the first one.
uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  return (word - kOnes) & ~word & kHighs;
}

// Returns the first CR or LF in [p, end), or end.
// NOTE: G-code lines are short, so this looks at sixteen (or eight) bytes at a
// time for either byte instead of making two library searches per line.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has the instructions for it.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
    if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0) {
      return p + std::countr_zero(mask);
    }
    p += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLf = 0x0A0A0A0A0A0A0A0Au;
    constexpr uint64_t kCr = 0x0D0D0D0D0D0D0D0Du;
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      uint64_t hits = ZeroBytes(word ^ kLf) | ZeroBytes(word ^ kCr);
      if (hits != 0) return p + std::countr_zero(hits) / 8;
      p += 8;
    }
  }
  while (p != end && !IsLineEnd(*p)) ++p;
  return p;
}

// One read of a block: what Read returned, and where the input ends in it
// (at a Ctrl-Z, or after what was read).
struct BlockRead {
  std::ptrdiff_t size = 0;
  std::size_t end = 0;
};

BlockRead ReadBlock(ByteSource& source, char* buffer, std::size_t size) {
  BlockRead got;
  got.size = source.Read(buffer, size);
  if (got.size <= 0) return got;
  got.end = static_cast<std::size_t>(got.size);
  if (const void* z = std::memchr(buffer, kCtrlZ, got.end)) {
    got.end = static_cast<std::size_t>(static_cast<const char*>(z) - buffer);
  }
  return got;
}

}  // namespace

// Reads a source's blocks on a thread of its own, one block ahead of the
// reader. NOTE: it makes the reads the reader would make, in order, and none
// after the one that ends the input (an end, an error or a Ctrl-Z).
class ReadAhead {
 public:
  // Starts the thread, which reads the first block; throws std::system_error
  // when it cannot.
  ReadAhead(ByteSource& source, std::size_t size) : source_(source), spare_(size) {
    thread_ = StartWorker([this] { Run(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // The next block, swapped into `block` (of the same size), and the read
  // that made it.
  BlockRead Next(AlignedBlock& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
    block.swap(spare_);
    const BlockRead got = got_;
    ready_ = false;
    wanted_ = got.size > 0 && got.end == static_cast<std::size_t>(got.size);
    lock.unlock();
    changed_.notify_all();
    return got;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return wanted_ || stopping_; });
      if (stopping_) return;
      wanted_ = false;
      lock.unlock();
      const BlockRead got = ReadBlock(source_, spare_.data(), spare_.size());
      lock.lock();
      got_ = got;
      ready_ = true;
      changed_.notify_all();
    }
  }

  ByteSource& source_;
  std::mutex mutex_;
  std::condition_variable changed_;
  AlignedBlock spare_;  // the block being read, then the next to hand out
  BlockRead got_;
  bool wanted_ = true;  // a read into spare_ is to be made
  bool ready_ = false;  // spare_ holds a finished read
  bool stopping_ = false;
  std::thread thread_;
};

LineReader::LineReader(ByteSource& source, std::size_t blockSize)
    : source_(source), block_size_(blockSize == 0 ? 1 : blockSize), block_(block_size_) {
  if (!source.NeverWaits() || std::thread::hardware_concurrency() == 1) return;
  try {
    ahead_ = std::make_unique<ReadAhead>(source, block_size_);
  } catch (const std::system_error&) {
    // No thread to be had: the reader reads on its own thread.
  }
}

LineReader::~LineReader() = default;

// Reads the next block into the buffer, cut at a Ctrl-Z. Returns false when no
// bytes came: at the end of the input or on a read error (`failed_`).
bool LineReader::Fill() {
  pos_ = 0;
  end_ = 0;
  while (!at_end_ && !failed_) {
    const BlockRead got =
        ahead_ ? ahead_->Next(block_) : ReadBlock(source_, block_.data(), block_size_);
    if (got.size < 0) {
      failed_ = true;
      return false;
    }
    if (got.size == 0) {
      at_end_ = true;
      return false;
    }
    end_ = got.end;
    if (end_ != static_cast<std::size_t>(got.size)) at_end_ = true;
    if (end_ > 0) return true;
  }
  return false;
}

// Skips the line end at the read position, across blocks if need be: kLine
// when more input follows it, kLastLine when the end of the input was met.
LineReader::Status LineReader::SkipLineEnd() {
  for (;;) {
    while (pos_ < end_ && IsLineEnd(block_.data()[pos_])) ++pos_;
    if (pos_ < end_) return Status::kLine;
    if (!Fill()) return failed_ ? Status::kReadError : Status::kLastLine;
  }
}

// The line is the run of bytes up to the next CR or LF; the whole run of CR
// and LF after it is its line end. Meeting the end of the input, either within
// the line or within its line end, makes it the last line.
LineReader::Status LineReader::ReadLine(std::string_view& line) {
  ++line_number_;
  if (pos_ == end_ && !Fill()) {
    line = {};
    return failed_ ? Status::kReadError : Status::kLastLine;
  }
  const char* begin = block_.data() + pos_;
  const char* stop = block_.data() + end_;
  const char* eol = FindLineEnd(begin, stop);
  if (eol != stop && static_cast<std::size_t>(eol - begin) <= kMaxLineLength) {
    // NOTE: the common case: the line and the start of the next one are both
    // in the block, and the line is handed out where it lies.
    const char* next = eol;
    while (next != stop && IsLineEnd(*next)) ++next;
    if (next != stop) {
      pos_ = static_cast<std::size_t>(next - block_.data());
      line = std::string_view(begin, static_cast<std::size_t>(eol - begin));
      return Status::kLine;
    }
  }
  return Assemble(begin, line);
}

// Copies the line that starts at `begin` out of the block, and what follows of
// it in the next blocks, so that refilling the block cannot overwrite it.
LineReader::Status LineReader::Assemble(const char* begin, std::string_view& line) {
  carry_.clear();
  for (;;) {
    const char* stop = block_.data() + end_;
    const char* eol = FindLineEnd(begin, stop);
    std::size_t piece = static_cast<std::size_t>(eol - begin);
    if (carry_.size() + piece > kMaxLineLength) return Status::kTooLong;
    carry_.append(begin, piece);
    pos_ = static_cast<std::size_t>(eol - block_.data());
    line = carry_;
    if (eol != stop) break;
    if (!Fill()) return failed_ ? Status::kReadError : Status::kLastLine;
    begin = block_.data();
  }
  Status status = SkipLineEnd();
  line = carry_;
  return status;
}

LineReader::Status LineReader::ReadLine(std::string& line) {
  std::string_view view;
  Status status = ReadLine(view);
  line.assign(view.data(), view.size());
  return status;
}

}  // namespace tolvane
