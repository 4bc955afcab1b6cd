// Where the bytes that the rules of a quiet line look at stand, found 64
// bytes at a time: the line ends and a few letters.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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
  // "(", "M", "T", "S", "Z", "E" and "e": a line holding one is not quiet.
  // NOTE: "%" and "h" are marked too; no quiet line needs them, and the vector
  // lookup below gets them with "(" and "e" for nothing.
  uint64_t stop = 0;
};

// What each byte is, for the masks: a bit of ChunkMasks' order each.
enum ChunkByte : uint8_t {
  kEndByte = 1,
  kGByte = 2,
  kFByte = 4,
  kXByte = 8,
  kYByte = 16,
  kStopByte = 32,
};

constexpr std::array<uint8_t, 256> MakeChunkBytes() {
  std::array<uint8_t, 256> table{};
  table['\r'] = table['\n'] = kEndByte;
  table['G'] = kGByte;
  table['F'] = kFByte;
  table['X'] = kXByte;
  table['Y'] = kYByte;
  for (unsigned char c : {'(', 'M', 'T', 'S', 'Z', 'E', 'e', '%', 'h'}) table[c] = kStopByte;
  return table;
}

inline constexpr std::array<uint8_t, 256> kChunkBytes = MakeChunkBytes();

// The masks of the 64 bytes at `p`, a byte at a time: the definition the
// vector forms must agree with.
inline ChunkMasks MaskChunkBytes(const char* p) {
  ChunkMasks m;
  for (int i = 0; i < 64; ++i) {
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

// The same with SSE2, which every x86-64 processor has.
inline ChunkMasks MaskChunkSse2(const char* p) {
  ChunkMasks m;
  for (int at = 0; at < 64; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    auto bits = [&](__m128i hits) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << at;
    };
    // NOTE: setting bit 5 folds "E" onto "e".
    const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    m.ends |= bits(_mm_or_si128(is('\r'), is('\n')));
    m.g |= bits(is('G'));
    m.f |= bits(is('F'));
    m.x |= bits(is('X'));
    m.y |= bits(is('Y'));
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is('('), is('%')),
                                  _mm_or_si128(_mm_cmpeq_epi8(lower, _mm_set1_epi8('e')), is('h'))),
                     _mm_or_si128(_mm_or_si128(is('M'), is('S')), _mm_or_si128(is('T'), is('Z'))));
    m.stop |= bits(stop);
  }
  return m;
}

// NOTE: for the vector forms, a byte's kind is the AND of a table entry for
// its low four bits and one for its high four. Each kind bit but the stop
// bits covers one high half; the stop kind is spread over three bits so that
// the AND marks no byte outside it: "M", "E" (high half 4); "S", "T", "Z" (5);
// "(", "%", "e", "h" (2 and 6 with 5 and 8). A byte gets one kind bit at
// most, and a stop byte one of the three top ones.
inline constexpr uint8_t kStop4 = 0x20, kStop5 = 0x40, kStop26 = 0x80;
alignas(16) inline constexpr uint8_t kLowHalfKinds[16] = {0,
                                                          0,
                                                          0,
                                                          kStop5,
                                                          kStop5,
                                                          kStop4 | kStop26,
                                                          kFByte,
                                                          kGByte,
                                                          kXByte | kStop26,
                                                          kYByte,
                                                          kEndByte | kStop5,
                                                          0,
                                                          0,
                                                          kEndByte | kStop4,
                                                          0,
                                                          0};
alignas(16) inline constexpr uint8_t kHighHalfKinds[16] = {kEndByte,
                                                           0,
                                                           kStop26,
                                                           0,
                                                           kGByte | kFByte | kStop4,
                                                           kXByte | kYByte | kStop5,
                                                           kStop26,
                                                           0,
                                                           0,
                                                           0,
                                                           0,
                                                           0,
                                                           0,
                                                           0,
                                                           0,
                                                           0};

// A table four times over, for the lanes of the widest vector.
struct alignas(64) KindTable {
  uint8_t bytes[64];
};
constexpr KindTable Repeated(const uint8_t (&table)[16]) {
  KindTable repeated{};
  for (int i = 0; i < 64; ++i) repeated.bytes[i] = table[i % 16];
  return repeated;
}
inline constexpr KindTable kLowKindTable = Repeated(kLowHalfKinds);
inline constexpr KindTable kHighKindTable = Repeated(kHighHalfKinds);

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
  m.stop = _mm512_test_epi8_mask(kinds, _mm512_set1_epi8(static_cast<char>(0xe0)));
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
