#include "engine/gcode/expression.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/base/ascii.h"
#include "engine/base/number_text.h"

namespace tolvane {
namespace {

// Brackets and parameter references nest at most this deep: a line of a
// megabyte of "[" must not run the stack out.
constexpr int kMaxNesting = 64;
// How close two values are for EQ and NE: the controllers compare so, since
// values that went through arithmetic are seldom exactly equal.
constexpr double kEqualTolerance = 1e-4;
// How close a parameter's number must be to a whole number.
constexpr double kIndexTolerance = 1e-4;
// Longest piece of a line quoted in an error.
constexpr std::size_t kQuoted = 24;

bool IsLetter(char c) { return AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'Z'; }

enum class Op {
  kPower,
  kTimes,
  kDivide,
  kMod,
  kPlus,
  kMinus,
  kEq,
  kNe,
  kGt,
  kGe,
  kLt,
  kLe,
  kAnd,
  kOr,
  kXor
};

int Precedence(Op op) {
  switch (op) {
    case Op::kPower:
      return 5;
    case Op::kTimes:
    case Op::kDivide:
    case Op::kMod:
      return 4;
    case Op::kPlus:
    case Op::kMinus:
      return 3;
    case Op::kEq:
    case Op::kNe:
    case Op::kGt:
    case Op::kGe:
    case Op::kLt:
    case Op::kLe:
      return 2;
    default:
      return 1;
  }
}

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text.substr(0, kQuoted));
  if (text.size() > kQuoted) quoted += "...";
  return JoinText({quoted, "\""});
}

// One line's text read from a position on.
class Reader {
 public:
  Reader(std::string_view text, std::size_t i, const Parameters& parameters, std::string& error)
      : text_(text), i_(i), parameters_(parameters), error_(error) {}

  std::size_t at() const { return i_; }

  void Blanks() {
    while (i_ < text_.size() && IsSpace(text_[i_])) ++i_;
  }

  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  // A value with an optional sign.
  bool Value(double& value) {
    if (++depth_ > kMaxNesting) return Fail("expressions nest deeper than 64");
    const bool ok = SignedValue(value);
    --depth_;
    return ok;
  }

  // "[" expression "]", at the "[".
  bool Bracketed(double& value) {
    Blanks();
    if (i_ >= text_.size() || text_[i_] != '[') return Fail("a \"[\" is missing");
    if (++depth_ > kMaxNesting) return Fail("expressions nest deeper than 64");
    ++i_;
    bool ok = Value(value) && Climb(value, 0);
    if (ok) {
      Blanks();
      if (i_ >= text_.size() || text_[i_] != ']') {
        ok = Fail(JoinText({"expression ", Quoted(text_.substr(start_)), " lacks its \"]\""}));
      } else {
        ++i_;
      }
    }
    --depth_;
    return ok;
  }

  // A parameter's name or number, after its "#".
  bool Reference(ParameterRef& ref) {
    Blanks();
    if (i_ < text_.size() && text_[i_] == '<') {
      const std::size_t close = text_.find('>', i_);
      if (close == std::string_view::npos) return Fail("a parameter name lacks its \">\"");
      ref.index = 0;
      ref.name.clear();
      for (std::size_t k = i_ + 1; k < close; ++k) {
        const char c = text_[k];
        if (!IsSpace(c)) ref.name += IsLetter(c) ? static_cast<char>(AsciiUpper(c) - 'A' + 'a') : c;
      }
      if (ref.name.empty()) return Fail("a parameter has an empty name");
      i_ = close + 1;
      return true;
    }
    double number = 0.0;
    if (!Value(number)) return false;
    const double rounded = std::round(number);
    if (std::fabs(number - rounded) > kIndexTolerance || rounded < 1 ||
        rounded >= Parameters::kNumbered) {
      return Fail(JoinText({"parameter #", FixedText(number, 4, true), " is none of #1 to #5399"}));
    }
    ref.index = static_cast<int>(rounded);
    ref.name.clear();
    return true;
  }

  // Reads operators and their right-hand values while they bind at least as
  // tightly as `lowest`, folding them into `left`.
  bool Climb(double& left, int lowest) {
    for (;;) {
      const std::size_t before = i_;
      Op op;
      if (!Operator(op) || Precedence(op) < lowest) {
        i_ = before;
        return error_.empty();
      }
      double right = 0.0;
      if (!Value(right)) return false;
      for (;;) {
        const std::size_t here = i_;
        Op next;
        const bool more = Operator(next);
        i_ = here;
        if (!more || Precedence(next) <= Precedence(op)) break;
        if (!Climb(right, Precedence(op) + 1)) return false;
      }
      if (!Apply(op, left, right)) return false;
    }
  }

  void MarkStart() { start_ = i_; }

 private:
  bool SignedValue(double& value) {
    Blanks();
    bool negative = false;
    if (i_ < text_.size() && (text_[i_] == '-' || text_[i_] == '+')) {
      negative = text_[i_] == '-';
      ++i_;
      Blanks();
    }
    if (!UnsignedValue(value)) return false;
    if (negative) value = -value;
    return true;
  }

  bool UnsignedValue(double& value) {
    if (i_ >= text_.size()) return Fail("a value is missing at the end of the line");
    const char c = text_[i_];
    if (c == '[') return Bracketed(value);
    if (c == '#') {
      ++i_;
      ParameterRef ref;
      return Reference(ref) && ReadParameter(parameters_, ref, value, error_);
    }
    if (IsLetter(c)) return Function(value);
    const std::size_t begin = i_;
    switch (ReadNumber(text_, i_, value)) {
      case NumberRead::kNumber:
        return true;
      case NumberRead::kBad:
        return Fail(JoinText(
            {"the number ", Quoted(text_.substr(begin, i_ - begin + 1)), " cannot be read"}));
      case NumberRead::kNone:
        break;
    }
    return Fail(JoinText({"a value is missing before ", Quoted(text_.substr(begin))}));
  }

  std::string Letters() {
    std::string word;
    while (i_ < text_.size() && IsLetter(text_[i_])) {
      word += AsciiUpper(text_[i_]);
      ++i_;
    }
    return word;
  }

  bool Function(double& value) {
    const std::size_t begin = i_;
    const std::string name = Letters();
    if (name == "EXISTS") {
      Blanks();
      if (i_ >= text_.size() || text_[i_] != '[') return Fail("EXISTS lacks its \"[\"");
      ++i_;
      Blanks();
      if (i_ >= text_.size() || text_[i_] != '#') return Fail("EXISTS takes a parameter");
      ++i_;
      ParameterRef ref;
      if (!Reference(ref)) return false;
      Blanks();
      if (i_ >= text_.size() || text_[i_] != ']') return Fail("EXISTS lacks its \"]\"");
      ++i_;
      double ignored = 0.0;
      std::string unset;
      value = ReadParameter(parameters_, ref, ignored, unset) ? 1.0 : 0.0;
      return true;
    }
    double x = 0.0;
    if (name == "ATAN") {
      double y = 0.0;
      if (!Bracketed(x)) return false;
      Blanks();
      if (i_ >= text_.size() || text_[i_] != '/') return Fail("ATAN is written ATAN[y]/[x]");
      ++i_;
      if (!Bracketed(y)) return false;
      value = Degrees(std::atan2(x, y));
      return true;
    }
    static constexpr std::string_view kNames[] = {"ABS", "ACOS", "ASIN",  "COS", "EXP",  "FIX",
                                                  "FUP", "LN",   "ROUND", "SIN", "SQRT", "TAN"};
    bool known = false;
    for (std::string_view known_name : kNames) known = known || name == known_name;
    if (!known)
      return Fail(JoinText({"the word ", Quoted(text_.substr(begin)), " is no function"}));
    if (!Bracketed(x)) return false;
    if (name == "ABS") {
      value = std::fabs(x);
    } else if (name == "ACOS" || name == "ASIN") {
      if (x < -1.0 || x > 1.0)
        return Fail(JoinText({name, " of ", FixedText(x, 4, true), ", outside -1..1"}));
      value = Degrees(name == "ACOS" ? std::acos(x) : std::asin(x));
    } else if (name == "COS") {
      value = std::cos(Radians(x));
    } else if (name == "SIN") {
      value = std::sin(Radians(x));
    } else if (name == "TAN") {
      value = std::tan(Radians(x));
    } else if (name == "EXP") {
      value = std::exp(x);
    } else if (name == "FIX") {
      value = std::floor(x);
    } else if (name == "FUP") {
      value = std::ceil(x);
    } else if (name == "ROUND") {
      value = std::round(x);
    } else if (name == "LN") {
      if (!(x > 0.0)) return Fail(JoinText({"LN of ", FixedText(x, 4, true), ", not above 0"}));
      value = std::log(x);
    } else {
      if (x < 0.0) return Fail(JoinText({"SQRT of ", FixedText(x, 4, true), ", below 0"}));
      value = std::sqrt(x);
    }
    return Finite(value);
  }

  bool Finite(double value) { return std::isfinite(value) ? true : Fail("a value out of range"); }

  // Reads a binary operator; false (position undefined) where there is none.
  bool Operator(Op& op) {
    Blanks();
    if (i_ >= text_.size()) return false;
    const char c = text_[i_];
    const auto one = [&](Op found) {
      ++i_;
      op = found;
      return true;
    };
    if (c == '*') {
      if (i_ + 1 < text_.size() && text_[i_ + 1] == '*') {
        ++i_;
        return one(Op::kPower);
      }
      return one(Op::kTimes);
    }
    if (c == '/') return one(Op::kDivide);
    if (c == '+') return one(Op::kPlus);
    if (c == '-') return one(Op::kMinus);
    if (c == ']') return false;
    if (!IsLetter(c))
      return Fail(JoinText({"an operator is missing before ", Quoted(text_.substr(i_))}));
    const std::size_t begin = i_;
    const std::string word = Letters();
    static constexpr struct {
      std::string_view name;
      Op op;
    } kWords[] = {{"MOD", Op::kMod}, {"EQ", Op::kEq},  {"NE", Op::kNe}, {"GT", Op::kGt},
                  {"GE", Op::kGe},   {"LT", Op::kLt},  {"LE", Op::kLe}, {"AND", Op::kAnd},
                  {"OR", Op::kOr},   {"XOR", Op::kXor}};
    for (const auto& w : kWords) {
      if (word == w.name) {
        op = w.op;
        return true;
      }
    }
    return Fail(JoinText({"the word ", Quoted(text_.substr(begin)), " is no operator"}));
  }

  bool Apply(Op op, double& left, double right) {
    switch (op) {
      case Op::kPower:
        left = std::pow(left, right);
        break;
      case Op::kTimes:
        left *= right;
        break;
      case Op::kDivide:
        if (right == 0.0) return Fail("a division by zero");
        left /= right;
        break;
      case Op::kMod: {
        if (right == 0.0) return Fail("MOD by zero");
        double rest = std::fmod(left, right);
        if (rest < 0.0) rest += std::fabs(right);
        left = rest;
        break;
      }
      case Op::kPlus:
        left += right;
        break;
      case Op::kMinus:
        left -= right;
        break;
      case Op::kEq:
        left = std::fabs(left - right) < kEqualTolerance;
        break;
      case Op::kNe:
        left = !(std::fabs(left - right) < kEqualTolerance);
        break;
      case Op::kGt:
        left = left > right;
        break;
      case Op::kGe:
        left = left >= right;
        break;
      case Op::kLt:
        left = left < right;
        break;
      case Op::kLe:
        left = left <= right;
        break;
      case Op::kAnd:
        left = left != 0.0 && right != 0.0;
        break;
      case Op::kOr:
        left = left != 0.0 || right != 0.0;
        break;
      case Op::kXor:
        left = (left != 0.0) != (right != 0.0);
        break;
    }
    return Finite(left);
  }

  std::string_view text_;
  std::size_t i_;
  const Parameters& parameters_;
  std::string& error_;
  int depth_ = 0;
  std::size_t start_ = 0;
};

// NOTE: built with += rather than "text" + std::string, on which g++ 12 warns
// wrongly (-Wrestrict).
std::string RefText(const ParameterRef& ref) {
  std::string text = "#";
  if (ref.name.empty()) {
    text += std::to_string(ref.index);
  } else {
    text += '<';
    text += ref.name;
    text += '>';
  }
  return text;
}

}  // namespace

Parameters::Parameters()
    : numbered(kNumbered, 0.0), machine_set(kNumbered - kMachineFirst, false), scopes(1) {}

bool ReadParameter(const Parameters& parameters, const ParameterRef& ref, double& value,
                   std::string& error) {
  if (ref.name.empty()) {
    if (ref.index >= Parameters::kMachineFirst &&
        !parameters.machine_set[ref.index - Parameters::kMachineFirst]) {
      error =
          JoinText({RefText(ref), " holds the machine's own state, which the file does not tell"});
      return false;
    }
    value = parameters.numbered[ref.index];
    return true;
  }
  const auto& names = ref.name[0] == '_' ? parameters.globals : parameters.scopes.back().named;
  const auto found = names.find(ref.name);
  if (found == names.end()) {
    error = JoinText({RefText(ref), " is read before it is set"});
    return false;
  }
  value = found->second;
  return true;
}

bool WriteParameter(Parameters& parameters, const ParameterRef& ref, double value,
                    std::string& error) {
  if (ref.name.empty()) {
    parameters.numbered_written = true;
    parameters.numbered[ref.index] = value;
    if (ref.index >= Parameters::kMachineFirst) {
      parameters.machine_set[ref.index - Parameters::kMachineFirst] = true;
    }
    return true;
  }
  auto& names = ref.name[0] == '_' ? parameters.globals : parameters.scopes.back().named;
  const auto found = names.find(ref.name);
  if (found != names.end()) {
    found->second = value;
    return true;
  }
  if (parameters.named_count >= Parameters::kMaxNamed) {
    error = JoinText(
        {"it sets more than ", std::to_string(Parameters::kMaxNamed), " named parameters"});
    return false;
  }
  ++parameters.named_count;
  names.emplace(ref.name, value);
  return true;
}

void EnterCall(Parameters& parameters, const std::vector<double>& arguments) {
  Parameters::Scope& scope = parameters.scopes.emplace_back();
  parameters.numbered_written = true;
  for (int k = 0; k < Parameters::kCallParameters; ++k) {
    scope.saved[k] = parameters.numbered[k + 1];
    parameters.numbered[k + 1] =
        static_cast<std::size_t>(k) < arguments.size() ? arguments[k] : 0.0;
  }
}

void LeaveCall(Parameters& parameters) {
  Parameters::Scope& scope = parameters.scopes.back();
  for (int k = 0; k < Parameters::kCallParameters; ++k) {
    parameters.numbered[k + 1] = scope.saved[k];
  }
  parameters.named_count -= scope.named.size();
  parameters.scopes.pop_back();
}

bool ReadValue(std::string_view text, std::size_t& i, const Parameters& parameters, double& value,
               std::string& error) {
  Reader reader(text, i, parameters, error);
  reader.MarkStart();
  if (!reader.Value(value)) return false;
  i = reader.at();
  return true;
}

bool NeedsEvaluation(std::string_view line) {
  // NOTE: nearly every line holds neither; two vector searches tell, where
  // find_first_of calls memchr once for each byte of the line. An empty
  // line may have no bytes at all, which memchr must not be given.
  if (line.empty()) return false;
  if (std::memchr(line.data(), '#', line.size()) == nullptr &&
      std::memchr(line.data(), '[', line.size()) == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ';') return false;
    if (c == '(') {
      const std::size_t close = line.find(')', i);
      if (close == std::string_view::npos) return false;
      i = close;
      continue;
    }
    if (c == '#' || c == '[') return true;
  }
  return false;
}

std::string JoinText(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

std::string WithoutComments(std::string_view line) {
  std::string text;
  text.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ';') break;
    if (c == '(') {
      const std::size_t close = line.find(')', i);
      if (close == std::string_view::npos) break;
      i = close;
      text += ' ';
      continue;
    }
    text += c;
  }
  return text;
}

bool ReadEvaluatedBlock(std::string_view line, const Parameters& parameters, Block& block,
                        std::vector<Assignment>& assignments, std::string& error) {
  block.words.clear();
  block.o_keyword.clear();
  block.dollar = false;
  block.percent = false;
  block.bad.clear();
  assignments.clear();
  const std::string text = WithoutComments(line);
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && IsSpace(text[i])) ++i;
  };
  blanks();
  if (i < text.size() && text[i] == '$') {
    block.dollar = true;
    return true;
  }
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      Reader ref_reader(text, i + 1, parameters, error);
      Assignment& assignment = assignments.emplace_back();
      if (!ref_reader.Reference(assignment.ref)) return false;
      ref_reader.Blanks();
      i = ref_reader.at();
      if (i >= text.size() || text[i] != '=') {
        error = JoinText(
            {"parameter ", RefText(assignment.ref), " is read where a word or \"=\" belongs"});
        return false;
      }
      ++i;
      if (!ReadValue(text, i, parameters, assignment.value, error)) return false;
      blanks();
      continue;
    }
    if (c == '%') block.percent = true;
    ++i;
    if (!IsLetter(c)) {
      if (c == ',' || c == '.' || c == '+' || c == '-' || c == '[' || c == ']' ||
          (c >= '0' && c <= '9')) {
        error = JoinText({"the text ", Quoted(text.substr(i - 1)), " is no word"});
        return false;
      }
      continue;
    }
    const char letter = AsciiUpper(c);
    if (letter == 'O') {
      error = "an O-word stands inside the line";
      return false;
    }
    blanks();
    const char next = i < text.size() ? text[i] : '\0';
    if (!(next == '#' || next == '[' || next == '+' || next == '-' || next == '.' ||
          (next >= '0' && next <= '9'))) {
      error = JoinText({"the word \"", std::string(1, letter), "\" has no number"});
      return false;
    }
    Word word;
    word.letter = letter;
    word.has_value = true;
    const std::size_t begin = i;
    if (!ReadValue(text, i, parameters, word.value, error)) return false;
    if ((letter == 'G' && !KnownGCode(word.value)) ||
        (letter == 'M' && word.value != std::round(word.value))) {
      error =
          JoinText({"\"", std::string(1, letter), FixedText(word.value, 4, true),
                    "\" is no command (from ", Quoted(text.substr(begin - 1, i - begin + 1)), ")"});
      return false;
    }
    block.words.push_back(word);
    blanks();
    if (i < text.size() && (text[i] == ',' || text[i] == '.' || text[i] == '+' || text[i] == '-')) {
      error = JoinText({"the number of ", Quoted(text.substr(begin - 1)), " cannot be read"});
      return false;
    }
  }
  return true;
}

bool Assign(Parameters& parameters, const std::vector<Assignment>& assignments,
            std::string& error) {
  for (const Assignment& a : assignments) {
    if (!WriteParameter(parameters, a.ref, a.value, error)) return false;
  }
  return true;
}

}  // namespace tolvane
