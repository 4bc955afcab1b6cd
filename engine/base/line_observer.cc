#include "engine/base/line_observer.h"

#include <algorithm>

namespace tolvane {

void LineObserver::OnUnchangedLine(std::string_view input) {
  std::string written(input);
  written += "\r\n";
  OnLine(input, written);
}

void LineObserver::OnUnchangedLines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\r');
    OnUnchangedLine(text.substr(0, end));
    text.remove_prefix(std::min(end, text.size() - 2) + 2);
  }
}

}  // namespace tolvane
