// Watching a conversion line by line: what each input line became.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/text_io.h"

namespace tolvane {

// Sees a conversion one input line at a time. The check of the output is one.
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // Called once per input line, in order, after the conversion wrote what it
  // writes for that line. `input` is the line as read, before any rewriting;
  // `written` the bytes written for it as they reach the output (CR LF line
  // ends). A block left open (the arming text "S0 " without its mode word)
  // continues in the bytes of a later call. The last line comes with the
  // trailer written after it.
  virtual void OnLine(std::string_view input, std::string_view written) = 0;
  // Called instead of OnLine for a line the conversion wrote exactly as it
  // stands, followed by one line end, with no block of an earlier line left
  // open: what OnLine(input, input + CR LF) would see. Most lines of a job are
  // such lines, so an observer may take a shorter way with them; by default
  // they go to OnLine.
  virtual void OnUnchangedLine(std::string_view input);
};

// The output sink of an observed conversion: collects the bytes written for
// one line, shows them to the observer, and hands everything on to the real
// output in large blocks.
class ObservedSink : public ByteSink {
 public:
  ObservedSink(ByteSink& output, LineObserver& observer, std::size_t blockSize);
  bool Write(const char* data, std::size_t size) override;
  // The bytes written since the last call belong to `input`.
  void LineDone(std::string_view input);
  // `input` was written unchanged, as its only bytes since the last call.
  void UnchangedLineDone(std::string_view input);
  // Hands on what is still held; false when any hand-over failed.
  bool Finish();

 private:
  ByteSink& output_;
  LineObserver& observer_;
  std::string pending_;
  std::size_t shown_ = 0;  // bytes of pending_ already shown to the observer
  std::size_t block_size_;
  bool ok_ = true;
};

}  // namespace tolvane
