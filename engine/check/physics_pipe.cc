#include "engine/check/physics_pipe.h"

#include <algorithm>

namespace tolvane {

PhysicsPipe::PhysicsPipe(const ConversionSettings& settings, Options options)
    : physics_(settings),
      pipe_(Stages(), {std::max(options.batch_words, physics::kLongest), options.threads}) {}

std::vector<PhysicsPipe::Pipe::Stage> PhysicsPipe::Stages() {
  std::vector<Pipe::Stage> stages;
  stages.push_back([this](uint64_t* records, std::size_t words, std::size_t) {
    physics_.Measure(records, words);
  });
  stages.push_back([this](uint64_t* records, std::size_t words, std::size_t slot) {
    std::vector<MotionTime>& states = states_[slot];
    states.clear();
    physics_.TimeLaser(records, words, states);
  });
  stages.push_back([this](uint64_t* records, std::size_t words, std::size_t slot) {
    physics_.TimeRouter(records, words, states_[slot]);
  });
  return stages;
}

const JobPhysics& PhysicsPipe::Settled() const {
  pipe_.Settle();
  return physics_;
}

}  // namespace tolvane
