#include "engine/check/move_pipe.h"

namespace tolvane {

MovePipe::~MovePipe() {
  try {
    Settle();
  } catch (...) {
    // NOTE: reported by the Settle before, if anyone asked; a check
    // dropped half way has no report to give it to.
  }
}

void MovePipe::HandOverTo(MovePipe& to, std::size_t line_base) {
  if (!kept_) return;
  for (Record record : kept_->records_) {
    record.move.input_line += line_base;
    to.Push(record);
  }
  kept_->records_.clear();
}

void MovePipe::Follow(const Record* records, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i) {
    const Record& r = records[i];
    if (r.mismatch) {
      sink_->OnMismatch(r.move.input_line, r.kind, r.mm);
    } else {
      sink_->OnMove(r.move);
    }
  }
}

}  // namespace tolvane
