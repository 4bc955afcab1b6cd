#include "engine/line_observer.h"

namespace tolvane {

void LineObserver::OnUnchangedLine(std::string_view input) {
  std::string written(input);
  written += "\r\n";
  OnLine(input, written);
}

}  // namespace tolvane
