/*
 * Packs what was read of an input line as router G-code words, and of its written output as a GRBL
 * block, into a compact byte record, and unpacks such a record into the reusable blocks of a
 * LineReadingScratch. A leading flags byte says which of the two sections follow. The router
 * section is written only for lines with no O keyword, no unreadable word and at most kMaxWords
 * words. The GRBL section is written only when the output is non-empty and reads. Unpacking takes
 * the same output text back, and clears only what the scratch's previous contents left behind.
 */
#include "engine/check/line_reading.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tolvane {
namespace {

// kRouter and kGrbl mark which sections are present; the other bits carry the router block's three
// booleans.
enum : uint8_t { kRouter = 1, kGrbl = 2, kDollar = 4, kPercent = 8, kEvaluate = 16 };
// A line with more words than this is read again by the checker.
constexpr std::size_t kMaxWords = 24;
// A packed word is its letter byte, a has-value byte, then the double value.
constexpr std::size_t kWordBytes = 2 + sizeof(double);
constexpr std::size_t kCommands = static_cast<std::size_t>(grbl::Group::kCount);
static_assert(kCommands <= 16);
// The largest record is: flags, word count, the words, error, a 2-byte group mask, up to kCommands
// command bytes, work, axis and jog bytes, a 4-byte letter mask, and 26 float values.
static_assert(1 + 1 + kMaxWords * kWordBytes + 1 + 2 + kCommands + 3 + 4 + 26 * sizeof(float) <=
              kMaxPackedReading);

template <typename T>
char* Put(char* to, const T& value) {
  std::memcpy(to, &value, sizeof value);
  return to + sizeof value;
}

template <typename T>
const char* Get(const char* from, T& value) {
  std::memcpy(&value, from, sizeof value);
  return from + sizeof value;
}

}  // namespace

char* PackLineReading(std::string_view input, std::string_view output, LineReadingScratch& scratch,
                      char* to) {
  // The flags byte is reserved first and filled in as each section is written.
  char* const flags = to++;
  *flags = 0;
  Block& router = scratch.router;
  ParseBlock(input, router);
  // NOTE: an O word's keyword and a word that cannot be read are rare and of
  // any length: such lines are read again by the checker.
  if (router.o_keyword.empty() && router.bad.empty() && router.words.size() <= kMaxWords) {
    *flags |= kRouter | (router.dollar ? kDollar : 0) | (router.percent ? kPercent : 0) |
              (router.evaluate ? kEvaluate : 0);
    *to++ = static_cast<char>(router.words.size());
    for (const Word& word : router.words) {
      *to++ = word.letter;
      *to++ = static_cast<char>(word.has_value);
      to = Put(to, word.value);
    }
  }
  grbl::LineRead& read = scratch.grbl;
  if (!output.empty() && grbl::ReadLine(output, read)) {
    *flags |= kGrbl;
    const grbl::Block& block = read.block;
    *to++ = static_cast<char>(read.error);
    // The groups a command names, then their commands: most lines name one.
    uint16_t groups = block.command[0] != grbl::Command::kNone;
    // The 14 command bytes at offsets 1 to 13 are covered by two 8-byte loads at 1 and 6. The
    // per-group loop runs only when a group other than motion is named, so a plain G1 line gives
    // groups = 1.
    uint64_t first, last;  // the groups after the motion, as two words that overlap
    static_assert(kCommands == 14 && sizeof(grbl::Command) == 1);
    std::memcpy(&first, block.command + 1, sizeof first);
    std::memcpy(&last, block.command + 6, sizeof last);
    if ((first | last) != 0) {
      for (std::size_t g = 1; g < kCommands; ++g) {
        groups |= static_cast<uint16_t>(block.command[g] != grbl::Command::kNone) << g;
      }
    }
    to = Put(to, groups);
    // Clearing the lowest bit each turn writes the commands in ascending group order, the order
    // Unpack reads them back.
    for (uint16_t left = groups; left != 0; left &= left - 1) {
      *to++ = static_cast<char>(block.command[std::countr_zero(left)]);
    }
    *to++ = static_cast<char>(block.work);
    *to++ = static_cast<char>(block.axis_user);
    *to++ = static_cast<char>(block.jog);
    to = Put(to, block.letters);
    // Only the set letters' values are written: letters with bits 0 and 5 set store two floats.
    for (uint32_t letters = block.letters; letters != 0; letters &= letters - 1) {
      to = Put(to, block.value[std::countr_zero(letters)]);
    }
  }
  return to;
}

const char* UnpackLineReading(const char* from, std::string_view output,
                              LineReadingScratch& scratch, LineReading& reading) {
  const auto flags = static_cast<uint8_t>(*from++);
  // Resetting leaves the pointer of any absent section null.
  reading = {};
  if (flags & kRouter) {
    Block& router = scratch.router;
    const auto count = static_cast<unsigned char>(*from++);
    // Resizing only on a changed count keeps the vector's storage from line to line.
    if (router.words.size() != count) router.words.resize(count);
    for (Word& word : router.words) {
      word.letter = from[0];
      word.has_value = from[1] != 0;
      from = Get(from + 2, word.value);
    }
    if (!router.o_keyword.empty()) router.o_keyword.clear();
    if (!router.bad.empty()) router.bad.clear();
    router.dollar = (flags & kDollar) != 0;
    router.percent = (flags & kPercent) != 0;
    router.evaluate = (flags & kEvaluate) != 0;
    reading.router = &router;
  }
  if (flags & kGrbl) {
    grbl::LineRead& read = scratch.grbl;
    grbl::Block& block = read.block;
    read.text = output;
    read.used = false;
    read.error = static_cast<unsigned char>(*from++);
    uint16_t groups;
    from = Get(from, groups);
    std::memset(block.command, 0, sizeof block.command);
    for (uint16_t left = groups; left != 0; left &= left - 1) {
      block.command[std::countr_zero(left)] = static_cast<grbl::Command>(*from++);
    }
    block.work = static_cast<uint8_t>(*from++);
    block.axis_user = static_cast<grbl::Command>(*from++);
    block.jog = *from++ != 0;
    // Only the values of the letters before that the line has not need clearing.
    const uint32_t before = block.letters;
    from = Get(from, block.letters);
    // Values left by the last line are zeroed only where that line had a letter and this one has
    // not: before X and Y, now X and S, clears only Y.
    for (uint32_t letters = before & ~block.letters; letters != 0; letters &= letters - 1) {
      block.value[std::countr_zero(letters)] = 0.0f;
    }
    for (uint32_t letters = block.letters; letters != 0; letters &= letters - 1) {
      from = Get(from, block.value[std::countr_zero(letters)]);
    }
    reading.grbl = &read;
  }
  return from;
}

}  // namespace tolvane
