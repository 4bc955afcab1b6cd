// The input's lines for the GRBL-safe conversion, with their words read ahead
// on threads of their own: what needs no state of the job (finding the line,
// ParseBlock) is done in chunks beside the conversion, which then only runs
// the blocks in order and writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/gcode/words.h"
#include "engine/text/text_io.h"

namespace tolvane {

class ParsedLines {
 public:
  // The text of a chunk's lines: enough that a thread's hand-over is worth it,
  // little enough that the chunks in flight stay small beside the job.
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  // A line with more words than this is read by the conversion itself.
  static constexpr std::size_t kMaxWords = 62;

  // Reads the lines of `reader`, whose reads all happen on the calling
  // thread, `chunkBytes` of text at a time, their words read by `readers`
  // threads (none: read on the calling thread, as each chunk is taken).
  // The lines are counted here: `reader`'s line_number() misses those taken
  // from its block in runs.
  // With fewer readers (or none) when no more threads can be started.
  ParsedLines(LineReader& reader, unsigned readers, std::size_t chunkBytes = kChunkBytes);
  ~ParsedLines();
  ParsedLines(const ParsedLines&) = delete;
  ParsedLines& operator=(const ParsedLines&) = delete;

  // The reader threads a conversion is given on this machine.
  static unsigned ReadersForCores(unsigned cores);

  // The next line, with the status LineReader::ReadLine gives for it, in
  // the same order; `block` is ParseBlock's reading of `line`, or null for a
  // line its caller reads itself (an O word's keyword, a word that cannot be
  // read, many words). Both hold until the next call. After a status other
  // than kLine no more lines come. Rethrows what a reader thread threw.
  LineReader::Status Next(std::string_view& line, const Block*& block);

 private:
  // Where a line lies in its chunk's text.
  struct LineSpan {
    uint32_t begin = 0;
    uint32_t size = 0;
  };
  // Bytes of a chunk's text: one line, or (`lines`) whole lines with their
  // line ends.
  struct Piece {
    uint32_t begin = 0;
    uint32_t size = 0;
    bool lines = false;
  };
  enum class State : uint8_t { kFree, kQueued, kReady };
  // NOTE: what a reader writes (the spans and what follows them) is read
  // next on another core, a line of memory at a time: it is kept small, and
  // apart from what the conversion's thread wrote itself (the text and the
  // pieces).
  struct Chunk {
    std::string text;
    std::vector<Piece> pieces;
    std::vector<LineSpan> lines;
    // Each line's count of words and what ParseBlock found beyond them, or
    // that its words were not kept (see parsed_lines.cc).
    std::vector<uint8_t> reads;
    // The kept lines' words, one line's after another's: letter (with
    // whether a number came in the top bit) and value.
    std::vector<uint8_t> letters;
    std::vector<double> values;
    // The status of the chunk's last line; the others are kLine.
    LineReader::Status last = LineReader::Status::kLine;
    State state = State::kFree;
  };

  void Fill(Chunk& chunk);
  static void Split(Chunk& chunk);
  static void Read(Chunk& chunk, Block& scratch);
  void Work();
  void Stop();
  bool TakeNextChunk();

  LineReader& reader_;
  const std::size_t chunk_bytes_;
  std::vector<Chunk> chunks_;
  // The chunks handed out, oldest first, as indexes into chunks_ (a ring).
  std::size_t oldest_ = 0;
  std::size_t in_flight_ = 0;
  std::size_t next_to_read_ = 0;  // the first queued chunk no reader took yet
  std::size_t queued_ = 0;        // chunks queued and not taken by a reader
  bool input_done_ = false;       // a line with a status other than kLine was read
  // The chunk being handed out line by line, and its next line.
  Chunk* current_ = nullptr;
  std::size_t line_ = 0;
  std::size_t word_ = 0;  // the current chunk's first word of that line
  Block block_;

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable queued_changed_;
  std::condition_variable ready_changed_;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace tolvane
