#include "engine/check/stream_commands.h"

#include "engine/base/number_text.h"
#include "engine/grbl/realtime.h"

namespace tolvane {
namespace {

// How a command byte is named: the character itself when it is printable.
std::string ByteName(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F) return std::string("\"") + static_cast<char>(byte) + '"';
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[byte >> 4] + kHex[byte & 15];
}

}  // namespace

void StreamCommands::Note(std::string_view output_line, std::size_t input_line) {
  bool seen[256] = {};
  std::vector<unsigned char> found;
  for (const char c : output_line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '!' || seen[byte] || GrblRealtimeCommand(byte).empty()) continue;
    seen[byte] = true;
    found.push_back(byte);
  }
  if (found.empty() || input_line == last_line_) return;
  last_line_ = input_line;
  if (listed_.size() >= kListed) {
    ++more_;
    return;
  }
  std::string commands;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i > 0) commands += i + 1 == found.size() ? " and " : ", ";
    commands += ByteName(found[i]) + " (" + std::string(GrblRealtimeCommand(found[i])) + ")";
  }
  listed_.push_back({input_line, std::move(commands), found.size() > 1});
}

void StreamCommands::Absorb(const StreamCommands& ahead, std::size_t line_base) {
  for (const Finding& f : ahead.listed_) {
    if (listed_.size() >= kListed) {
      ++more_;
      continue;
    }
    listed_.push_back({f.input_line + line_base, f.commands, f.several});
  }
  more_ += ahead.more_;
  if (ahead.last_line_ != 0) last_line_ = ahead.last_line_ + line_base;
}

void StreamCommands::Report(std::vector<std::string>& lines, std::string_view step) const {
  for (const Finding& f : listed_) {
    lines.push_back("Check: input line " + WholeText(f.input_line) + " holds " + f.commands +
                    (f.several ? ", real-time commands GRBL acts on wherever they stand"
                               : ", a real-time command GRBL acts on wherever it stands") +
                    ", even in a comment" + (&f == &listed_.front() ? std::string(step) : "") +
                    ".");
  }
  if (more_ > 0) {
    lines.push_back("Check: " + WholeText(more_) +
                    " more input lines hold real-time commands GRBL acts on.");
  }
}

}  // namespace tolvane
