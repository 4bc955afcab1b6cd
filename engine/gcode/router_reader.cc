#include "engine/gcode/router_reader.h"

namespace tolvane {

void RouterReader::Run(std::string_view line, const Block& block) {
  const BlockEffect effect = ApplyBlock(block, state_);
  client_->OnBlock(line, block, effect);
}

}  // namespace tolvane
