#include "engine/line_observer.h"

namespace tolvane {

void LineObserver::OnUnchangedLine(std::string_view input) {
  std::string written(input);
  written += "\r\n";
  OnLine(input, written);
}

ObservedSink::ObservedSink(ByteSink& output, LineObserver& observer, std::size_t blockSize)
    : output_(output), observer_(observer), block_size_(blockSize) {
  pending_.reserve(blockSize + 1024);
}

bool ObservedSink::Write(const char* data, std::size_t size) {
  pending_.append(data, size);
  return ok_;
}

void ObservedSink::LineDone(std::string_view input) {
  observer_.OnLine(input, std::string_view(pending_).substr(shown_));
  shown_ = pending_.size();
  if (pending_.size() >= block_size_) Finish();
}

void ObservedSink::UnchangedLineDone(std::string_view input) {
  observer_.OnUnchangedLine(input);
  shown_ = pending_.size();
  if (pending_.size() >= block_size_) Finish();
}

bool ObservedSink::Finish() {
  if (ok_ && !pending_.empty()) ok_ = output_.Write(pending_.data(), pending_.size());
  pending_.clear();
  shown_ = 0;
  return ok_;
}

}  // namespace tolvane
