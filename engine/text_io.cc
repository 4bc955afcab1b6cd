#include "engine/text_io.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

TextWriter::TextWriter(ByteSink& sink, std::size_t capacity)
    : sink_(sink), capacity_(capacity == 0 ? 1 : capacity), buffer_(capacity_ + 2) {}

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

void TextWriter::MakeRoom() {
  if (!holding_) {
    Flush();
    return;
  }
  if (mark_ > 0) {
    if (!sink_.Write(buffer_.data(), mark_)) {
      failed_ = true;
      used_ = mark_ = 0;
      return;
    }
    std::memmove(buffer_.data(), buffer_.data() + mark_, used_ - mark_);
    used_ -= mark_;
    mark_ = 0;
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
  if (used_ > 0) {
    if (!sink_.Write(buffer_.data(), used_)) failed_ = true;
    used_ = 0;
    mark_ = 0;
  }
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

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t blockSize)
    : source_(source), block_size_(blockSize == 0 ? 1 : blockSize), block_(block_size_) {}

// Reads the next block into the buffer, cut at a Ctrl-Z. Returns false when no
// bytes came: at the end of the input or on a read error (`failed_`).
bool LineReader::Fill() {
  pos_ = 0;
  end_ = 0;
  while (!at_end_ && !failed_) {
    std::ptrdiff_t n = source_.Read(block_.data(), block_size_);
    if (n < 0) {
      failed_ = true;
      return false;
    }
    if (n == 0) {
      at_end_ = true;
      return false;
    }
    end_ = static_cast<std::size_t>(n);
    if (const void* z = std::memchr(block_.data(), kCtrlZ, end_)) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(z) - block_.data());
      at_end_ = true;
    }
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
