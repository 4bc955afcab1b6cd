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
  if (kept_) kept_->used_ = 0;
}

void PhysicsPipe::Kept::Reserve(std::size_t records) {
  Grow(records * (1 + physics::kLineSpace + 1));
}

void PhysicsPipe::Kept::Grow(std::size_t words) {
  if (words <= room_) return;
  auto more = std::make_unique_for_overwrite<uint64_t[]>(words);
  std::copy(words_.get(), words_.get() + used_, more.get());
  words_ = std::move(more);
  room_ = words;
}

uint64_t* PhysicsPipe::Kept::Room(std::size_t words) {
  if (used_ + words > room_) Grow(std::max(2 * room_, used_ + words + 4096));
  uint64_t* room = words_.get() + used_;
  used_ += words;
  return room;
}

void PhysicsPipe::HandOverTo(const PhysicsPipe& to, std::size_t line_base) {
  if (!kept_) return;
  const uint64_t* kept = kept_->words_.get();
  for (std::size_t at = 0; at < kept_->used_;) {
    const uint64_t head = kept[at];
    const std::size_t words = physics::Words(head);
    uint64_t* record = to.out_.Room(words);
    std::copy(kept + at, kept + at + words, record);
    if (physics::KindOf(head) == physics::kEndLine) record[1] += line_base;
    if (physics::KindOf(head) == physics::kSameMove) record[physics::After(head) + 2] += line_base;
    at += words;
  }
  kept_->used_ = 0;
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
