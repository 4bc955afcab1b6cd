// Where the bytes that the rules of a quiet line look at stand, found 64
// bytes at a time: the line ends and a few letters.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/rules/rule_bytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLVANE_X86 1
#endif

namespace tolvane {

// Bit i of each mask stands for byte i of a 64-byte chunk.
struct ChunkMasks {
  uint64_t ends = 0;  // CR and LF
  uint64_t g = 0;
  uint64_t x = 0;
  uint64_t y = 0;
  uint64_t f = 0;
  // The stop bytes of kRuleBytes: a line holding one is not quiet.
  // NOTE: a few other bytes are marked too ("%" and "h"); no quiet line needs
  // them, and the vector lookup below gets them with the others for nothing.
  uint64_t stop = 0;
};

// NOTE: for the vector forms, a byte's kind is the AND of a table entry for
// its low four bits and one for its high four, so the bytes of each kind must
// be all the pairs of some low halves and some high halves. Each kind bit but
// the stop bits covers one high half; the stop kind is spread over the three
// top bits, each for the stop bytes of its high halves: "M", "E" (high half
// 4); "S", "T", "Z" (5); "(", "e" (2 and 6, sharing a bit: "%" and "h", the
// other pairs of their halves, are stops too). A byte gets one kind bit at
// most, and a stop byte one of the three top ones.
struct StopGroup {
  uint8_t bit;     // the kind bit
  uint16_t highs;  // bit h set for high half h
};
inline constexpr StopGroup kStopGroups[] = {
    {0x20, 1u << 4}, {0x40, 1u << 5}, {0x80, 1u << 2 | 1u << 6}};
inline constexpr uint8_t kStopBits = 0xe0;
// NOTE: the AVX2 form carries any of the three top bits into the top one, so
// the other kinds stay below them.
static_assert((kStopGroups[0].bit | kStopGroups[1].bit | kStopGroups[2].bit) == kStopBits &&
                  (kEndByte | kGByte | kFByte | kXByte | kYByte) < 0x20,
              "the stop bits must be the three top ones");

// The kind bits of each low half and each high half.
struct HalfKinds {
  uint8_t low[16] = {};
  uint8_t high[16] = {};
};

constexpr HalfKinds MakeHalfKinds() {
  HalfKinds halves;
  for (const RuleByte& row : kRuleBytes) {
    const unsigned low = row.byte & 15, high = row.byte >> 4;
    if (row.kind == kStopByte) {
      for (const StopGroup& group : kStopGroups) {
        if ((group.highs >> high & 1) == 0) continue;
        halves.low[low] |= group.bit;
        for (unsigned h = 0; h < 16; ++h) {
          if (group.highs >> h & 1) halves.high[h] |= group.bit;
        }
      }
    } else if (row.kind != 0) {
      halves.low[low] |= row.kind;
      halves.high[high] |= row.kind;
    }
  }
  return halves;
}

inline constexpr HalfKinds kHalfKinds = MakeHalfKinds();

// The kind bits of `byte` as the vector forms find them.
constexpr uint8_t HalvesKinds(unsigned char byte) {
  return kHalfKinds.low[byte & 15] & kHalfKinds.high[byte >> 4];
}

// What each byte is, for the masks: one ChunkByte bit or none, as the vector
// forms find it.
constexpr std::array<uint8_t, 256> MakeChunkBytes() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const uint8_t kinds = HalvesKinds(static_cast<unsigned char>(c));
    table[c] = (kinds & kStopBits) != 0 ? uint8_t{kStopByte} : kinds;
  }
  return table;
}

namespace detail {
// Every byte of the rules' table is marked by its kind, a stop byte by one
// of the stop bits; no byte by two kind bits, and any other byte by a stop
// bit at most (a line holding it goes to the rules, which is always right).
constexpr bool HalvesMarkEachByteByItsKind() {
  for (const RuleByte& row : kRuleBytes) {
    const uint8_t kinds = HalvesKinds(row.byte);
    if (row.kind == kStopByte ? std::popcount(static_cast<unsigned>(kinds & kStopBits)) != 1 ||
                                    (kinds & ~kStopBits) != 0
                              : kinds != row.kind) {
      return false;
    }
  }
  for (int c = 0; c < 256; ++c) {
    const uint8_t kinds = HalvesKinds(static_cast<unsigned char>(c));
    if (std::popcount(static_cast<unsigned>(kinds)) > 1) return false;
    if (RowOf(static_cast<unsigned char>(c)) == kNoRow && (kinds & ~kStopBits) != 0) {
      return false;
    }
  }
  return true;
}
}  // namespace detail
static_assert(detail::HalvesMarkEachByteByItsKind(),
              "a kind of kRuleBytes is no set of pairs of halves, or a stop byte's high half is "
              "in no StopGroup");

inline constexpr std::array<uint8_t, 256> kChunkBytes = MakeChunkBytes();

// The masks of the first `kBytes` of the 64 bytes at `p`, the bits of the
// others clear, a byte at a time.
template <int kBytes>
inline ChunkMasks MaskBytes(const char* p) {
  ChunkMasks m;
  for (int i = 0; i < kBytes; ++i) {
    const uint8_t kind = kChunkBytes[static_cast<unsigned char>(p[i])];
    const uint64_t bit = uint64_t{1} << i;
    if (kind & kEndByte) m.ends |= bit;
    if (kind & kGByte) m.g |= bit;
    if (kind & kFByte) m.f |= bit;
    if (kind & kXByte) m.x |= bit;
    if (kind & kYByte) m.y |= bit;
    if (kind & kStopByte) m.stop |= bit;
  }
  return m;
}

// The masks of the 64 bytes at `p`, a byte at a time: the definition the
// vector forms must agree with.
inline ChunkMasks MaskChunkBytes(const char* p) { return MaskBytes<64>(p); }

// The masks of the first 32 bytes alone (the bits of the others clear), all
// that a line shorter than 32 bytes needs: the half forms below make only
// those.
inline ChunkMasks MaskHalfChunkBytes(const char* p) { return MaskBytes<32>(p); }

// The line ends of the 64 bytes at `p`: ChunkMasks::ends alone.
inline uint64_t LineEndsBytes(const char* p) { return MaskChunkBytes(p).ends; }

#if defined(TOLVANE_X86)
inline uint64_t LineEndsSse2(const char* p) {
  uint64_t ends = 0;
  for (int at = 0; at < 64; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    ends |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << at;
  }
  return ends;
}

[[gnu::target("avx2,bmi,bmi2")]] inline uint64_t LineEndsAvx2(const char* p) {
  uint64_t ends = 0;
  for (int at = 0; at < 64; at += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')),
                                         _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')));
    ends |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hits))) << at;
  }
  return ends;
}

[[gnu::target("avx512f,avx512bw,bmi,bmi2")]] inline uint64_t LineEndsAvx512(const char* p) {
  const __m512i bytes = _mm512_loadu_si512(p);
  return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')) |
         _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
}

// The SSE2 form's tests of the stop bytes, made from the stops of the masks:
// each marks the bytes equal to `value`, or when `folded` those equal to it
// once bit 5 is set: both cases of a letter, when both are stops.
struct ByteTest {
  uint8_t value;
  bool folded;
};

// Whether `byte` is a stop tested with its other case.
constexpr bool FoldedStop(int byte, const std::array<uint8_t, 256>& kinds) {
  return kinds[byte] == kStopByte && kinds[byte ^ 0x20] == kStopByte;
}

constexpr std::size_t CountStopTests(const std::array<uint8_t, 256>& kinds) {
  std::size_t count = 0;
  for (int c = 0; c < 256; ++c) {
    count += kinds[c] == kStopByte && !(FoldedStop(c, kinds) && (c & 0x20) == 0);
  }
  return count;
}

template <std::size_t kCount>
constexpr std::array<ByteTest, kCount> MakeStopTests(const std::array<uint8_t, 256>& kinds) {
  std::array<ByteTest, kCount> tests{};
  std::size_t n = 0;
  for (int c = 0; c < 256; ++c) {
    if (kinds[c] != kStopByte || (FoldedStop(c, kinds) && (c & 0x20) == 0)) continue;
    tests[n++] = {static_cast<uint8_t>(c), FoldedStop(c, kinds)};
  }
  return tests;
}

inline constexpr auto kStopTests = MakeStopTests<CountStopTests(kChunkBytes)>(kChunkBytes);

// The stop bytes of 16 `bytes` (`folded`: the same with bit 5 set), marked
// by the stop tests from `kFrom` to `kTo`, OR-ed in pairs.
template <std::size_t kFrom = 0, std::size_t kTo = kStopTests.size()>
[[gnu::always_inline]] inline __m128i StopsSse2(__m128i bytes, __m128i folded) {
  if constexpr (kTo - kFrom == 1) {
    constexpr ByteTest kTest = kStopTests[kFrom];
    return _mm_cmpeq_epi8(kTest.folded ? folded : bytes,
                          _mm_set1_epi8(static_cast<char>(kTest.value)));
  } else {
    constexpr std::size_t kMiddle = kFrom + (kTo - kFrom) / 2;
    return _mm_or_si128(StopsSse2<kFrom, kMiddle>(bytes, folded),
                        StopsSse2<kMiddle, kTo>(bytes, folded));
  }
}

// The same with SSE2, which every x86-64 processor has, for the first
// `kBytes` bytes.
template <int kBytes>
inline ChunkMasks MaskSse2(const char* p) {
  ChunkMasks m;
  for (int at = 0; at < kBytes; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    auto bits = [&](__m128i hits) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << at;
    };
    m.ends |= bits(_mm_or_si128(is('\r'), is('\n')));
    m.g |= bits(is('G'));
    m.f |= bits(is('F'));
    m.x |= bits(is('X'));
    m.y |= bits(is('Y'));
    m.stop |= bits(StopsSse2(bytes, _mm_or_si128(bytes, _mm_set1_epi8(0x20))));
  }
  return m;
}
inline ChunkMasks MaskChunkSse2(const char* p) { return MaskSse2<64>(p); }
inline ChunkMasks MaskHalfChunkSse2(const char* p) { return MaskSse2<32>(p); }

// A table four times over, for the lanes of the widest vector.
struct alignas(64) KindTable {
  uint8_t bytes[64];
};
constexpr KindTable Repeated(const uint8_t (&table)[16]) {
  KindTable repeated{};
  for (int i = 0; i < 64; ++i) repeated.bytes[i] = table[i % 16];
  return repeated;
}
inline constexpr KindTable kLowKindTable = Repeated(kHalfKinds.low);
inline constexpr KindTable kHighKindTable = Repeated(kHalfKinds.high);

// The kind bits of the 32 bytes at `p`.
[[gnu::target("avx2,bmi,bmi2")]] inline __m256i ByteKindsAvx2(const char* p) {
  const __m256i low_table =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(kLowKindTable.bytes));
  const __m256i high_table =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(kHighKindTable.bytes));
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i low = _mm256_shuffle_epi8(low_table, _mm256_and_si256(bytes, nibble));
  const __m256i high =
      _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
  return _mm256_and_si256(low, high);
}

// The mask of the bytes of `kinds` whose kind is `kind`, one of kEndByte to
// kYByte: moved to the top, a byte's kind bit is its mask bit.
template <uint8_t kind>
[[gnu::target("avx2,bmi,bmi2")]] inline uint64_t KindMaskAvx2(__m256i kinds) {
  constexpr int kTop = 7 - std::countr_zero(kind);
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(kinds, kTop)));
}

// The mask of the bytes of `kinds` with a stop bit: the three top ones, which
// adding 0x60 carries into the top bit.
[[gnu::target("avx2,bmi,bmi2")]] inline uint64_t StopMaskAvx2(__m256i kinds) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_adds_epu8(kinds, _mm256_set1_epi8(0x60))));
}

// The same as MaskChunkBytes with AVX2.
[[gnu::target("avx2,bmi,bmi2")]] inline ChunkMasks MaskChunkAvx2(const char* p) {
  const __m256i low = ByteKindsAvx2(p);
  const __m256i high = ByteKindsAvx2(p + 32);
  ChunkMasks m;
  m.ends = KindMaskAvx2<kEndByte>(low) | KindMaskAvx2<kEndByte>(high) << 32;
  m.g = KindMaskAvx2<kGByte>(low) | KindMaskAvx2<kGByte>(high) << 32;
  m.f = KindMaskAvx2<kFByte>(low) | KindMaskAvx2<kFByte>(high) << 32;
  m.x = KindMaskAvx2<kXByte>(low) | KindMaskAvx2<kXByte>(high) << 32;
  m.y = KindMaskAvx2<kYByte>(low) | KindMaskAvx2<kYByte>(high) << 32;
  m.stop = StopMaskAvx2(low) | StopMaskAvx2(high) << 32;
  return m;
}

// The same as MaskHalfChunkBytes with AVX2.
[[gnu::target("avx2,bmi,bmi2")]] inline ChunkMasks MaskHalfChunkAvx2(const char* p) {
  const __m256i low = ByteKindsAvx2(p);
  ChunkMasks m;
  m.ends = KindMaskAvx2<kEndByte>(low);
  m.g = KindMaskAvx2<kGByte>(low);
  m.f = KindMaskAvx2<kFByte>(low);
  m.x = KindMaskAvx2<kXByte>(low);
  m.y = KindMaskAvx2<kYByte>(low);
  m.stop = StopMaskAvx2(low);
  return m;
}

// The same as MaskChunkBytes with AVX-512: all 64 bytes in one register.
[[gnu::target("avx512f,avx512bw,bmi,bmi2")]] inline ChunkMasks MaskChunkAvx512(const char* p) {
  const __m512i low_table = _mm512_load_si512(kLowKindTable.bytes);
  const __m512i high_table = _mm512_load_si512(kHighKindTable.bytes);
  const __m512i nibble = _mm512_set1_epi8(0x0f);
  const __m512i bytes = _mm512_loadu_si512(p);
  const __m512i kinds = _mm512_and_si512(
      _mm512_shuffle_epi8(low_table, _mm512_and_si512(bytes, nibble)),
      _mm512_shuffle_epi8(high_table, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble)));
  ChunkMasks m;
  m.ends = _mm512_test_epi8_mask(kinds, _mm512_set1_epi8(kEndByte));
  m.g = _mm512_test_epi8_mask(kinds, _mm512_set1_epi8(kGByte));
  m.f = _mm512_test_epi8_mask(kinds, _mm512_set1_epi8(kFByte));
  m.x = _mm512_test_epi8_mask(kinds, _mm512_set1_epi8(kXByte));
  m.y = _mm512_test_epi8_mask(kinds, _mm512_set1_epi8(kYByte));
  m.stop = _mm512_test_epi8_mask(kinds, _mm512_set1_epi8(static_cast<char>(kStopBits)));
  return m;
}

// Whether this processor runs MaskChunkAvx2, and MaskChunkAvx512.
inline bool HasAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}
inline bool HasAvx512() {
  return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#endif

}  // namespace tolvane
