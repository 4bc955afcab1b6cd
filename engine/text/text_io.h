// Text as the conversion sees it: the text-mode line reader and the CR LF
// writer, over the byte streams of engine/file_system.h.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/text/file_system.h"

namespace tolvane {

// A fixed block of bytes that starts on a page boundary.
// NOTE: the kernel copies into and out of page-aligned buffers markedly
// faster; a block from malloc starts 16 bytes past a page, which made a plain
// read/write loop almost twice as slow. `padding` bytes past the end may be
// read (never used as data), so that a scan can load whole words there.
class AlignedBlock {
 public:
  static constexpr std::size_t kAlignment = 4096;
  static constexpr std::size_t kPadding = 128;

  explicit AlignedBlock(std::size_t size);
  void swap(AlignedBlock& other) {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
  }
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* p) const;
  };
  std::unique_ptr<char[], Free> data_;
  std::size_t size_;
};

class WriteBehind;
class ReadAhead;

// Buffers output text and hands it to a ByteSink in large blocks. Every "\n"
// written reaches the sink as CR LF, on every platform: the line end laser
// senders and Windows editors expect. A sink that never waits is written on a
// thread of the writer's own, one block behind, when the machine has more
// than one processor; its failure then shows a block later, and always by
// Flush.
class TextWriter {
 public:
  explicit TextWriter(ByteSink& sink, std::size_t capacity = 256 * 1024);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Appends `text`, each "\n" in it as CR LF.
  void Write(std::string_view text);
  // Appends `text`, which must hold no "\n", then a line end (CR LF). The same
  // bytes as Write of `text` plus "\n", without searching `text`.
  void WriteLine(std::string_view text);
  // The same for a line of fewer than 64 bytes at `text`, of which 64 may be
  // read: one copy of a fixed size when there is room.
  void WriteShortLine(const char* text, std::size_t size) {
    if (!failed_ && capacity_ - used_ >= 64 + 2) {
      std::memcpy(buffer_.data() + used_, text, 64);
      std::memcpy(buffer_.data() + used_ + size, "\r\n", 2);
      used_ += size + 2;
      return;
    }
    WriteLine(std::string_view(text, size));
  }
  // Appends `bytes` as they are: text already in the output's form, its line
  // ends CR LF.
  void WriteVerbatim(std::string_view bytes) { Put(bytes.data(), bytes.size()); }
  // Marks the start of the text written for one input line. From the first
  // mark on, the writer keeps the text since the last mark in its buffer
  // (growing it for a line longer than the buffer) so that MarkedText() can
  // show it; everything before the mark is handed over as usual.
  void Mark() {
    holding_ = true;
    mark_ = used_;
  }
  // What was written since the last Mark(), until the next Flush().
  std::string_view MarkedText() const {
    return std::string_view(buffer_.data() + mark_, used_ - mark_);
  }
  // Hands everything buffered to the sink and waits until it has it. Returns
  // false if this or any earlier hand-over failed; after a failure nothing
  // more is handed over.
  bool Flush();
  bool failed() const { return failed_; }

 private:
  void Put(const char* data, std::size_t size);
  void MakeRoom();               // hands over what the buffer may give, or grows it
  void HandOver(std::size_t n);  // the first `n` bytes; the rest moves to the front
  std::unique_ptr<WriteBehind> behind_;
  void Append(const char* data, std::size_t size) {
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  ByteSink& sink_;
  std::size_t capacity_;
  AlignedBlock buffer_;
  std::size_t used_ = 0;
  std::size_t mark_ = 0;  // where the text of the marked line starts
  bool holding_ = false;  // keep the text from mark_ on when the buffer fills
  bool failed_ = false;
};

// Reads lines the way a text-mode read of a DOS file does: CR LF arrives as
// LF, a 0x1A (Ctrl-Z) byte ends the input, and any run of CR and LF ends a line,
// so blank lines between lines vanish. Lines are never cut: a line longer than
// kMaxLineLength is reported as kTooLong. Memory stays bounded by two blocks
// plus the longest line. A source that never waits is read on a thread of the
// reader's own, a block ahead, with the same reads in the same order, when the
// machine has more than one processor.
class LineReader {
 public:
  // NOTE: far longer than any G-code block a CAM program writes; a file with
  // longer lines is not G-code, and holding it would make memory unbounded.
  static constexpr std::size_t kMaxLineLength = 1024 * 1024;

  enum class Status {
    kLine,       // `line` holds a line, and more input follows
    kLastLine,   // the end of the input was met in this call; `line` holds what came before it
    kTooLong,    // the line is longer than kMaxLineLength
    kReadError,  // the source failed
  };

  explicit LineReader(ByteSource& source, std::size_t blockSize = 256 * 1024);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next line, without its line end, into `line`. An empty line
  // (kLine with nothing in `line`) only comes first in the input.
  Status ReadLine(std::string& line);
  // The same, as a view that holds until the next call: into the read block
  // when the line lies within it (no copy), else into a buffer of the reader.
  Status ReadLine(std::string_view& line);

  // The bytes of the read block from the read position on, with the padding
  // of the block readable after them: for a caller that takes whole lines
  // where they lie. Starts at the start of a line (or at the input's first
  // byte).
  std::string_view Ahead() const { return std::string_view(block_.data() + pos_, end_ - pos_); }
  // Moves past `bytes` of Ahead(), which hold `lines` whole lines, each with
  // its whole line end.
  void Skip(std::size_t bytes, std::size_t lines) {
    pos_ += bytes;
    line_number_ += lines;
  }

  // The 1-based number of the line last returned, counting lines as ReadLine
  // returns them.
  std::size_t line_number() const { return line_number_; }

 private:
  bool Fill();           // refills the block; false at the end of the input or on error
  Status SkipLineEnd();  // past the run of CR and LF at the read position
  Status Assemble(const char* begin, std::string_view& line);  // a line across blocks
  ByteSource& source_;
  std::size_t block_size_;
  AlignedBlock block_;
  std::unique_ptr<ReadAhead> ahead_;
  std::string carry_;  // a line that crosses a block boundary
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;  // the source is exhausted, or a 0x1A was met
  bool failed_ = false;
  std::size_t line_number_ = 0;
};

}  // namespace tolvane
