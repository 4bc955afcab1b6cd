// A router file followed as its controller runs it: line by line, through
// its O-word programs and parameters, every block applied to one router
// state. The check of an output and the GRBL-safe conversion both follow the
// router side so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/decimal.h"
#include "engine/gcode/program.h"
#include "engine/gcode/router.h"
#include "engine/gcode/words.h"

namespace tolvane {

class RouterReader : private LineRunner {
 public:
  // What a caller does with each block the controller runs.
  class Client {
   public:
    virtual ~Client() = default;
    // `block`, the words of `line` with plain numbers, has been applied to
    // the reader's state (state() is as after it) and did `effect`.
    virtual void OnBlock(std::string_view line, const Block& block, const BlockEffect& effect) = 0;
  };

  // `expand_limit`: the lines the file's loops and calls may run (see
  // ProgramReader).
  explicit RouterReader(uint64_t expand_limit = ProgramReader::kDefaultExpandLimit)
      : program_(expand_limit) {}

  // Reads the words of the file's next line, line `number`, and runs what the controller
  // runs for it (nothing, the line's block, or the blocks of a subroutine or
  // loop), calling `client` for each block in order. Returns false, with
  // `error` set, for a line ProgramReader cannot follow; the file is not
  // followed past it.
  // NOTE: inline, as the calls it makes are: it runs for every line of a job
  // the check or GRBL-safe cannot take a shorter way with.
  // `read`, when given, is what ParseBlock makes of `line`, read ahead.
  bool Feed(std::string_view line, std::size_t number, Client& client, std::string& error,
            const Block* read = nullptr) {
    client_ = &client;
    return program_.Feed(line, number, *this, error, read);
  }
  // At the end of the file: see ProgramReader::Finished.
  bool Finished(std::string& error, std::size_t& line) const {
    return program_.Finished(error, line);
  }

  const RouterState& state() const { return state_; }
  // See ProgramReader::Pristine.
  bool Pristine() const { return program_.Pristine(); }
  // Takes up `state` as its own, for a reader that stands in for another
  // whose state it was, both Pristine.
  void Resume(const RouterState& state) { state_ = state; }
  // True while a subroutine body or an O-word block is being kept: its lines
  // run nothing yet.
  bool defining() const { return program_.defining(); }
  // See ProgramReader::ChargeLines.
  void ChargeLines(uint64_t lines) { program_.ChargeLines(lines); }
  // For a caller that followed a run of plain lines itself: see the free
  // TakePlainBlocks.
  void TakePlainBlocks(int motion, const Decimal* x, const Decimal* y, const Decimal* feed) {
    tolvane::TakePlainBlocks(state_, motion, x, y, feed);
  }

 private:
  // Applies a block ProgramReader runs, then hands it to the client.
  void Run(std::string_view line, const Block& block) override;

  ProgramReader program_;
  RouterState state_;
  Client* client_ = nullptr;  // the one of the line being fed
};

}  // namespace tolvane
