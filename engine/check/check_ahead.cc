// The part of OutputCheck that checks chunks ahead of their turn: what a
// worker warms its predicted state up with, and the check from it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/check/check.h"

namespace tolvane {

void OutputCheck::KeepWarm(const Chunk& chunk) {
  const char* const bytes = chunk.bytes.get();
  const std::size_t size = chunk.size;
  const auto record_size = [&](std::size_t at) {
    const auto kind = static_cast<unsigned char>(bytes[at]);
    if (kind < kLongRecord) return std::size_t{kind} + 2;
    uint32_t sizes[2];
    std::memcpy(sizes, bytes + at + 1, sizeof sizes);
    return kLongHeader + sizes[0] + (kind == kLines ? 0 : kind == kLongUnchanged ? 1 : sizes[1]);
  };
  if (marked_ == 0) {
    warm_size_ = 0;
    return;
  }
  // From the last mark at least kWarmBytes before the end, or the first kept.
  const std::size_t cut = size > kWarmBytes ? size - kWarmBytes : 0;
  const std::size_t marks = std::min(marked_, kMarks);
  std::size_t at = marks_[(marked_ - marks) % kMarks];
  for (std::size_t i = marked_ - marks; i < marked_; ++i) {
    if (marks_[i % kMarks] <= cut) at = marks_[i % kMarks];
  }
  std::size_t before = size;  // the record that holds `cut`, if one starts before it
  while (at < cut) {
    before = at;
    at += record_size(at);
  }
  char* const warm = warm_.get();
  std::size_t n = 0;
  if (before != size && static_cast<unsigned char>(bytes[before]) == kLines) {
    // The lines of a run that start after `cut`, as a run of their own.
    const char* const text_end = bytes + at;
    const char* first = bytes + cut;
    if (first > bytes + before + kLongHeader) {
      first = static_cast<const char*>(std::memchr(first - 1, '\n', text_end - (first - 1)));
      first = first ? first + 1 : text_end;
    } else {
      first = bytes + before + kLongHeader;
    }
    if (first < text_end) {
      warm[n++] = static_cast<char>(kLines);
      const uint32_t sizes[2] = {static_cast<uint32_t>(text_end - first), 0};
      std::memcpy(warm + n, sizes, sizeof sizes);
      n += sizeof sizes;
      std::memcpy(warm + n, first, text_end - first);
      n += text_end - first;
    }
  }
  // With the padding after the last record.
  std::memcpy(warm + n, bytes + at, size - at + kPlainPadding);
  warm_size_ = n + size - at;
}

void OutputCheck::Summarize(Chunk& chunk) {
  // Bit 1 << n for the n-th letter, either case.
  static constexpr auto kLetters = [] {
    std::array<uint64_t, 256> bits{};
    for (int c = 0; c < 26; ++c) bits['A' + c] = bits['a' + c] = uint64_t{1} << c;
    return bits;
  }();
  // Past the letters, a bit for each modal group of G and M words a line
  // names, so that the last line of each is kept: the last G line alone is
  // nearly always a move's.
  // kPlaced: a line that sets an origin or a stored position from where the
  // machine stands (G10, G28, G30, G92), which the lines before it must lead to.
  enum : int { kMotion = 26, kPlane, kUnits, kDistance, kArcDistance, kFeedMode, kWork, kPlaced,
               kSpindle, kCoolant, kKeys };
  const auto group = [](char letter, int number, bool fraction) {
    if (letter == 'M') {
      return number >= 3 && number <= 5 ? kSpindle : number >= 7 && number <= 9 ? kCoolant : -1;
    }
    if (fraction) return number == 90 || number == 91 ? +kArcDistance : number == 92 ? +kPlaced : -1;
    if (number <= 3 || (number >= 80 && number <= 89)) return +kMotion;
    if (number >= 17 && number <= 19) return +kPlane;
    if (number == 20 || number == 21) return +kUnits;
    if (number == 90 || number == 91) return +kDistance;
    if (number == 93 || number == 94) return +kFeedMode;
    if (number >= 54 && number <= 59) return +kWork;
    return number == 10 || number == 28 || number == 30 || number == 92 ? +kPlaced : -1;
  };
  // NOTE: a line longer than this is left out: the summary is a guess.
  constexpr std::size_t kLongest = 256;
  const char* const bytes = chunk.bytes.get();
  // Where the last line holding each letter starts, and its size; for a line
  // of a run, `record` is kLines.
  struct Last {
    std::size_t at = 0, size = 0;
    unsigned char record = 0;
  };
  // NOTE: the last line that places an origin, and the last arc (a line with
  // I, J, K or R, which GRBL takes only from where it starts), come after
  // the lines that led to them.
  constexpr uint64_t kArcWords = uint64_t{1} << ('I' - 'A') | uint64_t{1} << ('J' - 'A') |
                                 uint64_t{1} << ('K' - 'A') | uint64_t{1} << ('R' - 'A');
  std::array<Last, kKeys> last{}, before_placed{}, before_arc{};
  uint64_t seen = 0, seen_before_placed = 0, seen_before_arc = 0;
  const auto note = [&](std::size_t at, std::size_t size, unsigned char record, uint64_t keys) {
    if (size > kLongest) return;
    if ((keys >> kPlaced) & 1) {
      before_placed = last;
      seen_before_placed = seen;
    }
    if (keys & kArcWords) {
      before_arc = last;
      seen_before_arc = seen;
    }
    seen |= keys;
    for (; keys != 0; keys &= keys - 1) last[std::countr_zero(keys)] = {at, size, record};
  };
  const auto letters_of = [&](const char* text, std::size_t size) {
    uint64_t keys = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const uint64_t bit = kLetters[static_cast<unsigned char>(text[i])];
      keys |= bit;
      const char letter = static_cast<char>(text[i] & ~0x20);
      if (letter != 'G' && letter != 'M') continue;
      std::size_t j = i + 1;
      int number = 0, digits = 0;
      for (; j < size && text[j] >= '0' && text[j] <= '9' && digits < 3; ++j, ++digits) {
        number = number * 10 + (text[j] - '0');
      }
      if (digits == 0) continue;
      const bool fraction = j + 1 < size && text[j] == '.' && text[j + 1] != '0';
      const int key = group(letter, number, fraction);
      if (key >= 0) keys |= uint64_t{1} << key;
    }
    return keys;
  };
  for (std::size_t at = 0; at < chunk.size;) {
    const auto kind = static_cast<unsigned char>(bytes[at]);
    if (kind < kLongRecord) {
      note(at + 1, kind, 0, letters_of(bytes + at + 1, kind));
      at += kind + 2;
      continue;
    }
    uint32_t sizes[2];
    std::memcpy(sizes, bytes + at + 1, sizeof sizes);
    const std::size_t text = at + kLongHeader;
    if (kind == kLines) {
      const std::size_t end = text + sizes[0];
      for (std::size_t line = text; line < end;) {
        const auto* cr = static_cast<const char*>(std::memchr(bytes + line, '\r', end - line));
        const auto size = static_cast<std::size_t>(cr - (bytes + line));
        note(line, size, kLines, letters_of(bytes + line, size));
        line += size + 2;
      }
      at = end;
    } else if (kind == kLine) {
      note(at, kLongHeader + sizes[0] + sizes[1], kLine,
           letters_of(bytes + text, sizes[0] + sizes[1]));
      at = text + sizes[0] + sizes[1];
    } else {
      at = text + sizes[0] + (kind == kLongUnchanged ? 1 : sizes[1]);
    }
  }
  std::array<Last, 3 * kKeys> lines;
  std::size_t count = 0;
  for (; seen != 0; seen &= seen - 1) lines[count++] = last[std::countr_zero(seen)];
  for (; seen_before_placed != 0; seen_before_placed &= seen_before_placed - 1) {
    lines[count++] = before_placed[std::countr_zero(seen_before_placed)];
  }
  for (; seen_before_arc != 0; seen_before_arc &= seen_before_arc - 1) {
    lines[count++] = before_arc[std::countr_zero(seen_before_arc)];
  }
  std::sort(lines.begin(), lines.begin() + count,
            [](const Last& a, const Last& b) { return a.at < b.at; });
  std::vector<char>& summary = chunk.summary;
  summary.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Last& line = lines[i];
    if (i > 0 && line.at == lines[i - 1].at) continue;
    if (line.record == kLine) {
      summary.insert(summary.end(), bytes + line.at, bytes + line.at + line.size);
      continue;
    }
    // An unchanged line, as a record of its own.
    summary.push_back(static_cast<char>(line.size));
    summary.insert(summary.end(), bytes + line.at, bytes + line.at + line.size);
    summary.push_back('\0');
  }
}

bool OutputCheck::CheckAhead(Chunk& chunk, const LineState& start,
                             const std::vector<char>& summaries, PhysicsPipe::Kept& warm,
                             MovePipe::Kept& warm_for_sink, LineReadingScratch& scratch) const {
  try {
    LineCheck warm_up(settings_, warm, moves_on_ ? &warm_for_sink : nullptr);
    warm_up.Resume(start);
    if (!summaries.empty()) {
      // With the padding the last line needs.
      std::vector<char> padded(summaries);
      padded.resize(summaries.size() + kPlainPadding);
      CheckRecords(warm_up, scratch, {padded.data(), summaries.size()}, nullptr);
    }
    CheckRecords(warm_up, scratch, {chunk.warm.get(), chunk.warm_size}, nullptr);
    if (!warm_up.Resumable()) return false;
    chunk.predicted = warm_up.State();
    auto ahead = std::make_unique<LineCheck>(settings_, chunk.kept,
                                             moves_on_ ? &chunk.kept_for_sink : nullptr);
    ahead->Resume(chunk.predicted);
    CheckRecords(*ahead, scratch, {chunk.bytes.get(), chunk.size}, nullptr);
    chunk.ahead = std::move(ahead);
    return true;
  } catch (...) {
    // NOTE: the chunk is then checked in its turn, as it would have been,
    // and what that throws is the check's failure.
    chunk.ahead.reset();
    return false;
  }
}

}  // namespace tolvane
