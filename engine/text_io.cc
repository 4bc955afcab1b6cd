#include "engine/text_io.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvane {

// ---------------------------------------------------------------------------
// TextWriter

TextWriter::TextWriter(ByteSink& sink, std::size_t capacity)
    : sink_(sink), capacity_(capacity == 0 ? 1 : capacity) {
  buffer_.reserve(capacity_ + 2);
}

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
    if (!failed_ && capacity_ - buffer_.size() > 2) {
      buffer_.push_back('\r');
      buffer_.push_back('\n');
    } else {
      Put("\r\n", 2);
    }
    p = nl + 1;
  }
}

void TextWriter::WriteLine(std::string_view text) {
  // NOTE: the common case, a line that fits with room to spare, is one append;
  // the buffer is handed over at the same points as Write would hand it over.
  if (!failed_ && capacity_ - buffer_.size() > text.size() + 2) {
    buffer_.append(text.data(), text.size());
    buffer_.append("\r\n", 2);
    return;
  }
  Put(text.data(), text.size());
  if (!failed_ && capacity_ - buffer_.size() > 2) {
    buffer_.append("\r\n", 2);
  } else {
    Put("\r\n", 2);
  }
}

// Buffers `data`, handing the buffer over whenever it reaches the capacity.
// After a failure the text is dropped: the output is lost anyway.
void TextWriter::Put(const char* data, std::size_t size) {
  while (size > 0) {
    if (failed_) return;
    std::size_t room = capacity_ - buffer_.size();
    std::size_t n = size < room ? size : room;
    buffer_.append(data, n);
    data += n;
    size -= n;
    if (buffer_.size() >= capacity_) Flush();
  }
}

bool TextWriter::Flush() {
  if (failed_) return false;
  if (!buffer_.empty()) {
    if (!sink_.Write(buffer_.data(), buffer_.size())) failed_ = true;
    buffer_.clear();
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
    : source_(source), block_size_(blockSize == 0 ? 1 : blockSize) {
  block_.resize(block_size_);
}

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

// The line is the run of bytes up to the next CR or LF; the whole run of CR
// and LF after it is its line end. Meeting the end of the input, either within
// the line or within its line end, makes it the last line.
LineReader::Status LineReader::ReadLine(std::string& line) {
  line.clear();
  ++line_number_;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      return failed_ ? Status::kReadError : Status::kLastLine;
    }
    const char* begin = block_.data() + pos_;
    const char* stop = block_.data() + end_;
    const char* eol = FindLineEnd(begin, stop);
    std::size_t piece = static_cast<std::size_t>(eol - begin);
    if (line.size() + piece > kMaxLineLength) return Status::kTooLong;
    line.append(begin, piece);
    pos_ += piece;
    if (eol != stop) break;
  }
  // Skip the line end, across blocks if need be.
  for (;;) {
    while (pos_ < end_ && IsLineEnd(block_[pos_])) ++pos_;
    if (pos_ < end_) return Status::kLine;
    if (!Fill()) return failed_ ? Status::kReadError : Status::kLastLine;
  }
}

}  // namespace tolvane
