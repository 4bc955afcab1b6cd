// A pipe of stages: every stage sees every record once, in order, after the
// stages before it are done with it, in batches of any size, on threads or
// on the caller's; a run of records asked for together stays in one batch;
// what a stage throws comes back once and stops every stage.
#include "engine/check/batch_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace tolvane {
namespace {

struct Rec {
  long value;
  int left;  // records of its run still to come, itself included
  bool marked;
};

constexpr std::size_t kNever = static_cast<std::size_t>(-1);

// Two stages: the first marks each record and notes beside its batch the
// batch's first value; the second keeps what it sees, and must find each
// record marked and the note of its own batch. A stage throws std::bad_alloc
// at the record it is given as number `throw_at` (from 0).
struct TwoStages {
  std::size_t throws = 0;  // which stage throws
  std::size_t throw_at = kNever;
  std::vector<long> first, second;
  std::size_t thrown_batch = kNever;  // where the batch the first stage threw in starts
  std::vector<long> notes = std::vector<long>(3);
  std::string faults;

  std::vector<BatchPipe<Rec>::Stage> Stages() {
    return {[this](Rec* records, std::size_t count, std::size_t slot) {
              if (records[count - 1].left != 1) faults += "a run split; ";
              notes.at(slot) = records[0].value;
              const std::size_t start = first.size();
              for (std::size_t i = 0; i < count; ++i) {
                if (throws == 0 && first.size() == throw_at) {
                  thrown_batch = start;
                  throw std::bad_alloc();
                }
                first.push_back(records[i].value);
                records[i].marked = true;
              }
            },
            [this](Rec* records, std::size_t count, std::size_t slot) {
              if (notes.at(slot) != records[0].value) faults += "another batch's note; ";
              for (std::size_t i = 0; i < count; ++i) {
                if (throws == 1 && second.size() == throw_at) throw std::bad_alloc();
                if (!records[i].marked) faults += "not marked; ";
                second.push_back(records[i].value);
              }
            }};
  }
};

// Values 1 to `count`, alone and in runs of three.
std::vector<long> Feed(const BatchPipe<Rec>& pipe, std::size_t count) {
  std::vector<long> sent;
  long value = 0;
  while (sent.size() < count) {
    if (value % 4 == 1 && sent.size() + 3 <= count) {
      Rec* room = pipe.Room(3);
      for (int i = 0; i < 3; ++i) {
        room[i] = {++value, 3 - i, false};
        sent.push_back(value);
      }
    } else {
      pipe.Push({++value, 1, false});
      sent.push_back(value);
    }
  }
  return sent;
}

TEST(BatchPipeTest, EveryStageSeesEveryRecordInOrderAfterTheOneBefore) {
  for (const bool threads : {true, false}) {
    for (const std::size_t batch : {std::size_t{3}, std::size_t{8}, kPipeBatch}) {
      for (const std::size_t count : {std::size_t{0}, std::size_t{1}, batch, 5 * batch + 2}) {
        TwoStages stages;
        std::vector<long> sent;
        {
          BatchPipe<Rec> pipe(stages.Stages(), {batch, threads});
          sent = Feed(pipe, count);
          pipe.Settle();
          EXPECT_EQ(stages.second, sent);
          // More after settling, and settling again.
          const std::vector<long> more = Feed(pipe, 2 * batch);
          sent.insert(sent.end(), more.begin(), more.end());
          pipe.Settle();
        }
        const std::string what = "threads " + std::to_string(threads) + ", batch " +
                                 std::to_string(batch) + ", count " + std::to_string(count);
        EXPECT_EQ(stages.first, sent) << what;
        EXPECT_EQ(stages.second, sent) << what;
        EXPECT_EQ(stages.faults, "") << what;
      }
    }
  }
}

TEST(BatchPipeTest, WhatAStageThrowsComesBackOnceAndStopsEveryStage) {
  constexpr std::size_t kBatch = 8;
  for (const bool threads : {true, false}) {
    for (const std::size_t throws : {std::size_t{0}, std::size_t{1}}) {
      for (const std::size_t throw_at : {std::size_t{2}, 5 * kBatch + 1}) {
        const std::string what = "threads " + std::to_string(threads) + ", stage " +
                                 std::to_string(throws) + ", at " + std::to_string(throw_at);
        TwoStages stages;
        stages.throws = throws;
        stages.throw_at = throw_at;
        int thrown = 0;
        std::vector<long> sent;
        {
          BatchPipe<Rec> pipe(stages.Stages(), {kBatch, threads});
          for (int round = 0; round < 3; ++round) {
            try {
              const std::vector<long> more = Feed(pipe, 4 * kBatch);
              sent.insert(sent.end(), more.begin(), more.end());
              pipe.Settle();
            } catch (const std::bad_alloc&) {
              ++thrown;
            }
          }
        }
        EXPECT_EQ(thrown, 1) << what;
        EXPECT_EQ(stages.faults, "") << what;
        // What each stage saw is where the values start, up to the record
        // that threw at the most; the second stage saw no record of the
        // batch the first threw in.
        const std::size_t stop_second = throws == 1 ? throw_at : stages.thrown_batch;
        EXPECT_LE(stages.first.size(), throws == 0 ? throw_at : sent.size()) << what;
        EXPECT_LE(stages.second.size(), stop_second) << what;
        for (const std::vector<long>* seen : {&stages.first, &stages.second}) {
          ASSERT_LE(seen->size(), sent.size()) << what;
          EXPECT_TRUE(std::equal(seen->begin(), seen->end(), sent.begin())) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolvane
