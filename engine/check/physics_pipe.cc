#include "engine/check/physics_pipe.h"

#include <algorithm>

namespace tolvane {

PhysicsPipe::PhysicsPipe(const ConversionSettings& settings, Options options)
    : PhysicsPipe(settings, options, nullptr) {}

PhysicsPipe::PhysicsPipe(const ConversionSettings& settings, Kept& kept)
    : PhysicsPipe(settings, Options{}, &kept) {}

PhysicsPipe::PhysicsPipe(const ConversionSettings& settings, Options options, Kept* kept)
    : physics_(settings),
      pipe_(Stages(), {std::max(options.batch_words, physics::kLongest), options.threads}),
      kept_(kept) {
  if (kept_) kept_->words_.clear();
}

uint64_t* PhysicsPipe::KeptRoom(std::size_t words) const {
  std::vector<uint64_t>& kept = kept_->words_;
  kept.resize(kept.size() + words);
  return kept.data() + kept.size() - words;
}

void PhysicsPipe::HandOverTo(const PhysicsPipe& to, std::size_t line_base) {
  if (!kept_) return;
  const std::vector<uint64_t>& kept = kept_->words_;
  for (std::size_t at = 0; at < kept.size();) {
    const uint64_t head = kept[at];
    const std::size_t words = physics::Words(head);
    uint64_t* record = to.out_.Room(words);
    std::copy(kept.begin() + at, kept.begin() + at + words, record);
    if (physics::KindOf(head) == physics::kEndLine) record[1] += line_base;
    if (physics::KindOf(head) == physics::kSameMove) record[physics::After(head) + 2] += line_base;
    at += words;
  }
  kept_->words_.clear();
}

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
