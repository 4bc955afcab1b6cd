#include "engine/gcode/router_reader.h"

namespace tolvane {
namespace {

// Applies each block ProgramReader runs, then hands it to the client.
class Applier final : public LineRunner {
 public:
  Applier(RouterState& state, RouterReader::Client& client) : state_(state), client_(client) {}
  void Run(std::string_view line, const Block& block) override {
    const BlockEffect effect = ApplyBlock(block, state_);
    client_.OnBlock(line, block, effect);
  }

 private:
  RouterState& state_;
  RouterReader::Client& client_;
};

}  // namespace

bool RouterReader::Feed(std::string_view line, Client& client, std::string& error) {
  ParseBlock(line, block_);
  Applier applier(state_, client);
  return program_.Feed(line, block_, applier, error);
}

}  // namespace tolvane
