#include "bench/tap_generator.h"

#include <algorithm>
#include <cstdlib>

namespace tolvane::bench {
namespace {

// Picks a number in [low, high] from the sequence.
int32_t Between(GeneratorState& state, int32_t low, int32_t high) {
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low + 1);
  return static_cast<int32_t>(low + static_cast<int64_t>(NextRandom(state) % span));
}

bool OnBed(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x <= kBedSize && y <= kBedSize; }

void AppendXY(std::string& out, int32_t x, int32_t y) {
  out += 'X';
  AppendMillimetres(out, x);
  out += 'Y';
  AppendMillimetres(out, y);
}

// A straight cut of up to 20 mm each way; `feed` (e.g. "F1500.0") goes at its end.
void AppendLine(GeneratorState& state, std::string& out, std::string_view feed = {}) {
  state.x = std::clamp(state.x + Between(state, -20000, 20000), 0, kBedSize);
  state.y = std::clamp(state.y + Between(state, -20000, 20000), 0, kBedSize);
  out += "G1";
  AppendXY(out, state.x, state.y);
  out += feed;
  out += "\r\n";
}

// NOTE: only quarter and half turns, so that the end point is exact in
// integers and the file does not depend on the maths library's sin and cos.
// Returns false, writing nothing, when the arc would leave the bed.
bool AppendArc(GeneratorState& state, std::string& out) {
  const int32_t i = Between(state, -8000, 8000);
  const int32_t j = Between(state, -8000, 8000);
  const bool clockwise = NextRandom(state) % 2 == 0;
  const bool half = NextRandom(state) % 4 == 0;
  const int32_t cx = state.x + i;
  const int32_t cy = state.y + j;
  // The centre-to-start vector (-i, -j) turned a quarter or half turn.
  int32_t ex = 0;
  int32_t ey = 0;
  if (half) {
    ex = cx + i;
    ey = cy + j;
  } else if (clockwise) {
    ex = cx - j;
    ey = cy + i;
  } else {
    ex = cx + j;
    ey = cy - i;
  }
  if (!OnBed(ex, ey)) return false;
  out += clockwise ? "G2" : "G3";
  AppendXY(out, ex, ey);
  out += 'I';
  AppendMillimetres(out, i);
  out += 'J';
  AppendMillimetres(out, j);
  out += "\r\n";
  state.x = ex;
  state.y = ey;
  return true;
}

}  // namespace

GeneratorState StartGenerator(uint64_t seed) {
  GeneratorState state;
  state.random = seed;
  state.x = Between(state, 0, kBedSize);
  state.y = Between(state, 0, kBedSize);
  return state;
}

uint64_t NextRandom(GeneratorState& state) {
  uint64_t z = (state.random += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void AppendMillimetres(std::string& out, int32_t thousandths) {
  int64_t value = thousandths;
  if (value < 0) {
    out += '-';
    value = -value;
  }
  out += std::to_string(value / 1000);
  const int64_t fraction = value % 1000;
  out += '.';
  out += static_cast<char>('0' + fraction / 100);
  out += static_cast<char>('0' + fraction / 10 % 10);
  out += static_cast<char>('0' + fraction % 10);
}

void AppendHeader(std::string& out) {
  out += "%\r\nG90\r\nG21\r\nG0Z5.000\r\nT1\r\nS12000M3\r\nG0X0.000Y0.000Z5.000\r\n";
}

void AppendContour(GeneratorState& state, std::string& out) {
  // Rapid to somewhere near the last toolpath, as a nested-pocket job does.
  state.x = std::clamp(state.x + Between(state, -50000, 50000), 0, kBedSize);
  state.y = std::clamp(state.y + Between(state, -50000, 50000), 0, kBedSize);
  out += "G0";
  AppendXY(out, state.x, state.y);
  out += "Z5.000\r\nG1Z";
  AppendMillimetres(out, -Between(state, 500, 3000));
  out += "F500.0\r\n";
  AppendLine(state, out, "F1500.0");
  const int32_t segments = Between(state, 8, 120);
  for (int32_t n = 0; n < segments; ++n) {
    if (NextRandom(state) % 10 < 4 && AppendArc(state, out)) continue;
    AppendLine(state, out);
  }
  out += "G0Z5.000\r\n";
}

std::vector<std::string> ContourLines(uint64_t seed, int contours) {
  GeneratorState state = StartGenerator(seed);
  std::string text;
  for (int n = 0; n < contours; ++n) AppendContour(state, text);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void AppendTrailer(std::string& out) { out += "G0Z5.000\r\nG0X0.000Y0.000\r\nM5\r\nM30\r\n"; }

uint64_t GenerateRouterFile(uint64_t seed, uint64_t targetBytes,
                            const std::function<bool(std::string_view)>& sink) {
  constexpr std::size_t kPiece = 1 << 20;
  GeneratorState state = StartGenerator(seed);
  std::string trailer;
  AppendTrailer(trailer);
  std::string piece;
  piece.reserve(kPiece + 16 * 1024);
  AppendHeader(piece);
  uint64_t total = 0;
  while (total + piece.size() + trailer.size() < targetBytes) {
    AppendContour(state, piece);
    if (piece.size() >= kPiece) {
      if (!sink(piece)) return 0;
      total += piece.size();
      piece.clear();
    }
  }
  piece += trailer;
  if (!sink(piece)) return 0;
  return total + piece.size();
}

}  // namespace tolvane::bench
