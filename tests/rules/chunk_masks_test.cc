#include "engine/rules/chunk_masks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// The ways of making the masks this processor has, each with its line ends.
struct Form {
  const char* name;
  ChunkMasks (*mask)(const char*);
  uint64_t (*ends)(const char*);
  ChunkMasks (*half)(const char*);  // the first 32 bytes alone
};

std::vector<Form> Forms() {
  std::vector<Form> forms = {{"bytes", MaskChunkBytes, LineEndsBytes, MaskHalfChunkBytes}};
#if defined(TOLVANE_X86)
  forms.push_back({"SSE2", MaskChunkSse2, LineEndsSse2, MaskHalfChunkSse2});
  if (HasAvx2()) forms.push_back({"AVX2", MaskChunkAvx2, LineEndsAvx2, MaskHalfChunkAvx2});
  if (HasAvx512()) {
    forms.push_back({"AVX-512", MaskChunkAvx512, LineEndsAvx512, MaskHalfChunkBytes});
  }
#endif
  return forms;
}

// Bit `i` of `mask` for `bytes[i]`, as a text for the failure message.
std::string Marked(const std::string& bytes, uint64_t mask) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += (mask >> i & 1) ? bytes[i] : '.';
  return text;
}

void ExpectSameMasks(const std::string& bytes) {
  const ChunkMasks want = MaskChunkBytes(bytes.data());
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.name);
    const ChunkMasks got = form.mask(bytes.data());
    EXPECT_EQ(Marked(bytes, got.ends), Marked(bytes, want.ends));
    EXPECT_EQ(Marked(bytes, got.g), Marked(bytes, want.g));
    EXPECT_EQ(Marked(bytes, got.x), Marked(bytes, want.x));
    EXPECT_EQ(Marked(bytes, got.y), Marked(bytes, want.y));
    EXPECT_EQ(Marked(bytes, got.f), Marked(bytes, want.f));
    EXPECT_EQ(Marked(bytes, got.stop), Marked(bytes, want.stop));
    EXPECT_EQ(Marked(bytes, form.ends(bytes.data())), Marked(bytes, want.ends));
    // The half form: the same bits for the first 32 bytes, none for the rest.
    const ChunkMasks half = form.half(bytes.data());
    constexpr uint64_t kFirstHalf = 0xffffffffu;
    for (auto [got_half, want_all] : {std::pair{half.ends, want.ends},
                                      {half.g, want.g},
                                      {half.x, want.x},
                                      {half.y, want.y},
                                      {half.f, want.f},
                                      {half.stop, want.stop}}) {
      EXPECT_EQ(Marked(bytes, got_half), Marked(bytes, want_all & kFirstHalf));
    }
  }
}

// The byte-at-a-time masks say what each byte is; a table of the bytes that
// matter, and a few that only look alike.
TEST(ChunkMasksTest, MarksEachByteByItsKind) {
  struct Case {
    char byte;
    uint64_t ChunkMasks::*mask;  // null: in no mask
  };
  const std::vector<Case> cases = {
      {'\r', &ChunkMasks::ends},
      {'\n', &ChunkMasks::ends},
      {'G', &ChunkMasks::g},
      {'X', &ChunkMasks::x},
      {'Y', &ChunkMasks::y},
      {'F', &ChunkMasks::f},
      {'(', &ChunkMasks::stop},
      {'M', &ChunkMasks::stop},
      {'T', &ChunkMasks::stop},
      {'S', &ChunkMasks::stop},
      {'Z', &ChunkMasks::stop},
      {'E', &ChunkMasks::stop},
      {'e', &ChunkMasks::stop},
      {'%', &ChunkMasks::stop},
      {'h', &ChunkMasks::stop},
      {'g', nullptr},
      {'x', nullptr},
      {'m', nullptr},
      {'z', nullptr},
      {'I', nullptr},
      {'J', nullptr},
      {'\t', nullptr},
      {'\x0b', nullptr},
      {'\x8d', nullptr},
      {'\xc7', nullptr},
      {'\x08', nullptr},
      {'H', nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("byte ") + std::to_string(static_cast<unsigned char>(c.byte)));
    std::string bytes(64, '0');
    bytes[37] = c.byte;
    const ChunkMasks m = MaskChunkBytes(bytes.data());
    for (uint64_t ChunkMasks::*mask : {&ChunkMasks::ends, &ChunkMasks::g, &ChunkMasks::x,
                                       &ChunkMasks::y, &ChunkMasks::f, &ChunkMasks::stop}) {
      EXPECT_EQ(m.*mask, mask == c.mask ? uint64_t{1} << 37 : 0u);
    }
  }
}

// Every vector form marks exactly what the byte-at-a-time form marks: every
// byte value in every lane, and random chunks made mostly of G-code bytes.
TEST(ChunkMasksTest, VectorFormsAgreeWithTheBytes) {
  for (int value = 0; value < 256; ++value) {
    std::string bytes(64, static_cast<char>(value));
    ExpectSameMasks(bytes);
    for (int at = 0; at < 64; at += 7) {
      bytes.assign(64, 'x');
      bytes[at] = static_cast<char>(value);
      ExpectSameMasks(bytes);
    }
  }
  std::mt19937 random(20261217);
  const std::string common = "G0123456789.-XYIJF\r\nMSTZ(%eEhgxy ";
  for (int n = 0; n < 2000; ++n) {
    std::string bytes(64, '\0');
    for (char& c : bytes) {
      c = random() % 4 == 0 ? static_cast<char>(random() % 256) : common[random() % common.size()];
    }
    ExpectSameMasks(bytes);
  }
}

}  // namespace
}  // namespace tolvane
