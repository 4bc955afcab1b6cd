// Which bytes can make each rule of RewriteLine act on a line, and how the
// shortcut of quiet lines (RewriteQuietRun) meets each: the promise that lets
// a quiet line skip the rules, as data. The rules' scan of a line (rewrite.cc)
// and the shortcut's masks (chunk_masks.h) are made from this one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tolvane {

// The rules of RewriteLine, in the order it applies them (one function each
// in rewrite.cc), as bits of a set.
// NOTE: ForceDwell has no bytes: it arms on the block count, which the
// shortcut compares itself.
enum Rule : uint16_t {
  kCommentRule = 1 << 0,     // a comment line skips the rules; units before it count
  kSpindleOnRule = 1 << 1,   // RemoveSpindleOn: "M3", "M4"
  kFirstRapidRule = 1 << 2,  // ArmBeforeFirstRapid: "G0"
  kPreambleRule = 1 << 3,    // WritePreambleBeforeFirstCut: "G1" but "G17"
  kUnitsRule = 1 << 4,       // "G20", "G21" seen
  kXRule = 1 << 5,           // TrackX
  kYRule = 1 << 6,           // TrackY
  kToolRule = 1 << 7,        // RemoveToolAndSpeed: "T", "S", with RemoveM8 "M"
  kFeedRule = 1 << 8,        // ReplaceFeed
  kZRule = 1 << 9,           // FollowZ
  kEndRule = 1 << 10,        // WriteRest: the trim, the drop of a bare "G0"/"G1" or
                             // a plunge, an open arming block closed before an S word
};
using RuleSet = uint16_t;

// The rules that find their words through the scan of the line (LineView).
inline constexpr RuleSet kScannedRules = kCommentRule | kSpindleOnRule | kFirstRapidRule |
                                         kPreambleRule | kUnitsRule | kXRule | kYRule | kToolRule |
                                         kFeedRule | kZRule;

// How the shortcut sees a byte: the mask of the line's 64 bytes it is marked
// in (ChunkMasks), a bit each; none for a byte it checks otherwise.
enum ChunkByte : uint8_t {
  kEndByte = 1,    // a line end
  kGByte = 2,      // its G words decide the first rapid, the preamble and the drop
  kFByte = 4,      // the feed rule, and a plunge's drop, are decided from it
  kXByte = 8,      // the X rule, which the shortcut does itself
  kYByte = 16,     // the Y rule, likewise
  kStopByte = 32,  // a line holding one goes to the rules (a lone "Z" excepted)
};

// A byte that matters to a line's rewriting.
struct RuleByte {
  unsigned char byte;
  RuleSet rules;  // the rules a line holding it may make act; no other rule acts on it
  uint8_t kind;   // how the shortcut sees it (ChunkByte), 0 for not at all
};

// NOTE: the scanned bytes come first, in the order of the scan's indices.
// The shortcut takes no line while an arming block is open, so "s" needs no
// mask; white space matters only at a line's ends, which it looks at itself;
// "E" and "e" arm no rule, but the shortcut reads X and Y numbers without an
// exponent.
inline constexpr RuleByte kRuleBytes[] = {
    {'(', kCommentRule, kStopByte},
    {'G', kFirstRapidRule | kPreambleRule | kUnitsRule | kEndRule, kGByte},
    {'M', kSpindleOnRule | kToolRule, kStopByte},
    {'X', kXRule, kXByte},
    {'Y', kYRule, kYByte},
    {'T', kToolRule, kStopByte},
    {'S', kToolRule | kEndRule, kStopByte},
    {'F', kFeedRule, kFByte},
    {'Z', kZRule, kStopByte},
    {'s', kEndRule, 0},
    {' ', kEndRule, 0},
    {'\t', kEndRule, 0},
    {'\v', kEndRule, 0},
    {'\f', kEndRule, 0},
    {'\r', kEndRule, kEndByte},
    {'\n', kEndRule, kEndByte},
    {'E', 0, kStopByte},
    {'e', 0, kStopByte},
};

// The index of the table's row for `byte`, kNoRow when the byte matters to
// no rule.
// NOTE: an index, not a pointer: GCC's undefined-behaviour sanitizer makes a
// pointer compared with null no constant expression.
inline constexpr std::size_t kNoRow = std::size(kRuleBytes);
constexpr std::size_t RowOf(unsigned char byte) {
  for (std::size_t i = 0; i < kNoRow; ++i) {
    if (kRuleBytes[i].byte == byte) return i;
  }
  return kNoRow;
}

// The rules `byte` may make act.
constexpr RuleSet RulesOf(unsigned char byte) {
  const std::size_t row = RowOf(byte);
  return row == kNoRow ? RuleSet{0} : kRuleBytes[row].rules;
}

// How the shortcut sees `byte` (ChunkByte), 0 for not at all.
constexpr uint8_t ShortcutKindOf(unsigned char byte) {
  const std::size_t row = RowOf(byte);
  return row == kNoRow ? uint8_t{0} : kRuleBytes[row].kind;
}

// The index of `byte` in the rules' scan: 1 up for the scanned bytes, in the
// table's order; 0 for the others.
constexpr uint8_t ScanIndexOf(unsigned char byte) {
  uint8_t index = 0;
  for (const RuleByte& row : kRuleBytes) {
    if ((row.rules & kScannedRules) == 0) continue;
    ++index;
    if (row.byte == byte) return index;
  }
  return 0;
}

// How many bytes the scan looks for.
constexpr std::size_t ScannedCount() {
  std::size_t count = 0;
  for (const RuleByte& row : kRuleBytes) count += (row.rules & kScannedRules) != 0;
  return count;
}

namespace detail {
constexpr bool EachByteOnce() {
  for (std::size_t i = 0; i < kNoRow; ++i) {
    if (RowOf(kRuleBytes[i].byte) != i) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::EachByteOnce(), "a byte has two rows in kRuleBytes");

}  // namespace tolvane
