#include "engine/gcode/program.h"

#include <algorithm>

#include <cmath>
#include <string>

#include "engine/base/ascii.h"
#include "engine/base/number_text.h"

namespace tolvane {
namespace {

// "O100" or "O<name>", as the file names it.
std::string LabelText(const std::string& label) {
  if (!label.empty() && label[0] >= '0' && label[0] <= '9') return JoinText({"O", label});
  return JoinText({"O<", label, ">"});
}

bool IsLetter(char c) { return AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'Z'; }

// M98 and M99, the subprograms of another kind, which are not followed.
bool CallsSubprogram(const Word& w) { return w.letter == 'M' && (w.value == 98 || w.value == 99); }
bool CallsSubprogram(const Block& block) {
  for (const Word& w : block.words) {
    if (CallsSubprogram(w)) return true;
  }
  return false;
}

bool OnlyBlanks(std::string_view text) {
  for (const char c : text) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

}  // namespace

ProgramReader::ProgramReader(uint64_t expand_limit) : expand_limit_(expand_limit) {}

bool ProgramReader::Feed(std::string_view line, std::size_t number, LineRunner& runner,
                         std::string& error, const Block* read) {
  line_ = number;
  if (read == nullptr) {
    ParseBlock(line, block_);
    read = &block_;
  }
  const std::vector<Word>& words = read->words;
  if (!words.empty() && (words[0].letter == 'O' ||
                         (words.size() > 1 && words[0].letter == 'N' && words[1].letter == 'O'))) {
    return FeedOLine(line, runner, error);
  }
  if (recording_ != Recording::kNone) return Keep(line, nullptr, runner, error);
  if (read->evaluate) return RunLine(line, nullptr, runner, error);
  // NOTE: nearly every line: plain numbers that read, no subprogram word.
  if (read->bad.empty() && !CallsSubprogram(*read)) {
    runner.Run(line, *read);
    return true;
  }
  return RunLine(line, read, runner, error);
}

bool ProgramReader::Finished(std::string& error, std::size_t& line) const {
  if (recording_ == Recording::kSub) {
    error = JoinText({"subroutine ", LabelText(sub_label_), " has no endsub"});
    line = opened_line_;
    return false;
  }
  if (recording_ == Recording::kBlock && !open_.empty()) {
    const Open& open = open_.back();
    const char* end = open.keyword == Keyword::kIf       ? "endif"
                      : open.keyword == Keyword::kWhile  ? "endwhile"
                      : open.keyword == Keyword::kRepeat ? "endrepeat"
                                                         : "while";
    error = JoinText({LabelText(open.label), " has no ", end});
    line = kept_[open.index].source_line;
    return false;
  }
  return true;
}

bool ProgramReader::ReadOLine(std::string_view line, OLine& o, std::string& error) {
  const std::string text = WithoutComments(line);
  std::size_t i = text.find_first_of("Oo");
  if (i == std::string::npos) {
    error = "an O-word cannot be read";
    return false;
  }
  ++i;
  while (i < text.size() && IsSpace(text[i])) ++i;
  o.label.clear();
  if (i < text.size() && text[i] == '<') {
    const std::size_t close = text.find('>', i);
    if (close == std::string::npos) {
      error = "an O-word's name lacks its \">\"";
      return false;
    }
    for (std::size_t k = i + 1; k < close; ++k) {
      const char c = text[k];
      if (!IsSpace(c)) o.label += IsLetter(c) ? static_cast<char>(AsciiUpper(c) - 'A' + 'a') : c;
    }
    i = close + 1;
  } else {
    double number = 0.0;
    if (ReadNumber(text, i, number) != NumberRead::kNumber || number < 0 ||
        number != std::floor(number) || number > 1e9) {
      error = "an O-word has no number that can be read";
      return false;
    }
    o.label = std::to_string(static_cast<long>(number));
  }
  if (o.label.empty()) {
    error = "an O-word has an empty name";
    return false;
  }
  while (i < text.size() && IsSpace(text[i])) ++i;
  o.word.clear();
  while (i < text.size() && IsLetter(text[i])) {
    o.word += static_cast<char>(AsciiUpper(text[i]) - 'A' + 'a');
    ++i;
  }
  o.rest = text.substr(i);
  static constexpr struct {
    std::string_view word;
    Keyword keyword;
  } kKeywords[] = {{"", Keyword::kNumber},           {"sub", Keyword::kSub},
                   {"endsub", Keyword::kEndsub},     {"call", Keyword::kCall},
                   {"return", Keyword::kReturn},     {"if", Keyword::kIf},
                   {"elseif", Keyword::kElseif},     {"else", Keyword::kElse},
                   {"endif", Keyword::kEndif},       {"while", Keyword::kWhile},
                   {"endwhile", Keyword::kEndwhile}, {"do", Keyword::kDo},
                   {"break", Keyword::kBreak},       {"continue", Keyword::kContinue},
                   {"repeat", Keyword::kRepeat},     {"endrepeat", Keyword::kEndrepeat}};
  o.keyword = Keyword::kUnknown;
  for (const auto& k : kKeywords) {
    if (o.word == k.word) o.keyword = k.keyword;
  }
  return true;
}

bool ProgramReader::FeedOLine(std::string_view line, LineRunner& runner, std::string& error) {
  OLine o;
  if (!ReadOLine(line, o, error)) return false;
  if (recording_ != Recording::kNone) return Keep(line, &o, runner, error);
  const std::string name = LabelText(o.label) + " " + o.word;
  switch (o.keyword) {
    case Keyword::kNumber:
      return true;
    case Keyword::kSub:
      recording_ = Recording::kSub;
      sub_label_ = o.label;
      first_kept_ = static_cast<uint32_t>(kept_.size());
      opened_line_ = line_;
      open_.clear();
      return true;
    case Keyword::kCall:
      return Call(o, error) && RunFrames(runner, error);
    case Keyword::kIf:
    case Keyword::kWhile:
    case Keyword::kDo:
    case Keyword::kRepeat:
      recording_ = Recording::kBlock;
      first_kept_ = static_cast<uint32_t>(kept_.size());
      opened_line_ = line_;
      open_.clear();
      return Keep(line, &o, runner, error);
    case Keyword::kUnknown:
      error = JoinText({"O-word \"", o.word, "\" (", LabelText(o.label), ") is not supported"});
      return false;
    case Keyword::kEndsub:
    case Keyword::kReturn:
      error = JoinText({name, " stands outside any subroutine"});
      return false;
    default:
      error = JoinText({name, " comes without its opening line"});
      return false;
  }
}

bool ProgramReader::Keep(std::string_view line, const OLine* o, LineRunner& runner,
                         std::string& error) {
  if (o && o->keyword == Keyword::kNumber) return true;
  if (kept_.size() >= kMaxBodyLines || text_.size() + line.size() > kMaxBodyBytes) {
    error = "its subroutines are too large";
    return false;
  }
  Kept k;
  k.begin = static_cast<uint32_t>(text_.size());
  k.size = static_cast<uint32_t>(line.size());
  k.source_line = static_cast<uint32_t>(line_);
  k.o_line = o != nullptr;
  k.evaluate = !o && NeedsEvaluation(line);
  if (o) {
    k.keyword = o->keyword;
    k.o = static_cast<uint32_t>(o_lines_.size());
    o_lines_.push_back(*o);
  }
  const auto index = static_cast<uint32_t>(kept_.size());
  kept_.push_back(k);
  text_.append(line);
  if (!o) return true;
  if (!Structure(*o, index, error)) return false;
  if (recording_ != Recording::kBlock || !open_.empty()) return true;
  // The construct at the top level is closed: it runs now, and is then
  // forgotten.
  recording_ = Recording::kNone;
  frames_.push_back({first_kept_, index + 1, false});
  const bool ok = RunFrames(runner, error);
  text_.resize(kept_[first_kept_].begin);
  o_lines_.resize(kept_[first_kept_].o);
  kept_.resize(first_kept_);
  return ok;
}

bool ProgramReader::Structure(const OLine& o, uint32_t index, std::string& error) {
  const std::string name = LabelText(o.label) + " " + o.word;
  const auto top_is = [&](Keyword keyword) {
    return !open_.empty() && open_.back().keyword == keyword && open_.back().label == o.label;
  };
  Kept& k = kept_[index];
  switch (o.keyword) {
    case Keyword::kSub:
      error = JoinText({"subroutine ", LabelText(o.label), " is defined inside ",
                        (recording_ == Recording::kSub ? "another" : "an O-word block")});
      return false;
    case Keyword::kEndsub:
      if (recording_ != Recording::kSub) {
        error = JoinText({name, " stands outside any subroutine"});
        return false;
      }
      if (o.label != sub_label_) {
        error = JoinText({name, " does not end subroutine ", LabelText(sub_label_)});
        return false;
      }
      if (!open_.empty()) {
        error = JoinText({name, " comes before ", LabelText(open_.back().label), " is closed"});
        return false;
      }
      subs_[sub_label_] = {first_kept_, index};
      recording_ = Recording::kNone;
      return true;
    case Keyword::kReturn:
      if (recording_ != Recording::kSub || o.label != sub_label_) {
        error = JoinText({name, " stands outside its subroutine"});
        return false;
      }
      return true;
    case Keyword::kCall:
      return true;
    case Keyword::kWhile:
      if (top_is(Keyword::kDo)) {
        k.keyword = Keyword::kDoWhile;
        k.match = static_cast<int32_t>(open_.back().index);
        kept_[open_.back().index].match = static_cast<int32_t>(index);
        open_.pop_back();
        return true;
      }
      [[fallthrough]];
    case Keyword::kIf:
    case Keyword::kDo:
    case Keyword::kRepeat:
      open_.push_back({o.keyword, o.label, index, {index}});
      return true;
    case Keyword::kElseif:
    case Keyword::kElse:
      if (!top_is(Keyword::kIf) || kept_[open_.back().branches.back()].keyword == Keyword::kElse) {
        error = JoinText({name, " comes without its if"});
        return false;
      }
      kept_[open_.back().branches.back()].match = static_cast<int32_t>(index);
      open_.back().branches.push_back(index);
      return true;
    case Keyword::kEndif:
      if (!top_is(Keyword::kIf)) {
        error = JoinText({name, " comes without its if"});
        return false;
      }
      kept_[open_.back().branches.back()].match = static_cast<int32_t>(index);
      for (const uint32_t branch : open_.back().branches) {
        kept_[branch].end = static_cast<int32_t>(index);
      }
      open_.pop_back();
      return true;
    case Keyword::kEndwhile:
    case Keyword::kEndrepeat: {
      const Keyword opening = o.keyword == Keyword::kEndwhile ? Keyword::kWhile : Keyword::kRepeat;
      if (!top_is(opening)) {
        error = JoinText({name, " comes without its opening line"});
        return false;
      }
      k.match = static_cast<int32_t>(open_.back().index);
      kept_[open_.back().index].match = static_cast<int32_t>(index);
      open_.pop_back();
      return true;
    }
    case Keyword::kBreak:
    case Keyword::kContinue:
      for (auto open = open_.rbegin(); open != open_.rend(); ++open) {
        if (open->label == o.label && open->keyword != Keyword::kIf) {
          k.match = static_cast<int32_t>(open->index);
          return true;
        }
      }
      error = JoinText({name, " stands outside its loop"});
      return false;
    default:
      error = JoinText({"O-word \"", o.word, "\" (", LabelText(o.label), ") is not supported"});
      return false;
  }
}

bool ProgramReader::RunLine(std::string_view line, const Block* parsed, LineRunner& runner,
                            std::string& error) {
  const Block* block = parsed;
  assignments_.clear();
  if (!block) {
    if (!ReadEvaluatedBlock(line, parameters_, run_block_, assignments_, error)) return false;
    block = &run_block_;
  } else if (!block->bad.empty()) {
    error = JoinText({"the word \"", block->bad, "\" cannot be read"});
    return false;
  }
  for (const Word& w : block->words) {
    if (CallsSubprogram(w)) {
      error = w.value == 98 ? "M98 subprogram calls are not followed"
                            : "M99 (the end of an M98 subprogram) is not followed";
      return false;
    }
  }
  runner.Run(line, *block);
  return assignments_.empty() || Assign(parameters_, assignments_, error);
}

bool ProgramReader::RunFrames(LineRunner& runner, std::string& error) {
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.pc >= frame.end) {
      PopFrame();
      continue;
    }
    const uint32_t index = frame.pc++;
    if (++expanded_ > expand_limit_) {
      error = LimitError();
      return false;
    }
    if (!RunKept(index, frames_.size() - 1, runner, error)) {
      if (kept_[index].source_line != line_) {
        error += JoinText({" (at line ", WholeText(kept_[index].source_line), ")"});
      }
      frames_.clear();
      return false;
    }
  }
  return true;
}

std::string ProgramReader::LimitError() const {
  return JoinText({"its loops and subroutine calls run more than ", WholeText(expand_limit_),
                   " lines (the ExpandLimit setting)"});
}

bool ProgramReader::Condition(const std::string& rest, double& value, std::string& error) {
  std::size_t i = 0;
  while (i < rest.size() && IsSpace(rest[i])) ++i;
  if (i == rest.size() || rest[i] != '[') {
    error = "a condition in \"[...]\" is missing";
    return false;
  }
  if (!ReadValue(rest, i, parameters_, value, error)) return false;
  if (!OnlyBlanks(std::string_view(rest).substr(i))) {
    error = "the text after a condition cannot be read";
    return false;
  }
  return true;
}

bool ProgramReader::Arguments(const std::string& rest, std::vector<double>& values,
                              std::string& error) {
  std::size_t i = 0;
  for (;;) {
    while (i < rest.size() && IsSpace(rest[i])) ++i;
    if (i == rest.size()) return true;
    if (rest[i] != '[') {
      error = "a call's arguments are not each in \"[...]\"";
      return false;
    }
    if (values.size() == Parameters::kCallParameters) {
      error = "a call passes more than 30 arguments";
      return false;
    }
    double value = 0.0;
    if (!ReadValue(rest, i, parameters_, value, error)) return false;
    values.push_back(value);
  }
}

bool ProgramReader::Call(const OLine& o, std::string& error) {
  const auto found = subs_.find(o.label);
  if (found == subs_.end()) {
    error = JoinText({"it calls subroutine ", LabelText(o.label), " before defining it"});
    return false;
  }
  if (calls_ >= kMaxDepth) {
    error = JoinText({"subroutine calls nest deeper than ", std::to_string(kMaxDepth)});
    return false;
  }
  std::vector<double> arguments;
  if (!Arguments(o.rest, arguments, error)) return false;
  EnterCall(parameters_, arguments);
  ++calls_;
  frames_.push_back({found->second.first, found->second.last + 1, true});
  return true;
}

void ProgramReader::PopFrame() {
  const std::size_t frame = frames_.size() - 1;
  while (!repeats_.empty() && repeats_.back().frame == frame) repeats_.pop_back();
  if (frames_.back().call) {
    LeaveCall(parameters_);
    --calls_;
  }
  frames_.pop_back();
}

void ProgramReader::LeaveLoops(std::size_t frame, uint32_t from) {
  while (!repeats_.empty() && repeats_.back().frame == frame && repeats_.back().index >= from) {
    repeats_.pop_back();
  }
}

bool ProgramReader::RunKept(uint32_t index, std::size_t frame, LineRunner& runner,
                            std::string& error) {
  const Kept k = kept_[index];
  const std::string_view text(text_.data() + k.begin, k.size);
  if (!k.o_line) {
    if (k.evaluate) return RunLine(text, nullptr, runner, error);
    ParseBlock(text, run_block_);
    return RunLine(text, &run_block_, runner, error);
  }
  const OLine& o = o_lines_[k.o];
  uint32_t& pc = frames_[frame].pc;
  double value = 0.0;
  switch (k.keyword) {
    case Keyword::kIf: {
      if (!Condition(o.rest, value, error)) return false;
      if (value != 0.0) return true;
      // The branches after it, until one is taken.
      for (int32_t branch = k.match;;) {
        const Kept& b = kept_[branch];
        if (b.keyword != Keyword::kElseif) {
          pc = static_cast<uint32_t>(branch) + 1;
          return true;
        }
        if (++expanded_ > expand_limit_) {
          error = LimitError();
          return false;
        }
        if (!Condition(o_lines_[b.o].rest, value, error)) return false;
        if (value != 0.0) {
          pc = static_cast<uint32_t>(branch) + 1;
          return true;
        }
        branch = b.match;
      }
    }
    case Keyword::kElseif:
    case Keyword::kElse:
      // The end of a branch taken.
      pc = static_cast<uint32_t>(k.end) + 1;
      return true;
    case Keyword::kWhile:
      if (!Condition(o.rest, value, error)) return false;
      if (value == 0.0) pc = static_cast<uint32_t>(k.match) + 1;
      return true;
    case Keyword::kEndwhile:
      pc = static_cast<uint32_t>(k.match);
      return true;
    case Keyword::kDoWhile:
      if (!Condition(o.rest, value, error)) return false;
      if (value != 0.0) pc = static_cast<uint32_t>(k.match) + 1;
      return true;
    case Keyword::kRepeat:
      if (!Condition(o.rest, value, error)) return false;
      value = std::floor(value);
      if (value < 1.0) {
        pc = static_cast<uint32_t>(k.match) + 1;
      } else {
        repeats_.push_back({frame, index, value});
      }
      return true;
    case Keyword::kEndrepeat: {
      if (repeats_.empty()) return true;
      Repeat& repeat = repeats_.back();
      repeat.left -= 1.0;
      if (repeat.left >= 1.0) {
        pc = static_cast<uint32_t>(k.match) + 1;
      } else {
        repeats_.pop_back();
      }
      return true;
    }
    case Keyword::kBreak: {
      const Kept& loop = kept_[k.match];
      LeaveLoops(frame, static_cast<uint32_t>(k.match));
      pc = static_cast<uint32_t>(loop.match) + 1;
      return true;
    }
    case Keyword::kContinue: {
      const Kept& loop = kept_[k.match];
      LeaveLoops(frame, static_cast<uint32_t>(k.match) + 1);
      pc = loop.keyword == Keyword::kWhile ? static_cast<uint32_t>(k.match)
                                           : static_cast<uint32_t>(loop.match);
      return true;
    }
    case Keyword::kCall:
      return Call(o, error);
    case Keyword::kReturn:
    case Keyword::kEndsub:
      if (!OnlyBlanks(o.rest)) {
        std::size_t i = 0;
        if (!ReadValue(o.rest, i, parameters_, value, error)) return false;
        // NOTE: the value is the caller's to read, so it is set once the call's
        // own parameters are gone.
        PopFrame();
        return WriteParameter(parameters_, {0, "_value"}, value, error);
      }
      PopFrame();
      return true;
    default:
      return true;
  }
}

bool ProgramReader::Pristine() const {
  const Parameters& p = parameters_;
  const bool parameters_unset =
      p.globals.empty() && p.named_count == 0 && p.scopes.size() == 1 &&
      p.scopes.front().named.empty() &&
      (!p.numbered_written ||
       (std::all_of(p.numbered.begin(), p.numbered.end(), [](double v) { return v == 0.0; }) &&
        std::none_of(p.machine_set.begin(), p.machine_set.end(), [](bool set) { return set; })));
  return parameters_unset && expanded_ == 0 && assignments_.empty() && text_.empty() &&
         kept_.empty() && o_lines_.empty() && subs_.empty() && recording_ == Recording::kNone &&
         open_.empty() && frames_.empty() && repeats_.empty();
}

}  // namespace tolvane
